// The browser build in Chromium alone, for what needs Chromium's own tools:
// its touch input, focus and device emulation, key events of any layout, a
// clock to run on, requests held or refused, screenshots in device pixels.
// What every engine can do is tested in all three by behaviour.mjs.
// build-web/ served on 127.0.0.1, the canvas read back; every wait is on what
// the page shows, with a generous timeout.
//   SKARVEL_WEB_DIR=build-web node --test tests/web/page.test.mjs
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { serveFolder } from "../../tools/serve_web.mjs";
import { decodePng, frameProbe, scriptedPad, servedBrowser, touchscreen, waitFor } from "./browser.mjs";

const WEB_DIR = process.env.SKARVEL_WEB_DIR || "build-web";
const WAIT_MS = 30000;
const FLIGHT_MS = 90000;  // a whole flight, left alone, on a loaded machine
const TEST = { timeout: 4 * FLIGHT_MS };

const site = servedBrowser(WEB_DIR);

// A fresh page of the game in a context of its own (options as playwright's
// newContext takes them: viewport, hasTouch, isMobile, deviceScaleFactor);
// console errors and uncaught exceptions are collected in errors. Any
// Content-Security-Policy violation in any of its frames fails the test, but
// for those a test takes out of violations itself.
async function openGame(t, { viewport = { width: 800, height: 600 }, device = {}, init, route,
                             clock, realFocus, target = site.url } = {}) {
  const context = await site.browser.newContext({ viewport, ...device });
  const page = await context.newPage();
  const errors = [];
  const violations = [];
  t.after(async () => {
    await context.close();
    assert.deepEqual(violations, [], "Content-Security-Policy violations");
  });
  page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
  page.on("pageerror", (e) => errors.push(e.message));
  await page.exposeFunction("__violation", (what) => violations.push(what));
  await page.addInitScript(() => document.addEventListener("securitypolicyviolation", (e) =>
    window.__violation(`${e.violatedDirective} ${e.blockedURI}`)));
  await page.addInitScript(frameProbe);
  if (init) await page.addInitScript(init);
  if (route) await page.route(...route);
  if (clock) await page.clock.install();
  await page.goto(target);
  // Without this every page thinks it has the focus.
  if (realFocus) {
    const cdp = await context.newCDPSession(page);
    await cdp.send("Emulation.setFocusEmulationEnabled", { enabled: false });
  }
  return { page, context, errors, violations };
}

async function atReadyScreen(t, options) {
  const game = await openGame(t, options);
  await waitFor(game.page, "prompt");
  return game;
}

const pixel = (page, x, y) =>
  page.evaluate(([x, y]) => window.__skarvel.at(window.__skarvel.canvasImage(), x, y), [x, y]);

// Resolves once test() holds, looking every 50 ms; rejects after WAIT_MS.
async function eventually(test, what) {
  for (const start = Date.now(); !test(); ) {
    if (Date.now() - start > WAIT_MS) throw new Error(`${what}: not within ${WAIT_MS} ms`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const hex = (rgb) => rgb.toString(16).padStart(6, "0");

// The run of white pixels along a row (or a column) through the craft.
const whiteRun = (page, horizontal, at) =>
  page.evaluate(
    ([horizontal, at]) => {
      const s = window.__skarvel;
      const image = s.canvasImage();
      let first = -1, last = -1;
      for (let i = 0; i < (horizontal ? 800 : 530); ++i) {
        const white = (horizontal ? s.at(image, i, at) : s.at(image, at, i)) === 0xffffff;
        if (white && first < 0) first = i;
        if (white) last = i;
      }
      return [first, last];
    },
    [horizontal, at],
  );

test("the page loads into the ready screen: the craft, its marks and the legend", TEST, async (t) => {
  const { page, errors } = await atReadyScreen(t);
  assert.equal(await page.title(), "Skarvel");
  const size = await page.evaluate(() => {
    const c = document.getElementById("screen");
    return [c.width, c.height];
  });
  assert.deepEqual(size, [800, 600]);

  // The craft's disc, radius 15.5 about (400.5, 300.5): its runs of white on
  // a row and a column clear of the marks are centred there.
  const [left, right] = await whiteRun(page, true, 293);
  assert.equal((left + right + 1) / 2, 400.5, `row 293 is white from ${left} to ${right}`);
  const [top, bottom] = await whiteRun(page, false, 393);
  assert.equal((top + bottom + 1) / 2, 300.5, `column 393 is white from ${top} to ${bottom}`);

  const expected = [
    ["craft", 400, 300, 0xffffff],
    ["red mark, right", 415, 300, 0xff0000],
    ["green mark, below", 400, 315, 0x00ff00],
    ["yellow mark, left", 385, 300, 0xffff00],
    ["blue mark, above", 400, 285, 0x0080ff],
    ["D's red disc", 180 - 15, 560, 0xff0000],
    ["F's green disc", 280 - 15, 560, 0x00ff00],
    ["J's yellow disc", 520 + 15, 560, 0xffff00],
    ["K's blue disc", 620 + 15, 560, 0x0080ff],
    ["D's disc, top", 180, 543, 0xff0000],
    ["K's disc, bottom", 620, 578, 0x0080ff],
    ["outside K's disc", 620, 583, 0x000000],
  ];
  for (const [what, x, y, colour] of expected)
    assert.equal(hex(await pixel(page, x, y)), hex(colour), `${what} at (${x}, ${y})`);
  assert.deepEqual(errors, []);
});

test("the canvas is scaled by whole numbers, centred, and the page never scrolls", TEST, async (t) => {
  const cases = [
    { viewport: { width: 900, height: 650 }, scale: 1 },
    { viewport: { width: 1700, height: 1300 }, scale: 2 },
    { viewport: { width: 2500, height: 1850 }, scale: 3 },
  ];
  for (const { viewport, scale } of cases) {
    const { page } = await atReadyScreen(t, { viewport });
    const box = await page.evaluate(() => {
      const r = document.getElementById("screen").getBoundingClientRect();
      const e = document.scrollingElement;
      return {
        x: r.x, y: r.y, width: r.width, height: r.height,
        scrolls: e.scrollHeight > e.clientHeight || e.scrollWidth > e.clientWidth,
        rendering: getComputedStyle(document.getElementById("screen")).imageRendering,
      };
    });
    const want = {
      x: (viewport.width - 800 * scale) / 2, y: (viewport.height - 600 * scale) / 2,
      width: 800 * scale, height: 600 * scale, scrolls: false, rendering: "pixelated",
    };
    assert.deepEqual(box, want, `in a ${viewport.width}x${viewport.height} page`);
    // Held thruster keys move nothing on the page.
    await page.keyboard.down("j");
    await page.keyboard.down("ArrowDown");
    await page.keyboard.down(" ");
    const scrolled = await page.evaluate(() => [window.scrollX, window.scrollY]);
    await page.keyboard.up("j");
    assert.deepEqual(scrolled, [0, 0]);
  }
});

test("the page takes over the game's keys and no other", TEST, async (t) => {
  const { page } = await atReadyScreen(t);
  await page.evaluate(() => {
    window.__keys = [];
    window.addEventListener("keydown", (e) => window.__keys.push([e.key, e.defaultPrevented]));
  });
  // D starts a flight, and Escape may end the game: they come last.
  const cases = [
    ["x", false], ["Space", false], ["ArrowDown", false], ["Control+f", false], ["1", false],
    ["d", true], ["Escape", true],
  ];
  for (const [key] of cases) await page.keyboard.press(key);
  const seen = await page.evaluate(() => window.__keys);
  const want = cases.map(([key, prevented]) => [
    { Space: " ", "Control+f": "f" }[key] || key, prevented,
  ]);
  assert.deepEqual(seen.filter(([key]) => key !== "Control"), want);
});

test("a tap of D starts a flight; left alone the craft falls out and the best time shows",
     TEST, async (t) => {
  const { page, errors } = await atReadyScreen(t);
  await page.keyboard.press("d");
  await waitFor(page, "flightTime");
  await waitFor(page, "prompt", FLIGHT_MS);
  await waitFor(page, "noFlightTime");
  await waitFor(page, "bestTime");
  assert.deepEqual(errors, []);
});

test("a layout without Latin letters plays by the keys' positions", TEST, async (t) => {
  const { page, context } = await atReadyScreen(t);
  // The Cyrillic letter on the D key of a Russian keyboard.
  const cdp = await context.newCDPSession(page);
  const key = { key: "в", code: "KeyD", text: "в", windowsVirtualKeyCode: 68 };
  await cdp.send("Input.dispatchKeyEvent", { type: "keyDown", ...key });
  await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...key });
  await waitFor(page, "flightTime");
});

// The freshest flame's life in each of the next n frames.
const freshest = (page, n) =>
  page.evaluate(
    (n) => window.__skarvel.frames(n, (image) => window.__skarvel.flames(image).freshest, 60000),
    n,
  );

test("a key held while the layout changes is let go as the key it pressed", TEST, async (t) => {
  const { page, context } = await atReadyScreen(t);
  await page.keyboard.press("k");
  await waitFor(page, "flightTime");
  // The D key held under US, let go once the layout makes it Dvorak's E.
  const cdp = await context.newCDPSession(page);
  await cdp.send("Input.dispatchKeyEvent",
                 { type: "keyDown", key: "d", code: "KeyD", text: "d", windowsVirtualKeyCode: 68 });
  await waitFor(page, "freshFlames");
  await cdp.send("Input.dispatchKeyEvent",
                 { type: "keyUp", key: "e", code: "KeyD", windowsVirtualKeyCode: 69 });
  // A flame ages a life a frame: none fresh once D has stopped firing.
  const lives = await freshest(page, 20);
  assert.ok(lives.slice(10).every((life) => life < 120), `after the release: ${lives}`);
});

test("F held through a change of focus fires nothing until pressed again", TEST, async (t) => {
  const { page, context } = await atReadyScreen(t);
  const other = await context.newPage();
  // Without this every page of the browser thinks it has the focus.
  const cdp = await context.newCDPSession(page);
  await cdp.send("Emulation.setFocusEmulationEnabled", { enabled: false });
  await page.bringToFront();
  await page.waitForFunction(() => document.hasFocus(), null, { timeout: WAIT_MS });

  await page.keyboard.down("f");
  await waitFor(page, "freshFlames");
  await other.bringToFront();
  await page.waitForFunction(() => !document.hasFocus(), null, { timeout: WAIT_MS });
  // A flame ages a life a frame: once the keys are flushed none is fresher
  // than the frames since, and the old ones keep fading.
  let lives = await freshest(page, 30);
  assert.ok(lives.slice(10).every((life) => life > 0 && life < 120), `after blur: ${lives}`);

  await page.bringToFront();
  await page.waitForFunction(() => document.hasFocus(), null, { timeout: WAIT_MS });
  // Still held: the keyboard's auto-repeat goes on, and changes nothing.
  await page.keyboard.down("f");
  lives = await freshest(page, 10);
  assert.ok(lives.every((life) => life < 120), `back, F still held: ${lives}`);

  await page.keyboard.up("f");
  await page.keyboard.down("f");
  await waitFor(page, "freshFlames");
});

// The page's line (#status) once it is of this kind: loading, failed, ended.
async function waitForLine(page, kind, timeout = WAIT_MS) {
  await page.waitForFunction((kind) => {
    const status = document.getElementById("status");
    return status && !status.hidden && status.className === kind;
  }, kind, { timeout });
  return page.evaluate(() => ({
    line: document.getElementById("message").textContent,
    canvasHidden: document.getElementById("screen").hidden,
  }));
}

const LOAD_FAILED = "Skarvel could not load its code (skarvel.wasm). Reload the page to try again.";

test("a failed load shows one line of error text in place of the canvas", TEST, async (t) => {
  const cases = [
    { what: "no WebAssembly", init: () => delete window.WebAssembly, says: /no WebAssembly/ },
    { what: "skarvel.wasm's connection reset",
      route: ["**/skarvel.*.wasm", (r) => r.abort("connectionreset")], says: LOAD_FAILED },
    { what: "skarvel.js missing", route: ["**/skarvel.*.js", (r) => r.fulfill({ status: 404 })],
      says: /skarvel\.js/ },
  ];
  for (const { what, init, route, says } of cases) {
    const { page } = await openGame(t, { init, route });
    const shown = await waitForLine(page, "failed");
    if (typeof says === "string") assert.equal(shown.line, says, what);
    else assert.match(shown.line, says, what);
    assert.doesNotMatch(shown.line, /\n/, what);
    assert.equal(shown.canvasHidden, true, what);
  }
});

test("the page's policy admits its own scripts only, and its error line shows under it", TEST,
     async (t) => {
  const { page, violations } = await atReadyScreen(t);
  const policy = await page.evaluate(() =>
    document.querySelector('meta[http-equiv="Content-Security-Policy"]').content);
  assert.match(policy, /script-src 'self' 'wasm-unsafe-eval'(;|$)/);
  assert.equal(await page.locator("script:not([src])").count(), 0, "no inline script");
  const ran = await page.evaluate(async () => {
    window.__ran = [];
    const inline = document.createElement("script");
    inline.textContent = "window.__ran.push('inline')";
    document.body.appendChild(inline);
    const foreign = document.createElement("script");
    foreign.src = "http://localhost:9/foreign.js";
    document.body.appendChild(foreign);
    return window.__ran;
  });
  assert.deepEqual(ran, []);
  const refused = ["script-src-elem inline", "script-src-elem http://localhost:9/foreign.js"];
  await eventually(() => violations.length >= refused.length, "both refusals reported");
  assert.deepEqual([...violations].sort(), [...refused].sort());
  violations.length = 0;
});

test("a loading line shows from the first paint until the first frame", TEST, async (t) => {
  let release;
  const held = new Promise((resolve) => release = resolve);
  const { page } = await openGame(t, {
    route: ["**/skarvel.*.wasm", async (r) => { await held; await r.continue(); }],
  });
  const loading = await waitForLine(page, "loading");
  assert.deepEqual(loading, { line: "Loading Skarvel…", canvasHidden: false });
  // The line is in the page's markup, so the first paint already has it.
  const markup = await (await fetch(site.url)).text();
  assert.match(markup, /<p id="status" class="loading"><span id="message">Loading Skarvel…/);
  release();
  await waitFor(page, "prompt");
  assert.equal(await page.locator("#status").isHidden(), true);
});

// A parent page from another origin (localhost, where the game is served on
// 127.0.0.1) holding the game in an iframe with the given attributes.
async function inPortal(t, attributes, options = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "skarvel-portal-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.writeFileSync(path.join(dir, "index.html"), `<!doctype html>
<body style="margin:0; height:3000px">
<button id="elsewhere" style="display:block; height:40px">elsewhere</button>
<iframe ${attributes} src="${site.url}" width="900" height="700"></iframe>
</body>`);
  const portal = await serveFolder(dir);
  t.after(() => portal.server.close());
  const game = await openGame(t, { viewport: { width: 1000, height: 800 }, ...options,
                                   target: portal.url.replace("127.0.0.1", "localhost") });
  const frame = game.page.frames().find((f) => f.url() === site.url);
  return { ...game, frame };
}

test("a stalled skarvel.wasm says so after 15 s, a frame sandboxed to scripts at once", TEST,
     async (t) => {
  const cases = [
    { what: "stalled", open: () => openGame(t, { clock: true, route: ["**/skarvel.*.wasm", () => {}] }),
      says: LOAD_FAILED },
    { what: "sandboxed frame", open: () => inPortal(t, 'sandbox="allow-scripts"', { clock: true }),
      says: /^Skarvel could not load its code \(skarvel\.wasm\)\. .*sandboxed without allow-same-origin/,
      atOnce: true },
  ];
  for (const { what, open, says, atOnce } of cases) {
    const { page, frame } = await open();
    const where = frame || page;
    if (!atOnce) {
      await waitForLine(where, "loading");
      await page.clock.fastForward(14000);
      assert.equal((await waitForLine(where, "loading")).line, "Loading Skarvel…", what);
      await page.clock.fastForward(1500);
    }
    const shown = await waitForLine(where, "failed");
    if (typeof says === "string") assert.equal(shown.line, says, what);
    else assert.match(shown.line, says, what);
  }
});

// The page's picture as the screen shows it, device pixel by device pixel,
// against the canvas: inside the picture each canvas pixel is a k x k square;
// just outside lies the frame, grey, 2 to 4 page pixels wide; the rest of the
// page is black, but for the controls (Fullscreen, the colours toggle).
async function checkScreen(page) {
  const seen = await page.evaluate(() => {
    const box = (id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return { x: r.x, y: r.y, w: r.width, h: r.height };
    };
    const image = window.__skarvel.canvasImage();
    let binary = "";
    for (let i = 0; i < image.data.length; i += 0x8000)
      binary += String.fromCharCode(...image.data.subarray(i, i + 0x8000));
    return { ratio: devicePixelRatio, width: innerWidth, height: innerHeight, canvas: box("screen"),
             controls: [box("fullscreen"), box("colours")], pixels: btoa(binary) };
  });
  const { ratio, canvas, controls } = seen;
  const device = (v) => v * ratio;
  const x0 = device(canvas.x), y0 = device(canvas.y), w = device(canvas.w), h = device(canvas.h);
  const k = w / 800;
  for (const [what, v] of [["left", x0], ["top", y0], ["width", w], ["height", h], ["k", k]])
    assert.ok(Math.abs(v - Math.round(v)) < 0.01, `picture ${what} ${v} is not whole`);
  assert.ok(Math.abs(h - 600 * k) < 0.01, `picture ${w}x${h}`);
  const rgb = Buffer.from(seen.pixels, "base64");
  // Straight from Chromium: playwright's own screenshot would put back the
  // ratio it was opened with.
  const cdp = await page.context().newCDPSession(page);
  const { data } = await cdp.send("Page.captureScreenshot", {
    format: "png", clip: { x: 0, y: 0, width: seen.width, height: seen.height, scale: ratio },
  });
  await cdp.detach();
  const shot = decodePng(Buffer.from(data, "base64"));
  assert.equal(shot.width, Math.round(ratio * seen.width), "screenshot in device pixels");
  const [X0, Y0, K] = [Math.round(x0), Math.round(y0), Math.round(k)];
  const frame = Math.round(3 * ratio);
  assert.ok(frame / ratio >= 2 && frame / ratio <= 4, `frame ${frame} device pixels`);
  // The controls (Fullscreen, the colours toggle) are the page's own.
  const inControl = (x, y) => controls.some((c) => c.w && x >= device(c.x) - 1 && y >= device(c.y) - 1 &&
    x <= device(c.x + c.w) + 1 && y <= device(c.y + c.h) + 1);
  const wrong = [];
  for (let y = 0; y < shot.height && wrong.length < 5; ++y)
    for (let x = 0; x < shot.width && wrong.length < 5; ++x) {
      const px = x - X0, py = y - Y0;
      let want;
      if (inControl(x, y)) continue;
      if (px >= 0 && py >= 0 && px < 800 * K && py < 600 * K) {
        const i = (Math.floor(py / K) * 800 + Math.floor(px / K)) * 4;
        want = (rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2];
      } else if (px >= -frame && py >= -frame && px < 800 * K + frame && py < 600 * K + frame) {
        want = 0x707070;
      } else {
        want = 0x000000;
      }
      if (shot.at(x, y) !== want) wrong.push(`(${x}, ${y}) ${hex(shot.at(x, y))} for ${hex(want)}`);
    }
  assert.deepEqual(wrong, [], `at ratio ${ratio}, k ${k}, picture at (${X0}, ${Y0})`);
  return { ratio, k: K, x: X0, y: Y0 };
}

// checkScreen once the page has taken a change of its size or mode, which
// it hears of some time after the change is made; the last miss fails.
async function checkSettledScreen(page) {
  for (const start = Date.now(); ; await new Promise((resolve) => setTimeout(resolve, 100))) {
    try {
      return await checkScreen(page);
    } catch (error) {
      if (!(error instanceof assert.AssertionError) || Date.now() - start > WAIT_MS) throw error;
    }
  }
}

test("the picture is whole device pixels at any ratio, framed in grey on a black page", TEST,
     async (t) => {
  const cases = [
    { viewport: { width: 880, height: 512 }, ratio: 1.25, k: 1 },
    { viewport: { width: 1280, height: 800 }, ratio: 1.5, k: 2 },
    { viewport: { width: 1700, height: 1300 }, ratio: 1, k: 2 },
    { viewport: { width: 1000, height: 640 }, ratio: 1, k: 1 },
    { viewport: { width: 900, height: 700 }, ratio: 2, k: 2 },
  ];
  for (const { viewport, ratio, k } of cases) {
    const { page } = await atReadyScreen(t, { viewport, device: { deviceScaleFactor: ratio } });
    const seen = await checkScreen(page);
    assert.equal(seen.k, k, `${viewport.width}x${viewport.height} at ${ratio}`);
  }
});

test("a change of pixel ratio while playing refits the picture", TEST, async (t) => {
  const { page, context } = await atReadyScreen(t, { viewport: { width: 1280, height: 800 } });
  // (A screenshot now would keep Chromium from telling the page of the change.)
  const before = await page.evaluate(() =>
    document.getElementById("screen").getBoundingClientRect().width * devicePixelRatio);
  assert.equal(before, 1067);
  // As zooming in, or moving the window to a monitor of another ratio.
  // Chromium's emulation tells the page of a new ratio only along with a new
  // size, hence the narrower page.
  const cdp = await context.newCDPSession(page);
  await cdp.send("Emulation.setDeviceMetricsOverride",
                 { width: 1278, height: 800, deviceScaleFactor: 1.5, mobile: false });
  await page.waitForFunction(() => devicePixelRatio === 1.5 &&
    Math.round(document.getElementById("screen").getBoundingClientRect().width * 1.5) === 1600,
    null, { timeout: WAIT_MS });
  assert.equal((await checkSettledScreen(page)).k, 2);
});

test("the Fullscreen control fills the screen crisply, and is missing without the API", TEST,
     async (t) => {
  const { page } = await atReadyScreen(t, { viewport: { width: 1280, height: 800 },
                                            device: { deviceScaleFactor: 1.5 } });
  const control = page.getByRole("button", { name: "Fullscreen" });
  assert.equal(await control.isVisible(), true);
  await control.click();
  await page.waitForFunction(() => document.fullscreenElement === document.documentElement, null,
                             { timeout: WAIT_MS });
  await checkSettledScreen(page);

  const missing = () => {
    delete Element.prototype.requestFullscreen;
    Object.defineProperty(Document.prototype, "fullscreenEnabled", { get: () => false });
  };
  const without = await atReadyScreen(t, { init: missing });
  assert.equal(await without.page.locator("#fullscreen").isHidden(), true);
});

// Phones and tablets, held either way: viewport in page pixels.
const DEVICES = [
  { what: "phone, landscape", viewport: { width: 844, height: 390 }, ratio: 3, landscape: true },
  { what: "phone, portrait", viewport: { width: 390, height: 844 }, ratio: 3, landscape: false },
  { what: "tablet, landscape", viewport: { width: 1180, height: 820 }, ratio: 2, landscape: true },
  { what: "tablet, portrait", viewport: { width: 820, height: 1180 }, ratio: 2, landscape: false },
];
const touchDevice = ({ viewport, ratio }) => ({
  viewport, device: { hasTouch: true, isMobile: true, deviceScaleFactor: ratio },
});

test("touch buttons sit beside the picture in landscape and below it in portrait", TEST,
     async (t) => {
  const colours = { D: "rgb(255, 0, 0)", F: "rgb(0, 255, 0)", J: "rgb(255, 255, 0)",
                    K: "rgb(0, 128, 255)" };
  for (const device of DEVICES) {
    const { page } = await atReadyScreen(t, touchDevice(device));
    const seen = await page.evaluate(() => {
      const box = (e) => e.getBoundingClientRect();
      return {
        picture: box(document.getElementById("screen")),
        buttons: [...document.querySelectorAll(".thruster")].map((b) => ({
          label: b.textContent, colour: getComputedStyle(b).backgroundColor, ...box(b).toJSON(),
          touchAction: getComputedStyle(b).touchAction,
          userSelect: getComputedStyle(b).userSelect,
        })),
        control: box(document.getElementById("fullscreen")),
        pictureTouchAction: getComputedStyle(document.getElementById("screen")).touchAction,
        view: [innerWidth, innerHeight],
      };
    });
    const { picture: p, buttons } = seen;
    const what = device.what;
    assert.deepEqual(buttons.map((b) => b.label), ["D", "F", "J", "K"], what);
    assert.equal(seen.pictureTouchAction, "none", what);
    for (const b of buttons) {
      assert.equal(b.colour, colours[b.label], `${what}: ${b.label}'s colour`);
      assert.equal(b.touchAction, "none", what);
      assert.equal(b.userSelect, "none", what);
      assert.ok(b.width >= 48 && b.height >= 48, `${what}: ${b.label} is ${b.width}x${b.height}`);
      assert.ok(b.x >= 0 && b.y >= 0 && b.right <= seen.view[0] && b.bottom <= seen.view[1],
                `${what}: ${b.label} on the screen`);
      const apart = (q) => b.right <= q.left || b.left >= q.right || b.bottom <= q.top || b.top >= q.bottom;
      assert.ok(apart(p), `${what}: ${b.label} covers the picture`);
      assert.ok(apart(seen.control), `${what}: ${b.label} meets the Fullscreen control`);
    }
    const [d, f, j, k] = buttons;
    if (device.landscape) {
      assert.ok(d.right <= p.left && f.right <= p.left, `${what}: D and F left of the picture`);
      assert.ok(j.left >= p.right && k.left >= p.right, `${what}: J and K right of it`);
    } else {
      assert.ok(buttons.every((b) => b.top >= p.bottom), `${what}: the buttons below the picture`);
      assert.ok(d.right <= f.left && f.right <= j.left && j.right <= k.left, `${what}: in order`);
    }
  }
});

test("a screen that says nothing of touch gets the buttons at its first touch", TEST, async (t) => {
  const { page, context } = await atReadyScreen(t, { viewport: { width: 1280, height: 800 } });
  assert.equal(await page.evaluate(() => navigator.maxTouchPoints), 0);
  assert.equal(await page.locator(".thruster").first().isHidden(), true);
  const cdp = await context.newCDPSession(page);
  await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
  const touch = await touchscreen(page);
  await touch.tap(640, 400);
  await page.locator(".thruster").first().waitFor({ state: "visible", timeout: WAIT_MS });
  await touch.down(1, 68);
  await waitFor(page, "flightTime");
});

test("a touch of a button starts a flight, on phones and tablets either way up", TEST,
     async (t) => {
  for (const device of DEVICES) {
    const { page } = await atReadyScreen(t, touchDevice(device));
    const touch = await touchscreen(page);
    await touch.down(1, 75);
    await waitFor(page, "flightTime");
    await touch.up(1);
    assert.equal(await page.locator("#focus").isHidden(), true, device.what);
  }
});

// Waits until the fresh flames about the craft show thrust from exactly the
// sides named (below: F, above: K, left: J, right: D).
const firing = (page, sides, what) =>
  page.evaluate(([sides, what]) => {
    const s = window.__skarvel;
    return s.until((image) => {
      const f = s.flames(image);
      return ["below", "above", "left", "right"].every((side) =>
        sides.includes(side) ? f[side] >= 5 : f[side] === 0);
    }, 30000, what);
  }, [sides, what]);

test("every finger counts, a finger slides from button to button, and a cancel lets go", TEST,
     async (t) => {
  const { page } = await atReadyScreen(t, touchDevice(DEVICES[0]));
  const touch = await touchscreen(page);
  await touch.down(1, 70);
  await firing(page, ["below"], "F");
  // A second finger on F, and the first lifted: F fires on, frame after
  // frame (a flame ages a life a frame, so a release shows within a few).
  await touch.down(2, 70);
  await touch.up(1);
  const lives = await freshest(page, 15);
  assert.ok(lives.every((life) => life >= 120), `F held by the second finger: ${lives}`);
  await touch.down(3, 75);
  await firing(page, ["below", "above"], "F and K");
  await touch.slide(3, 74);
  await firing(page, ["below", "left"], "F and J, K let go");
  await touch.cancel();
  await firing(page, [], "nothing after the cancel");
});

// Gives the page the focus, and waits until it has it.
async function focusPage(page) {
  await page.bringToFront();
  await page.waitForFunction(() => document.hasFocus(), null, { timeout: WAIT_MS });
}

// Resolves once the game has woken since: it reads the scripted pad
// (scriptedPad, announced here with nothing pressed) at every wake. A test
// that changes the focus waits for it, so that the game has taken the
// change before the next press.
const gameWoken = (page) => page.evaluate((ms) => new Promise((resolve, reject) => {
  window.__announcePad();
  const from = window.__scriptedPadReads, start = performance.now();
  const look = () => {
    if (window.__scriptedPadReads > from) return resolve();
    if (performance.now() - start > ms) return reject(new Error(`the game did not wake within ${ms} ms`));
    setTimeout(look, 10);
  };
  look();
}), WAIT_MS);

// Headless Chromium never hides a page: the page is told it is hidden, or shown.
const seemHidden = (page, hidden) => page.evaluate((hidden) => {
  Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
  Object.defineProperty(document, "visibilityState", { configurable: true,
                                                      get: () => hidden ? "hidden" : "visible" });
  document.dispatchEvent(new Event("visibilitychange"));
}, hidden);

test("a blur or a hidden page lets go of every touch button; a new finger presses afresh", TEST,
     async (t) => {
  const cases = [
    { what: "blur",
      lose: async (page, other) => {
        await other.bringToFront();
        await page.waitForFunction(() => !document.hasFocus(), null, { timeout: WAIT_MS });
      },
      back: (page) => focusPage(page) },
    { what: "hidden", lose: (page) => seemHidden(page, true), back: (page) => seemHidden(page, false) },
  ];
  for (const { what, lose, back } of cases) {
    const { page, context } = await atReadyScreen(t, { ...touchDevice(DEVICES[1]), realFocus: true,
                                                       init: scriptedPad });
    const other = await context.newPage();
    await focusPage(page);
    const touch = await touchscreen(page);
    await touch.down(1, 70);
    await touch.down(2, 75);
    await firing(page, ["below", "above"], what);
    await lose(page, other);
    await firing(page, [], `${what}: nothing after`);
    // The fingers still down count no more; a new one on F is a new press.
    await back(page);
    await gameWoken(page);
    await touch.down(3, 70);
    await firing(page, ["below"], `${what}: a new finger on F`);
  }
});

// The first move announces the pad, as a browser does at a pad's first press.
const setPad = (page, { button, axes = [0, 0] }) =>
  page.evaluate(([button, axes]) => {
    window.__announcePad();
    for (const [i, b] of window.__pad.buttons.entries())
      b.pressed = b.touched = i === button, b.value = i === button ? 1 : 0;
    window.__pad.axes.splice(0, 2, ...axes);
  }, [button, axes]);

test("a pad button held through a change of focus fires nothing until pressed again", TEST,
     async (t) => {
  const { page, context } = await atReadyScreen(t, { init: scriptedPad });
  const other = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Emulation.setFocusEmulationEnabled", { enabled: false });
  await focusPage(page);
  await gameWoken(page);
  await setPad(page, { button: 12 });
  await firing(page, ["below"], "d-pad up");
  await other.bringToFront();
  await page.waitForFunction(() => !document.hasFocus(), null, { timeout: WAIT_MS });
  await page.bringToFront();
  await page.waitForFunction(() => document.hasFocus(), null, { timeout: WAIT_MS });
  // Held all along: a flame ages a life a frame, so none is fresh once the
  // press has been dropped.
  const lives = await freshest(page, 20);
  assert.ok(lives.slice(10).every((life) => life < 120), `held through the focus change: ${lives}`);
  // Let go long enough for the game to look at the pad: a wake.
  await setPad(page, {});
  await gameWoken(page);
  await setPad(page, { button: 12 });
  await firing(page, ["below"], "pressed again");
});

test("a pad pressed as the page gets the focus back fires at once", TEST, async (t) => {
  const { page, context } = await atReadyScreen(t, { init: scriptedPad });
  const other = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Emulation.setFocusEmulationEnabled", { enabled: false });
  await focusPage(page);
  await other.bringToFront();
  await page.waitForFunction(() => !document.hasFocus(), null, { timeout: WAIT_MS });
  // Pressed in the focus event's own task, so the game hears the focus
  // change and the press at the same wake.
  await page.evaluate(() => window.addEventListener("focus", () => {
    window.__announcePad();
    const up = window.__pad.buttons[12];
    up.pressed = up.touched = true, up.value = 1;
  }, { once: true }));
  await page.bringToFront();
  await firing(page, ["below"], "d-pad up pressed with the focus");
});

test("in another origin's frame the game asks for a click or a tap, then plays, and the parent stays put",
     TEST, async (t) => {
  const cases = [
    { what: "touch", device: { hasTouch: true, isMobile: true }, asks: "Tap to play",
      give: async (page) => {
        const box = await page.locator("iframe").boundingBox();
        const touch = await touchscreen(page);
        await touch.tap(box.x + 450, box.y + 200);
      } },
  ];
  for (const { what, device, asks, give } of cases) {
    const { page, frame } = await inPortal(t, "", { realFocus: true, device });
    await playInPortal(page, frame, asks, give, what);
  }
});

async function playInPortal(page, frame, asks, give, what) {
  await waitFor(frame, "prompt");
  await page.evaluate(() => {
    window.__keys = 0;
    window.addEventListener("keydown", () => ++window.__keys);
  });
  await page.click("#elsewhere");
  await frame.waitForFunction(() => !document.hasFocus(), null, { timeout: WAIT_MS });
  const asking = frame.locator("#focus");
  await asking.waitFor({ state: "visible", timeout: WAIT_MS });
  assert.equal(await asking.textContent(), asks, what);

  await give(page);
  await frame.waitForFunction(() => document.hasFocus(), null, { timeout: WAIT_MS });
  await asking.waitFor({ state: "hidden", timeout: WAIT_MS });
  for (const key of ["d", "f", "j", "k"]) await page.keyboard.down(key);
  await waitFor(frame, "flightTime");
  for (const key of ["d", "f", "j", "k"]) await page.keyboard.up(key);
  assert.deepEqual(await page.evaluate(() => [window.__keys, window.scrollY]), [0, 0], what);
}

test("the page takes the focus when it loads", TEST, async (t) => {
  const { frame } = await inPortal(t, "", { realFocus: true });
  await waitFor(frame, "prompt");
  assert.equal(await frame.evaluate(() => document.hasFocus()), true);
  assert.equal(await frame.locator("#focus").isHidden(), true);
});
