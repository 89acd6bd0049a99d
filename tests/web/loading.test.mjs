// How the page loads on sites stricter or stranger than the local server:
// a Content-Security-Policy of the site's own on top of the page's, Trusted
// Types required for scripts, and an address without its trailing slash.
//   SKARVEL_WEB_DIR=build-web node --test tests/web/loading.test.mjs
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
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

async function openPage(t, address, route) {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  t.after(() => context.close());
  const page = await context.newPage();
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

// The site's files under /games/skarvel/, and the page also at the address
// without the slash, as a host that does not redirect serves it.
async function underFolder(t) {
  const server = http.createServer((request, response) => {
    const name = /^\/games\/skarvel\/?$/.test(request.url) ? "/games/skarvel/index.html" : request.url;
    const file = name.startsWith("/games/skarvel/") && path.join(WEB_DIR, path.basename(name));
    if (!file || !fs.existsSync(file)) return response.writeHead(404).end();
    const type = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
                   ".wasm": "application/wasm" }[path.extname(file)];
    response.writeHead(200, { "Content-Type": type || "application/octet-stream" });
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
