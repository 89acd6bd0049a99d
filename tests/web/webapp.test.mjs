// The page as an app players keep, in Chromium: installable, played again
// with no network (keys, touch and a pad), and updated whole. Two builds of
// the site, A and B, are made from SKARVEL_WEB_DIR's with a mark of their
// own in every file the game runs (the page, page.js, page.css, skarvel.js,
// and a custom section of skarvel.wasm), so a visit that got files of two
// builds shows it. They are served by a plain host: Last-Modified and no
// Cache-Control, A's files a day old, as hosts that let browsers guess.
//   SKARVEL_WEB_DIR=build-web node --test tests/web/webapp.test.mjs
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

import { serveFolder } from "../../tools/serve_web.mjs";
import { findChromium, frameProbe, launchBrowser, scriptedPad, waitFor } from "./browser.mjs";

const WEB_DIR = process.env.SKARVEL_WEB_DIR || "build-web";
const SOURCE = fileURLToPath(new URL("../..", import.meta.url));
const WAIT_MS = 60000;
const TEST = { timeout: 10 * WAIT_MS };
const DAY_MS = 24 * 3600 * 1000;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "skarvel-webapp-"));
let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// --- Two builds of the site ---

const VERSIONED = /^(.*)\.([0-9a-f]{16})\.(\w+)$/;
const digestOf = (dir) => /const BUILD = "([0-9a-f]{16})"/.exec(fs.readFileSync(path.join(dir, "sw.js"), "utf8"))[1];

// The site's plain files, as the build had them before it named them by
// its digest: the names, and the names inside the page, scripts and manifest.
function plainFiles(site) {
  const digest = digestOf(site);
  const files = new Map();
  for (const name of fs.readdirSync(site)) {
    if (/\.(gz|br)$/.test(name) || name === "sw.js") continue;
    const plain = name.replace(VERSIONED, "$1.$3");
    let bytes = fs.readFileSync(path.join(site, name));
    if (/\.(html|js|css|webmanifest)$/.test(name)) bytes = Buffer.from(bytes.toString("utf8").split(`.${digest}.`).join("."));
    files.set(plain, bytes);
  }
  return files;
}

// A wasm custom section named "build" holding the tag.
function customSection(tag) {
  const leb = (n) => {
    const out = [];
    do {
      let byte = n & 0x7f;
      n >>>= 7;
      if (n) byte |= 0x80;
      out.push(byte);
    } while (n);
    return Buffer.from(out);
  };
  const body = Buffer.concat([leb(5), Buffer.from("build"), Buffer.from(tag)]);
  return Buffer.concat([Buffer.from([0]), leb(body.length), body]);
}

const MARKS = {
  "index.html": (b, tag) => Buffer.from(b.toString().replace("<head>", `<head>\n<meta name="test-build" content="${tag}">`)),
  "page.js": (b, tag) => Buffer.concat([b, Buffer.from(`\nwindow.__pageBuild = "${tag}";\n`)]),
  "skarvel.js": (b, tag) => Buffer.concat([b, Buffer.from(`\nwindow.__codeBuild = "${tag}";\n`)]),
  "page.css": (b, tag) => Buffer.concat([b, Buffer.from(`\n:root { --test-build: "${tag}"; }\n`)]),
  "skarvel.wasm": (b, tag) => Buffer.concat([b, customSection(tag)]),
};

// The site with every file the game runs marked with tag, named as
// `make web` names it, by cmake/site_build.cmake.
function makeBuild(tag) {
  const plain = path.join(scratch, `plain-${tag}`), site = path.join(scratch, `site-${tag}`);
  fs.mkdirSync(plain);
  const files = plainFiles(WEB_DIR);
  for (const [name, bytes] of files) fs.writeFileSync(path.join(plain, name), MARKS[name] ? MARKS[name](bytes, tag) : bytes);
  execFileSync("cmake", [`-DPLAIN=${plain}`, `-DSITE=${site}`, `-DFILES=${[...files.keys()].join(";")}`,
                         `-DWORKER=${path.join(SOURCE, "web/sw.js")}`, "-P", path.join(SOURCE, "cmake/site_build.cmake")],
               { stdio: "ignore" });
  return { tag, site, digest: digestOf(site), files: fs.readdirSync(site) };
}

// --- A plain host ---

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm",
                ".svg": "image/svg+xml", ".png": "image/png", ".webmanifest": "application/manifest+json" };

// Serves host.site (changed at will) under host.prefix with Last-Modified
// from the files' times, 304 for If-Modified-Since, and no Cache-Control;
// host.cut(name) may break a file off halfway; host.heard(name) hears of
// every request as it comes. host.log has every request.
async function plainHost(prefix = "/") {
  const host = { site: null, prefix, log: [], cut: () => false, heard: () => {} };
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, "http://host");
    let name = url.pathname.startsWith(prefix) ? url.pathname.slice(prefix.length) : null;
    if (name === "") name = "index.html";
    host.log.push(name);
    host.heard(name);
    const file = name && !name.includes("/") && path.join(host.site, name);
    if (!file || !fs.existsSync(file)) return response.writeHead(404).end();
    const stat = fs.statSync(file);
    const modified = new Date(Math.floor(stat.mtimeMs / 1000) * 1000);
    const since = Date.parse(request.headers["if-modified-since"] ?? "");
    if (!Number.isNaN(since) && modified.getTime() <= since)
      return response.writeHead(304, { "Last-Modified": modified.toUTCString() }).end();
    const bytes = fs.readFileSync(file);
    response.writeHead(200, { "Content-Type": TYPES[path.extname(name)] || "application/octet-stream",
                              "Content-Length": bytes.length, "Last-Modified": modified.toUTCString() });
    if (host.cut(name)) {
      response.write(bytes.subarray(0, bytes.length >> 1));
      return response.destroy();
    }
    response.end(bytes);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  host.url = `http://127.0.0.1:${server.address().port}${prefix}`;
  host.close = () => server.close();
  return host;
}

// Publishes a build on the host: its files dated age ms back.
function publish(host, build, age = 0) {
  const when = new Date(Date.now() - age);
  for (const name of build.files) fs.utimesSync(path.join(build.site, name), when, when);
  host.site = build.site;
}

// --- Visits ---

// Installed before the page's scripts: the build of the compiled wasm.
function wasmMark() {
  const mark = (module) => {
    const [section] = WebAssembly.Module.customSections(module, "build");
    window.__wasmBuild = section ? new TextDecoder().decode(section) : "none";
    return module;
  };
  const streaming = WebAssembly.compileStreaming, compile = WebAssembly.compile;
  WebAssembly.compileStreaming = (...args) => streaming.apply(WebAssembly, args).then(mark);
  WebAssembly.compile = (...args) => compile.apply(WebAssembly, args).then(mark);
}

async function gameContext(t, options = {}) {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 }, ...options });
  t.after(() => context.close());
  await context.addInitScript(frameProbe);
  await context.addInitScript(wasmMark);
  return context;
}

function watch(page, errors) {
  page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
  page.on("pageerror", (e) => errors.push(e.message));
}

// Which build each file the page runs came from.
const builds = (page) => page.evaluate(() => ({
  page: document.querySelector('meta[name="test-build"]')?.content,
  pageJs: window.__pageBuild,
  css: JSON.parse(getComputedStyle(document.documentElement).getPropertyValue("--test-build") || "null"),
  code: window.__codeBuild,
  wasm: window.__wasmBuild,
}));

// Loads the page in page and waits for the ready screen; the build it got,
// one letter, or "mixed" with what came from where.
async function visit(page, url) {
  await page.goto(url, { timeout: 2 * WAIT_MS });
  await waitFor(page, "prompt", WAIT_MS);
  const got = await builds(page);
  const tags = new Set(Object.values(got));
  return tags.size === 1 ? [...tags][0] : `mixed ${JSON.stringify(got)}`;
}

// The page's caches, and the worker's state, once the worker is done
// installing whatever it found.
const cacheNames = (page) => page.evaluate(() => caches.keys());
async function settled(page, wanted) {
  await until(page, async (wanted) => {
    const registration = await navigator.serviceWorker.getRegistration();
    const names = await caches.keys();
    return registration && !registration.installing && wanted.every((name) => names.includes(name));
  }, wanted, `the worker settled with ${wanted}`);
  return cacheNames(page);
}

// Resolves once look(arg), run in the page, resolves to a truthy value:
// looked at every 100 ms, for WAIT_MS.
async function until(page, look, arg, what) {
  for (const start = Date.now(); !(await page.evaluate(look, arg)); ) {
    if (Date.now() - start > WAIT_MS) throw new Error(`${what}: not within ${WAIT_MS} ms`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Once the worker is done installing whatever it was given.
const idle = (page) => until(page, () => navigator.serviceWorker.getRegistration().then((r) => !r.installing),
                             null, "the worker idle");

// Resolves once test() holds, looking every 50 ms; rejects after WAIT_MS.
async function eventually(test, what) {
  for (const start = Date.now(); !test(); ) {
    if (Date.now() - start > WAIT_MS) throw new Error(`${what}: not within ${WAIT_MS} ms`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
const cacheOf = (build) => `skarvel-build-${build.digest}`;

// --- Installable ---

// Chromium checks installability only outside incognito: a profile of its own.
test("installable under /games/skarvel/: the manifest, its icons and no installability error", TEST, async (t) => {
  const host = await plainHost("/games/skarvel/");
  t.after(() => host.close());
  host.site = WEB_DIR;
  const profile = fs.mkdtempSync(path.join(scratch, "profile-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findChromium(), headless: true, chromiumSandbox: process.getuid?.() !== 0,
    args: ["--disable-background-networking", "--disable-component-update", "--no-first-run"],
  });
  t.after(() => context.close());
  const page = context.pages()[0] || await context.newPage();
  const errors = [];
  watch(page, errors);
  await page.addInitScript(frameProbe);
  await page.goto(host.url);
  await waitFor(page, "prompt", WAIT_MS);
  const cdp = await context.newCDPSession(page);
  // The check wants the worker in charge of the page, from the second visit on.
  await settled(page, []);
  await page.reload();
  await waitFor(page, "prompt", WAIT_MS);
  const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
  assert.deepEqual(installabilityErrors, []);
  const manifest = await cdp.send("Page.getAppManifest");
  assert.deepEqual(manifest.errors, []);
  const data = JSON.parse(manifest.data);
  const base = new URL(manifest.url);
  const resolved = (relative) => new URL(relative, base).href;
  assert.equal(resolved(data.start_url), host.url);
  assert.equal(resolved(data.scope), host.url);
  assert.equal(data.display, "fullscreen");
  assert.deepEqual(data.display_override, ["fullscreen", "standalone"]);
  assert.equal(data.orientation, "any");
  assert.equal(data.background_color, "#000000");
  assert.equal(data.theme_color, "#000000");
  assert.ok(data.name && data.short_name && data.description);
  const icons = data.icons.map((i) => `${i.sizes} ${i.type} ${i.purpose || "any"}`).sort();
  assert.deepEqual(icons, ["192x192 image/png any", "512x512 image/png any", "512x512 image/png maskable",
                           "any image/svg+xml any"]);
  // Every icon is served, under the folder.
  for (const icon of data.icons) {
    const answer = await page.request.get(resolved(icon.src));
    assert.equal(answer.status(), 200, icon.src);
    assert.equal(answer.headers()["content-type"], icon.type, icon.src);
  }
  assert.deepEqual(errors, []);
});

// --- Offline ---

test("with no network a later visit plays: keys, touch and a pad", TEST, async (t) => {
  const site = await serveFolder(WEB_DIR);
  t.after(() => site.server.close());
  const context = await gameContext(t, { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true });
  await context.addInitScript(scriptedPad);
  const errors = [];
  const first = await context.newPage();
  watch(first, errors);
  await first.goto(site.url);
  await waitFor(first, "prompt", WAIT_MS);
  await settled(first, [`skarvel-build-${digestOf(WEB_DIR)}`]);
  await first.close();
  site.server.close();
  await context.setOffline(true);

  const plays = [
    { what: "keys", start: (page) => page.keyboard.press("d") },
    { what: "touch", start: async (page) => {
      const box = await page.locator('.thruster[data-key="68"]').boundingBox();
      await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    } },
    { what: "a pad", start: (page) => page.evaluate(() => {
      window.__announcePad();
      window.__pad.buttons[12].pressed = true;
      window.__pad.buttons[12].value = 1;
    }) },
  ];
  for (const { what, start } of plays) {
    const page = await context.newPage();
    watch(page, errors);
    await page.goto(site.url);
    await waitFor(page, "prompt", WAIT_MS);
    await start(page);
    await waitFor(page, "flightTime", WAIT_MS);
    assert.equal(await page.evaluate(() => !!navigator.serviceWorker.controller), true, what);
    await page.close();
  }
  assert.deepEqual(errors, []);
});

// --- Updates ---

// Installed in one page only: its clock runs at window.__speed (a twentieth at
// first), so that its flight outlasts the update made meanwhile in another.
function slowClock() {
  const now = performance.now.bind(performance), timeout = window.setTimeout.bind(window);
  let real0 = now(), virtual0 = real0;
  window.__speed = 0.05;
  const virtual = () => virtual0 + (now() - real0) * window.__speed;
  performance.now = virtual;
  window.setTimeout = (callback, ms = 0, ...rest) => timeout(callback, ms / window.__speed, ...rest);
  window.__setSpeed = (speed) => {
    virtual0 = virtual();
    real0 = now();
    window.__speed = speed;
  };
}

// Where an image the page shows came from, as the page's timings say:
// "cache" for one taken from the caches without waking the worker. A worker
// woken as Chromium stops it for a newer build's takeover holds that
// takeover back, and the visit that comes next is lost.
const imageSource = (page) => page.evaluate(async () => {
  const src = document.querySelector('link[rel="apple-touch-icon"]').href;
  await new Promise((resolve, reject) => Object.assign(new Image(), { onload: resolve, onerror: reject, src }));
  const [entry] = performance.getEntriesByName(src);
  return entry ? entry.workerFinalSourceType : "no timing";
});

test("a new build on a plain host reaches the next visits whole, once the old one at most, " +
     "never cuts a flight short, and the old build leaves the caches", TEST, async (t) => {
  const A = makeBuild("A"), B = makeBuild("B");
  assert.notEqual(A.digest, B.digest);
  const host = await plainHost();
  t.after(() => host.close());
  publish(host, A, DAY_MS);
  const context = await gameContext(t);
  const errors = [];
  const page = await context.newPage();
  watch(page, errors);
  const seen = [];

  seen.push(await visit(page, host.url));
  await settled(page, [cacheOf(A)]);
  seen.push(await visit(page, host.url));
  assert.equal(await imageSource(page), "cache");

  // A flight in another page of A, under way through the whole update.
  const flight = await context.newPage();
  watch(flight, errors);
  await flight.addInitScript(slowClock);
  assert.equal(await visit(flight, host.url), "A");
  await flight.evaluate(() => {
    window.__stayed = true;
    window.__controllers = 0;
    navigator.serviceWorker.addEventListener("controllerchange", () => ++window.__controllers);
  });
  await flight.keyboard.press("d");
  await waitFor(flight, "flightTime", WAIT_MS);

  publish(host, B);
  const changedAt = seen.length;
  for (let i = 0; i < 3; ++i) {
    seen.push(await visit(page, host.url));
    await settled(page, [cacheOf(B)]);
  }
  // The page visited last runs B, and B's worker took over: only B is kept.
  await until(page, async (keep) => (await caches.keys()).sort().join() === keep,
              [cacheOf(B), "skarvel-latest"].sort().join(), "only B kept");

  const after = seen.slice(changedAt);
  console.log(`# visits: ${seen.join(" ")} (B published before visit ${changedAt + 1})`);
  assert.ok(seen.every((build) => build === "A" || build === "B"), `a visit got two builds: ${seen}`);
  assert.deepEqual(seen.slice(0, changedAt), ["A", "A"]);
  assert.ok(after.slice(1).every((build) => build === "B"), `after the change: ${after}`);

  // The flight went on in the same page through it all, and ends by the game's rules.
  const during = await flight.evaluate(() => ({ stayed: window.__stayed, controllers: window.__controllers }));
  assert.deepEqual(during, { stayed: true, controllers: 1 });
  await waitFor(flight, "flightTime", 1000);
  await flight.evaluate(() => window.__setSpeed(1));
  await waitFor(flight, "bestTime", WAIT_MS);
  assert.equal((await builds(flight)).code, "A");
  assert.equal(await flight.evaluate(() => window.__stayed), true);
  assert.deepEqual(errors, []);
});

test("a new build whose files fail halfway, or are gone for a newer one, is never half used", TEST, async (t) => {
  const A = makeBuild("A2"), B = makeBuild("B2"), C = makeBuild("C2");
  const host = await plainHost();
  t.after(() => host.close());
  publish(host, A, DAY_MS);
  const context = await gameContext(t);
  const errors = [];
  const page = await context.newPage();
  watch(page, errors);
  assert.equal(await visit(page, host.url), "A2");
  await settled(page, [cacheOf(A)]);

  // B's wasm breaks off halfway, every time: B is not kept, A plays on.
  let cuts = 0;
  host.cut = (name) => name === `skarvel.${B.digest}.wasm` && ++cuts > 0;
  // Dated apart from C, which follows within the second: Last-Modified
  // counts whole seconds.
  publish(host, B, 10000);
  assert.equal(await visit(page, host.url), "A2");
  await eventually(() => cuts > 0, "B's wasm fetched");
  await idle(page);
  assert.deepEqual((await cacheNames(page)).filter((n) => n.startsWith("skarvel-build-")), [cacheOf(A)]);

  // The server moves on to C while B's files are being fetched: its page
  // still names B, its files are gone. B is not kept either.
  host.cut = () => false;
  host.heard = (name) => name === `page.${B.digest}.css` && host.site === B.site && publish(host, C);
  assert.equal(await visit(page, host.url), "A2");
  await eventually(() => host.site === C.site, "B tried again");
  await idle(page);
  assert.ok(!(await cacheNames(page)).includes(cacheOf(B)), "B kept, with C's files or none");

  // The next visits find C, and play it whole.
  const later = [];
  for (let i = 0; i < 2; ++i) {
    later.push(await visit(page, host.url));
    await settled(page, [cacheOf(C)]);
  }
  assert.ok(later.every((build) => build === "A2" || build === "C2"), `a visit got two builds: ${later}`);
  assert.equal(later.at(-1), "C2");
  assert.deepEqual(errors, []);
});

// Without a worker the browser guesses how long to keep each file; the
// names keep what it kept from ever pairing with another build's.
test("without a worker, a plain host's guessed caching never mixes two builds", TEST, async (t) => {
  const A = makeBuild("A3"), B = makeBuild("B3");
  const host = await plainHost();
  t.after(() => host.close());
  publish(host, A, DAY_MS);
  const context = await gameContext(t, { serviceWorkers: "block" });
  const page = await context.newPage();
  const seen = [await visit(page, host.url), await visit(page, host.url)];
  publish(host, B);
  for (let i = 0; i < 3; ++i) seen.push(await visit(page, host.url));
  console.log(`# visits with no worker: ${seen.join(" ")} (B published before visit 3)`);
  assert.ok(seen.every((build) => build === "A3" || build === "B3"), `a visit got two builds: ${seen}`);
});

// --- No worker ---

test("without a worker the page plays as before and says nothing: none in the browser, " +
     "a site's Trusted Types or worker-src, a portal's frame", TEST, async (t) => {
  const site = await serveFolder(WEB_DIR);
  t.after(() => site.server.close());
  const tt = await serveFolder(WEB_DIR, 0, { headers: { "Content-Security-Policy":
    "require-trusted-types-for 'script'; trusted-types 'none'" } });
  t.after(() => tt.server.close());
  const noWorkers = await serveFolder(WEB_DIR, 0, { headers: { "Content-Security-Policy": "worker-src 'none'" } });
  t.after(() => noWorkers.server.close());
  const portalDir = fs.mkdtempSync(path.join(scratch, "portal-"));
  fs.writeFileSync(path.join(portalDir, "index.html"),
                   `<!doctype html><link rel="icon" href="data:,">` +
                   `<iframe src="${site.url}" width="820" height="620" allow="fullscreen"></iframe>`);
  const portal = await serveFolder(portalDir);
  t.after(() => portal.server.close());
  const cases = [
    { what: "no service workers", url: site.url, init: () => delete Navigator.prototype.serviceWorker },
    { what: "Trusted Types", url: tt.url },
    { what: "worker-src 'none'", url: noWorkers.url },
    { what: "a portal's frame", url: portal.url.replace("127.0.0.1", "localhost"), framed: true },
  ];
  for (const { what, url, init, framed } of cases) {
    const context = await gameContext(t);
    if (init) await context.addInitScript(init);
    const errors = [];
    const page = await context.newPage();
    watch(page, errors);
    await page.goto(url);
    const frame = framed ? await (await page.waitForSelector("iframe")).contentFrame() : page;
    await waitFor(frame, "prompt", WAIT_MS);
    await frame.locator("#screen").click({ force: true });
    await page.keyboard.press("d");
    await waitFor(frame, "flightTime", WAIT_MS);
    const workers = await frame.evaluate(() => navigator.serviceWorker
      ? navigator.serviceWorker.getRegistrations().then((r) => r.length, () => 0) : 0);
    assert.equal(workers, 0, what);
    assert.deepEqual(errors, [], what);
  }
});

test("a page opened from a file, or in a frame sandboxed without allow-same-origin, " +
     "says only why it cannot load its code", TEST, async (t) => {
  const site = await serveFolder(WEB_DIR);
  t.after(() => site.server.close());
  const portalDir = fs.mkdtempSync(path.join(scratch, "sandbox-"));
  fs.writeFileSync(path.join(portalDir, "index.html"),
                   `<!doctype html><iframe sandbox="allow-scripts" src="${site.url}" width="820" height="620"></iframe>`);
  const portal = await serveFolder(portalDir);
  t.after(() => portal.server.close());
  const cases = [
    { what: "a file", url: pathToFileURL(path.resolve(WEB_DIR, "index.html")).href },
    { what: "a sandboxed frame", url: portal.url.replace("127.0.0.1", "localhost"), framed: true },
  ];
  for (const { what, url, framed } of cases) {
    const context = await gameContext(t);
    const errors = [];
    const page = await context.newPage();
    watch(page, errors);
    await page.goto(url);
    const frame = framed ? await (await page.waitForSelector("iframe")).contentFrame() : page;
    const line = frame.locator("#status.failed");
    await line.waitFor({ state: "visible", timeout: WAIT_MS });
    const text = await line.innerText();
    assert.match(text, /cannot fetch it\.$/, what);
    // The one error is the line itself, and what the browser says of the refused fetch.
    assert.ok(errors.includes(text), `${what}: ${errors}`);
    assert.deepEqual(errors.filter((e) => /worker|sw\.js/i.test(e)), [], what);
  }
});
