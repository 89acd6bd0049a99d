// How the page loads on sites stricter or stranger than the local server:
// a Content-Security-Policy of the site's own on top of the page's, Trusted
// Types required for scripts, an address without its trailing slash, a
// wrong type for the wasm, a damaged compressed copy, and scripts off.
//   SKARVEL_WEB_DIR=build-web node --test tests/web/loading.test.mjs
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { serveFolder } from "../../tools/serve_web.mjs";
import { frameProbe, launchBrowser, siteName, waitFor } from "./browser.mjs";

const WEB_DIR = process.env.SKARVEL_WEB_DIR || "build-web";
const WAIT_MS = 60000;
const TEST = { timeout: 3 * WAIT_MS };

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

async function openPage(t, address, route, options = {}) {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 }, ...options });
  t.after(() => context.close());
  const page = await context.newPage();
  page.messages = [];
  page.on("console", (m) => page.messages.push({ type: m.type(), text: m.text() }));
  await page.addInitScript(frameProbe);
  if (route) await page.route(...route);
  await page.goto(address);
  return page;
}

async function served(t, headers) {
  const site = await serveFolder(WEB_DIR, 0, { headers });
  t.after(() => site.server.close());
  return site.url;
}

const TRUSTED_TYPES = "require-trusted-types-for 'script'; trusted-types 'none'";

test("with Trusted Types required for scripts, and no policy allowed, the game plays", TEST, async (t) => {
  const page = await openPage(t, await served(t, { "Content-Security-Policy": TRUSTED_TYPES }));
  await waitFor(page, "prompt", WAIT_MS);
  // The header is in force: a script's address from a string is refused.
  const refused = await page.evaluate(() => {
    try {
      document.createElement("script").src = "elsewhere.js";
      return false;
    } catch {
      return true;
    }
  });
  assert.equal(refused, true, "Trusted Types not enforced");
  await page.keyboard.press("d");
  await waitFor(page, "flightTime", WAIT_MS);
  assert.equal(await page.locator("#status").isHidden(), true);
  assert.equal(await page.locator("#stalled").count(), 0);
});

// Each row: the site's policy, sent as a header beside the page's own, and
// the line the page must show: the policy named, and no reload offered.
const BLOCKED = [
  { what: "WebAssembly not allowed", policy: "script-src 'self'", says: /forbids WebAssembly.*'wasm-unsafe-eval'/ },
  { what: "skarvel.js not allowed", policy: `script-src http://127.0.0.1:*/${siteName(WEB_DIR, "page.js")} 'wasm-unsafe-eval'`,
    says: /Content-Security-Policy \(script-src-elem\) blocks skarvel\.js/ },
  { what: "skarvel.wasm not fetched", policy: "connect-src 'none'",
    says: /Content-Security-Policy \(connect-src\) blocks skarvel\.wasm/ },
];

for (const { what, policy, says } of BLOCKED) {
  test(`a site's policy that blocks the code is named: ${what}`, TEST, async (t) => {
    const page = await openPage(t, await served(t, { "Content-Security-Policy": policy }));
    const status = page.locator("#status.failed");
    await status.waitFor({ state: "visible", timeout: WAIT_MS });
    const line = await status.innerText();
    assert.match(line, /^Skarvel cannot run here: /);
    assert.match(line, says);
    assert.doesNotMatch(line, /[Rr]eload/);
  });
}

// A plain static host: the site's files under /games/skarvel/, each with the
// type types gives its extension, and the page also at the address without
// the slash, as a host that does not redirect serves it.
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml",
                ".wasm": "application/wasm" };

async function underFolder(t, types = TYPES) {
  const server = http.createServer((request, response) => {
    const name = /^\/games\/skarvel\/?$/.test(request.url) ? "/games/skarvel/index.html" : request.url;
    const file = name.startsWith("/games/skarvel/") && path.join(WEB_DIR, path.basename(name));
    if (!file || !fs.existsSync(file)) return response.writeHead(404).end();
    response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  t.after(() => server.close());
  return `http://127.0.0.1:${server.address().port}/games/skarvel`;
}

const STALLED = /could not load its page's files \(page\.css, page\.js\)\. If the address does not end in “\/”, add one/;

test("at an address without its trailing slash the page says what is wrong", TEST, async (t) => {
  const address = await underFolder(t);
  const right = await openPage(t, address + "/");
  await waitFor(right, "prompt", WAIT_MS);
  assert.equal(await right.locator("#stalled").count(), 0);

  const wrong = await openPage(t, address);
  const line = wrong.locator("#stalled");
  await line.waitFor({ state: "visible", timeout: WAIT_MS });
  assert.match((await line.innerText()).replace(/\s+/g, " "), STALLED);
});

test("with page.css there but page.js missing, the same line shows after a while", TEST, async (t) => {
  const page = await openPage(t, await served(t, {}), ["**/page.*.js", (r) => r.fulfill({ status: 404 })]);
  const line = page.locator("#stalled");
  // Unseen while page.js may still be on its way.
  const early = await page.evaluate(() => ({ at: performance.now(),
    visibility: getComputedStyle(document.getElementById("stalled")).visibility }));
  if (early.at < 15000) assert.equal(early.visibility, "hidden", `shown ${early.at} ms after the start`);
  await line.waitFor({ state: "visible", timeout: WAIT_MS });
  assert.match((await line.innerText()).replace(/\s+/g, " "), STALLED);
});

test("a wasm sent as application/octet-stream plays, and the console names the site's mistake", TEST,
     async (t) => {
  const page = await openPage(t, (await underFolder(t, { ...TYPES, ".wasm": "application/octet-stream" })) + "/");
  await waitFor(page, "prompt", WAIT_MS);
  await page.keyboard.press("d");
  await waitFor(page, "flightTime", WAIT_MS);
  const warned = page.messages.filter((m) => m.type === "warning" && /skarvel\.wasm/.test(m.text));
  assert.equal(warned.length, 1, JSON.stringify(page.messages));
  assert.match(warned[0].text, /"application\/octet-stream".*application\/wasm/);
  assert.deepEqual(page.messages.filter((m) => m.type === "error"), []);
});

// The site as the local server sends it, with the compressed copies of one
// file (both, whichever the browser asks for) damaged: the same length, and
// newer than the file, so they are sent. Each is broken at its first block,
// so no decoder can take it for a short but whole stream: a brotli stream
// whose first meta-block sets its reserved bit (0x1C), and a gzip member
// with a good header whose first deflate block has the reserved type (0xFF).
async function damagedCopies(t, name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "skarvel-damaged-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.cpSync(WEB_DIR, dir, { recursive: true });
  const br = path.join(dir, siteName(dir, name) + ".br"), gz = path.join(dir, siteName(dir, name) + ".gz");
  fs.writeFileSync(br, Buffer.alloc(fs.statSync(br).size, 0x1c));
  const gzip = Buffer.alloc(fs.statSync(gz).size, 0xff);
  Buffer.from([0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff]).copy(gzip);
  fs.writeFileSync(gz, gzip);
  const site = await serveFolder(dir, 0);
  t.after(() => site.server.close());
  return site.url;
}

for (const name of ["skarvel.wasm", "skarvel.js"]) {
  test(`a damaged compressed ${name} is named, and no reload offered`, TEST, async (t) => {
    const page = await openPage(t, await damagedCopies(t, name));
    const status = page.locator("#status.failed");
    await status.waitFor({ state: "visible", timeout: WAIT_MS });
    const line = await status.innerText();
    const [base, ext] = name.split(".");
    // Named plainly, and the damaged copy by its name on the site, the build's digest in it.
    assert.match(line, new RegExp(`${base}\\.${ext} as this site sends it, coded (br|gzip), does not unpack\\. ` +
                                  `The site's ${base}\\.[0-9a-f]{16}\\.${ext}\\.(br|gz) is damaged`));
    assert.doesNotMatch(line, /[Rr]eload/);
  });
}

// Scripts off, in the browser or in a frame sandboxed without allow-scripts:
// the page says that the game needs them, and nothing else, ever (the
// stalled line's late showing included).
test("with scripts off, or in a frame without allow-scripts, only the line that they are needed shows",
     TEST, async (t) => {
  const address = await served(t, {});
  const off = await openPage(t, address, null, { javaScriptEnabled: false });
  const portal = fs.mkdtempSync(path.join(os.tmpdir(), "skarvel-portal-"));
  t.after(() => fs.rmSync(portal, { recursive: true, force: true }));
  fs.writeFileSync(path.join(portal, "index.html"),
                   `<!doctype html><iframe sandbox="allow-same-origin" src="${address}" width="800" height="600"></iframe>`);
  const host = await serveFolder(portal, 0);
  t.after(() => host.server.close());
  // The parent's load waits for its frame's.
  const framed = (await openPage(t, host.url)).frames().find((f) => f.url() === address);
  for (const [what, where] of [["scripts off", off], ["sandboxed frame", framed]]) {
    const seen = await where.evaluate(() => ({
      text: document.body.innerText.trim(),
      stalled: getComputedStyle(document.getElementById("stalled")).display,
    }));
    assert.deepEqual(seen, { text: "Skarvel needs JavaScript to run.", stalled: "none" }, what);
  }
});
