// One small driver over three browser engines, so that each test of the
// page is written once: Chromium through playwright-core, Firefox ESR through
// puppeteer-core over WebDriver BiDi, WebKitGTK through selenium-webdriver and
// WebKitWebDriver's MiniBrowser under Xvfb. All are Debian's own browsers;
// nothing here downloads one.
//
// The game's page is served from a copy of the site whose index.html loads
// probe.js first (the frame probe, error and policy records, a scripted pad
// when asked): the page's policy admits it as one of its own scripts, and it
// works the same in every engine, where init scripts do not.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

import { serveFolder } from "../../tools/serve_web.mjs";
import { findChromium, frameProbe, launchBrowser, scriptedPad, siteName } from "./browser.mjs";

export const ENGINES = ["chromium", "firefox", "webkit"];

// --- The site, with the probe ---

// Runs in the page before the page's scripts: keeps what a test must see.
function pageRecords() {
  window.__errors = [];
  window.__violations = [];
  const error = console.error;
  console.error = (...args) => {
    window.__errors.push(args.map(String).join(" "));
    return error.apply(console, args);
  };
  window.addEventListener("error", (e) => window.__errors.push(`uncaught: ${e.message}`));
  window.addEventListener("unhandledrejection", (e) =>
    window.__errors.push(`unhandled rejection: ${e.reason}`));
  document.addEventListener("securitypolicyviolation", (e) =>
    window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  // Reads of the Fullscreen API's switch, which a strict engine reports as a
  // policy failure in a frame not allowed fullscreen.
  window.__fullscreenReads = 0;
  const enabled = Object.getOwnPropertyDescriptor(Document.prototype, "fullscreenEnabled");
  if (enabled)
    Object.defineProperty(Document.prototype, "fullscreenEnabled", {
      configurable: true,
      get() {
        ++window.__fullscreenReads;
        return enabled.get.call(this);
      },
    });
  // A parent page of another origin asks a frame what it shows this way:
  // a driver that stepped into the frame to look would give it the focus.
  window.addEventListener("message", (e) => {
    if (e.data !== "skarvel-state?") return;
    const s = window.__skarvel, image = s.canvasImage(), line = document.getElementById("focus");
    const policy = document.permissionsPolicy || document.featurePolicy;
    e.source.postMessage({ skarvelState: {
      focus: document.hasFocus(), focusLine: line.hidden ? null : line.textContent,
      prompt: s.checks.prompt(image), flightTime: s.checks.flightTime(image),
      errors: window.__errors, violations: window.__violations,
      fullscreenShown: !document.getElementById("fullscreen").hidden,
      policy: !!policy, fullscreenReads: window.__fullscreenReads,
    } }, "*");
  });
}

// Copies the site into a folder of its own, probe first; change(dir) may
// then spoil it.
function probedSite(webDir, change) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "skarvel-site-"));
  fs.cpSync(webDir, dir, { recursive: true });
  fs.writeFileSync(path.join(dir, "probe.js"),
                   `(${pageRecords})();\n(${frameProbe})();\n` +
                   `if (new URLSearchParams(location.search).has("pad")) (${scriptedPad})();\n`);
  const index = path.join(dir, "index.html");
  const markup = fs.readFileSync(index, "utf8");
  const first = markup.indexOf("<script src=");
  if (first < 0) throw new Error("index.html loads no script");
  const probed = markup.slice(0, first) + '<script src="probe.js"></script>\n' + markup.slice(first);
  fs.writeFileSync(index, probed);
  // The copied .br and .gz would still hold the page without the probe, and
  // the server sends them whenever their time is not older than the page's:
  // within the file system's tick of the copy, it is not.
  fs.writeFileSync(`${index}.br`, zlib.brotliCompressSync(probed));
  fs.writeFileSync(`${index}.gz`, zlib.gzipSync(probed));
  change?.(dir);
  return dir;
}

// The site as served, and spoilt: no skarvel.wasm, and one cut to 8 bytes.
export async function serveSites(webDir) {
  const variants = {
    game: null,
    missingWasm: (dir) => fs.rmSync(path.join(dir, siteName(dir, "skarvel.wasm"))),
    cutWasm: (dir) => {
      const file = path.join(dir, siteName(dir, "skarvel.wasm"));
      fs.writeFileSync(file, fs.readFileSync(file).subarray(0, 8));
    },
  };
  const sites = {};
  const closers = [];
  for (const [name, change] of Object.entries(variants)) {
    const dir = probedSite(webDir, change);
    const { server, url } = await serveFolder(dir);
    sites[name] = url;
    closers.push(() => {
      server.close();
      fs.rmSync(dir, { recursive: true, force: true });
    });
  }
  // The site with a skarvel.wasm that never comes.
  const held = new Set();
  const stall = http.createServer(async (request, response) => {
    if (/\/skarvel\.[0-9a-f]{16}\.wasm$/.test(request.url.split("?")[0])) return held.add(response);
    const answer = await fetch(new URL(request.url, sites.game));
    // fetch has undone any compression: its headers go with it.
    const headers = Object.fromEntries([...answer.headers].filter(([name]) =>
      !["content-encoding", "content-length", "transfer-encoding"].includes(name)));
    response.writeHead(answer.status, headers);
    response.end(Buffer.from(await answer.arrayBuffer()));
  });
  await new Promise((resolve) => stall.listen(0, "127.0.0.1", resolve));
  sites.stalledWasm = `http://127.0.0.1:${stall.address().port}/`;
  closers.push(() => {
    for (const response of held) response.destroy();
    stall.close();
  });
  // A parent page from another origin (localhost, where the game is served
  // on 127.0.0.1) that holds the game in a frame, and takes keys itself.
  const portalDir = fs.mkdtempSync(path.join(os.tmpdir(), "skarvel-portal-"));
  fs.writeFileSync(path.join(portalDir, "index.html"), `<!doctype html>
<body style="margin:0; height:3000px">
<button id="elsewhere" style="display:block; height:40px; width:200px">elsewhere</button>
<iframe src="${sites.game}" width="900" height="700" style="border:0; display:block"></iframe>
<script src="portal.js"></script>
</body>`);
  fs.writeFileSync(path.join(portalDir, "portal.js"), `window.__keys = 0;
window.addEventListener("keydown", () => ++window.__keys);
// What the game's frame shows, as it tells it.
window.frameState = () => new Promise((resolve) => {
  const answer = (e) => {
    if (!e.data || !e.data.skarvelState) return;
    removeEventListener("message", answer);
    resolve(e.data.skarvelState);
  };
  addEventListener("message", answer);
  frames[0].postMessage("skarvel-state?", "*");
});\n`);
  const portal = await serveFolder(portalDir);
  sites.portal = portal.url.replace("127.0.0.1", "localhost");
  closers.push(() => {
    portal.server.close();
    fs.rmSync(portalDir, { recursive: true, force: true });
  });
  // A copy of the site on a server of its own, which a test may stop.
  sites.own = async () => {
    const dir = probedSite(webDir);
    const { server, url } = await serveFolder(dir);
    const stop = () => {
      server.close();
      server.closeAllConnections();
    };
    closers.push(() => {
      stop();
      fs.rmSync(dir, { recursive: true, force: true });
    });
    return { url, stop };
  };
  sites.close = () => closers.forEach((close) => close());
  return sites;
}

// --- Versions, for the record ---

export function engineVersion(engine) {
  const run = (cmd, args) => execFileSync(cmd, args, { encoding: "utf8" }).trim();
  if (engine === "chromium") return run(findChromium(), ["--version"]);
  if (engine === "firefox") return run(FIREFOX, ["--version"]);
  return `WebKitGTK ${run("dpkg-query", ["-W", "-f=${Version}", "libwebkit2gtk-4.1-0"])}`;
}

// --- What every backend gives a test ---
//
// launch(engine) resolves to { engine, open(options), restart(), sessionLost(),
// close() };
// open({ url, width, height, ratio, touch }) to a page with
//   evaluate(fn, ...args)   fn's answer (awaited) in the page;
//   keyDown(key), keyUp(key), press(key)   "d", "Escape", ...;
//   click(x, y)             a mouse click at page coordinates;
//   touch                   { down(x, y) -> finger with up(), tap(x, y) }
//                           where the engine can touch, else null;
//   goto(url)               the page loaded anew, in the same profile;
//   engineErrors()          console errors only the engine saw;
//   close().

// fn called on args, as source text: the drivers run it as their own
// script, which the page's policy (no eval) does not stop.
const call = (fn, args) => `(${fn})(...${JSON.stringify(args)})`;

// Playwright's and Puppeteer's pages press keys and click alike.
const keysAndMouse = (page) => ({
  keyDown: (key) => page.keyboard.down(key),
  keyUp: (key) => page.keyboard.up(key),
  press: (key) => page.keyboard.press(key),
  click: (x, y) => page.mouse.click(x, y),
});

// Gives up on promise after ms with an error naming what.
function limited(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new DriverHang(`${what}: no answer within ${ms} ms`)), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

export class DriverHang extends Error {}

// --- Chromium: playwright-core ---

async function chromiumBackend() {
  const browser = await launchBrowser();
  return {
    engine: "chromium",
    async open({ url, width = 800, height = 600, ratio = 1, touch = false }) {
      const context = await browser.newContext({
        viewport: { width, height }, deviceScaleFactor: ratio,
        ...(touch ? { hasTouch: true, isMobile: true } : {}),
      });
      const page = await context.newPage();
      const seen = [];
      page.on("console", (m) => m.type() === "error" && seen.push(m.text()));
      page.on("pageerror", (e) => seen.push(e.message));
      await page.goto(url);
      // Without this every page thinks it has the focus.
      const cdp = await context.newCDPSession(page);
      await cdp.send("Emulation.setFocusEmulationEnabled", { enabled: false });
      const run = (fn, ...args) => page.evaluate(call(fn, args));
      const touchscreen = {
        async down(x, y) {
          const id = ++touchscreen.ids;
          touchscreen.fingers.set(id, { x, y });
          await touchscreen.send("touchStart");
          return { up: () => touchscreen.lift(id) };
        },
        async tap(x, y) { await (await touchscreen.down(x, y)).up(); },
        ids: 0, fingers: new Map(),
        send: (type, points = touchscreen.fingers) => cdp.send("Input.dispatchTouchEvent", {
          type, touchPoints: [...points].map(([id, p]) => ({ id, ...p })),
        }),
        async lift(id) {
          // Chromium lifts a finger on a touchEnd that names it.
          const finger = touchscreen.fingers.get(id);
          touchscreen.fingers.delete(id);
          await touchscreen.send("touchEnd", new Map([[id, finger]]));
        },
      };
      return {
        evaluate: run,
        goto: (address) => page.goto(address),
        ...keysAndMouse(page),
        touch: touch ? touchscreen : null,
        engineErrors: () => seen,
        close: () => context.close(),
      };
    },
    restarts: 0,
    restart: async () => { throw new Error("chromium is not restarted"); },
    sessionLost: async () => false,
    close: () => browser.close(),
  };
}

// --- Firefox: puppeteer-core over WebDriver BiDi ---

const FIREFOX = process.env.FIREFOX || "/usr/bin/firefox-esr";

async function firefoxBackend() {
  const { default: puppeteer } = await import("puppeteer-core");
  const start = (prefs) => puppeteer.launch({
    browser: "firefox", executablePath: FIREFOX, headless: true, extraPrefsFirefox: prefs,
  });
  const browser = await start({});
  // Touch is a pref of the whole browser: a second one, started when a test
  // first asks for a touch screen, has one from the first paint, as a phone.
  let touchBrowser = null;
  const touchScreen = () => touchBrowser ||= start({
    "dom.w3c_touch_events.enabled": 1,
    "dom.maxtouchpoints.testing.value": 5,
  });
  return {
    engine: "firefox",
    async open({ url, width = 800, height = 600, ratio = 1, touch = false }) {
      const context = await (touch ? await touchScreen() : browser).createBrowserContext();
      const page = await context.newPage();
      const seen = [];
      page.on("console", (m) => m.type() === "error" && seen.push(m.text()));
      page.on("pageerror", (e) => seen.push(e.message));
      await page.setViewport({ width, height, deviceScaleFactor: ratio, hasTouch: touch });
      await page.goto(url);
      const run = (fn, ...args) => page.evaluate(call(fn, args));
      return {
        evaluate: run,
        goto: (address) => page.goto(address),
        ...keysAndMouse(page),
        touch: touch ? {
          async down(x, y) {
            const finger = await page.touchscreen.touchStart(x, y);
            return { up: () => finger.end() };
          },
          tap: (x, y) => page.touchscreen.tap(x, y),
        } : null,
        engineErrors: () => seen,
        close: () => context.close(),
      };
    },
    restarts: 0,
    restart: async () => { throw new Error("firefox is not restarted"); },
    sessionLost: async () => false,
    close: async () => {
      await browser.close();
      if (touchBrowser) await (await touchBrowser).close();
    },
  };
}

// --- WebKitGTK: selenium-webdriver, WebKitWebDriver, MiniBrowser, Xvfb ---

const MINIBROWSER = process.env.MINIBROWSER || "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
// Every driver step answers within this, or the session is taken as stuck.
const STEP_MS = Number(process.env.SKARVEL_WEBKIT_STEP_MS || 120000);

const freePort = () => new Promise((resolve, reject) => {
  const s = net.createServer().once("error", reject).listen(0, "127.0.0.1", () => {
    const { port } = s.address();
    s.close(() => resolve(port));
  });
});

async function answers(url, ms, what) {
  for (const start = Date.now(); Date.now() - start < ms; ) {
    try {
      if ((await fetch(url)).ok) return;
    } catch {
      // not yet
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`${what}: not up within ${ms} ms`);
}

// Process groups still running, ended however the tests end.
const groups = new Set();
function endGroup(pid) {
  try {
    process.kill(-pid, "SIGKILL");
  } catch {
    // already gone
  }
}
process.on("exit", () => groups.forEach(endGroup));

// A process group of its own, so that ending it ends its children too.
function startGroup(cmd, args, env) {
  const child = spawn(cmd, args, { detached: true, stdio: ["ignore", "ignore", "pipe"], env });
  groups.add(child.pid);
  child.once("exit", () => groups.delete(child.pid));
  child.stderr.setEncoding("utf8");
  child.log = "";
  child.stderr.on("data", (d) => { child.log = (child.log + d).slice(-4000); });
  child.end = () => endGroup(child.pid);
  return child;
}

async function startXvfb() {
  // Xvfb picks a free display and writes its number to the given pipe.
  const child = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "2560x2000x24", "-nolisten", "tcp"],
                      { detached: true, stdio: ["ignore", "ignore", "ignore", "pipe"] });
  groups.add(child.pid);
  const display = await limited(new Promise((resolve, reject) => {
    let text = "";
    child.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(`:${text.trim()}`);
    });
    child.once("exit", (code) => reject(new Error(`Xvfb exited with ${code}`)));
  }), 30000, "Xvfb");
  // A window manager, or no window of the display ever has the focus.
  const manager = startGroup("openbox", ["--sm-disable"], { ...process.env, DISPLAY: display });
  return { display, end: () => [manager.pid, child.pid].forEach(endGroup) };
}

async function webkitBackend() {
  const { Builder, Key, Origin } = await import("selenium-webdriver");
  const xvfb = await startXvfb();
  // One driver process per device pixel ratio: GTK takes a whole-number
  // scale from GDK_SCALE when the browser starts, and only so.
  const drivers = new Map();
  let session = null;  // { driver, ratio }
  const backend = { engine: "webkit", restarts: 0 };

  async function driverFor(ratio) {
    if (drivers.has(ratio)) return drivers.get(ratio);
    const port = await freePort();
    const child = startGroup("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
      ...process.env, DISPLAY: xvfb.display, GDK_SCALE: String(ratio), GDK_BACKEND: "x11",
      // Software GL, the same on every machine.
      LIBGL_ALWAYS_SOFTWARE: "1",
    });
    const address = `http://127.0.0.1:${port}`;
    await answers(`${address}/status`, 30000, "WebKitWebDriver").catch((error) => {
      child.end();
      throw new Error(`${error.message}; it said: ${child.log}`);
    });
    const entry = { child, address };
    drivers.set(ratio, entry);
    return entry;
  }

  async function newSession(ratio) {
    const { address } = await driverFor(ratio);
    const driver = await limited(new Builder().usingServer(address).withCapabilities({
      browserName: "MiniBrowser",
      "webkitgtk:browserOptions": {
        binary: MINIBROWSER,
        // Without --automation the session never answers. The canvas is drawn
        // in software: WebKitGTK's accelerated 2D canvas on Mesa's software
        // GL corrupts the page process's heap within minutes of play.
        args: ["--automation", "--enable-2d-canvas-acceleration=false"],
      },
    }).build(), STEP_MS, "a WebKit session");
    await driver.manage().setTimeouts({ script: STEP_MS, pageLoad: STEP_MS });
    session = { driver, ratio };
    return session;
  }

  // Ends a stuck session: its driver process and MiniBrowser with it.
  async function endStuck() {
    if (!session) return;
    const entry = drivers.get(session.ratio);
    entry?.child.end();
    drivers.delete(session.ratio);
    session = null;
  }

  const step = (what, work) => limited(work(), STEP_MS, `webkit: ${what}`);

  // The page's view and window, as [innerWidth, innerHeight, outerWidth, outerHeight].
  const sizes = (driver) => step("measure", () =>
    driver.executeScript("return [innerWidth, innerHeight, outerWidth, outerHeight]"));

  // Sizes the window so that its view is width x height. setRect answers
  // before the page has its new size, and a loaded machine shows the old one
  // for a while: the page's window size is waited for until it is the one
  // asked, and the chrome (what the window has beyond the view) is taken
  // from that same reading. Should the view settle elsewhere, the window is
  // aimed again from what it shows.
  async function fitView(driver, width, height) {
    let rect = [width, height];
    await step("resize", () => driver.manage().window().setRect({ x: 0, y: 0, width, height }));
    let last = "", same = 0;
    for (const start = Date.now(); ; ) {
      const [innerW, innerH, outerW, outerH] = await sizes(driver);
      const landed = outerW === rect[0] && outerH === rect[1];
      if (landed && innerW === width && innerH === height) return;
      if (Date.now() - start > STEP_MS)
        throw new Error(`webkit: the view is ${innerW}x${innerH} in a ${outerW}x${outerH} window, ` +
                        `not ${width}x${height} in one of ${rect[0]}x${rect[1]}, after ${STEP_MS} ms`);
      const seen = `${innerW} ${innerH} ${outerW} ${outerH}`;
      same = seen === last ? same + 1 : 0;
      last = seen;
      // Aimed at once the window is as asked; again only once the view has
      // stayed where it is for a while, which a late resize does not.
      // A window is never smaller than its view: a reading that says so is
      // one taken mid-resize, and is waited past.
      const aim = [rect[0] + width - innerW, rect[1] + height - innerH];
      const sane = aim[0] >= width && aim[1] >= height;
      if (sane && landed && (rect[0] === width && rect[1] === height || same >= 20)) {
        rect = aim;
        same = 0;
        await step("resize", () => driver.manage().window().setRect({ width: rect[0], height: rect[1] }));
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  // Whether WebKitWebDriver has ended the session itself, as it does when
  // the page crashes or hangs, or it no longer answers.
  backend.sessionLost = async () => {
    if (!session) return false;
    try {
      await limited(session.driver.getTitle(), 30000, "webkit: a look at the session");
      return false;
    } catch (error) {
      return error instanceof DriverHang || error.name === "NoSuchSessionError";
    }
  };

  backend.open = async ({ url, width = 800, height = 600, ratio = 1 }) => {
    // A session lost in an earlier test is not this one's failure.
    if (session && await backend.sessionLost()) await endStuck();
    if (session && session.ratio !== ratio) {
      await step("quit", () => session.driver.quit());
      session = null;
    }
    if (!session) await newSession(ratio);
    const { driver } = session;
    await fitView(driver, width, height);
    await step("load", () => driver.get(url));
    const run = async (fn, args) => {
      const script = `const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => ${call(fn, args)}).then(
          (value) => done({ value: value === undefined ? null : value }),
          (error) => done({ error: String(error && error.message || error) }));`;
      const answer = await step(`evaluate ${String(fn).slice(0, 60)}`, () =>
        driver.executeAsyncScript(script));
      if (answer.error) throw new Error(answer.error);
      return answer.value;
    };
    const keys = { Escape: Key.ESCAPE };
    const act = (what, build) => step(what, () => build(driver.actions({ async: true })).perform());
    return {
      evaluate: (fn, ...args) => run(fn, args),
      goto: (address) => step("load", () => driver.get(address)),
      keyDown: (key) => act(`key down ${key}`, (a) => a.keyDown(keys[key] || key)),
      keyUp: (key) => act(`key up ${key}`, (a) => a.keyUp(keys[key] || key)),
      press: (key) => act(`press ${key}`, (a) => a.keyDown(keys[key] || key).keyUp(keys[key] || key)),
      click: (x, y) => act("click", (a) => a.move({ x: Math.round(x), y: Math.round(y),
                                                     origin: Origin.VIEWPORT }).click()),
      // WebKitWebDriver turns touch actions into mouse events.
      touch: null,
      // WebKit's own console is not reachable from its driver: the probe's
      // records are all there is.
      engineErrors: () => [],
      close: async () => {},
    };
  };

  backend.restart = async () => {
    ++backend.restarts;
    await endStuck();
  };
  backend.close = async () => {
    if (session) await limited(session.driver.quit(), 30000, "quit").catch(() => {});
    for (const { child } of drivers.values()) child.end();
    xvfb.end();
  };
  return backend;
}

export function launch(engine) {
  return { chromium: chromiumBackend, firefox: firefoxBackend, webkit: webkitBackend }[engine]();
}
