// The browser build as a player meets it: build-web/ served on 127.0.0.1,
// the page in headless Chromium, real key events, the canvas read back.
// Every wait is on what the page shows, with a generous timeout.
//   SKARVEL_WEB_DIR=build-web SKARVEL_READY_FRAME=build/tests/web/web_ready_frame \
//     node --test tests/web/page.test.mjs
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { serveFolder } from "../../tools/serve_web.mjs";
import { frameProbe, launchBrowser, waitFor } from "./browser.mjs";

const WEB_DIR = process.env.SKARVEL_WEB_DIR || "build-web";
const READY_FRAME = process.env.SKARVEL_READY_FRAME || "build/tests/web/web_ready_frame";
const WAIT_MS = 30000;
const FLIGHT_MS = 90000;  // a whole flight, left alone, on a loaded machine
const TEST = { timeout: 4 * FLIGHT_MS };

let browser;
let server;
let url;

before(async () => {
  ({ server, url } = await serveFolder(WEB_DIR));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
});

// A fresh page of the game in a context of its own; console errors and
// uncaught exceptions are collected in errors.
async function openGame(t, { viewport = { width: 800, height: 600 }, init, route } = {}) {
  const context = await browser.newContext({ viewport });
  t.after(() => context.close());
  const page = await context.newPage();
  const errors = [];
  page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
  page.on("pageerror", (e) => errors.push(e.message));
  await page.addInitScript(frameProbe);
  if (init) await page.addInitScript(init);
  if (route) await page.route(...route);
  await page.goto(url);
  return { page, context, errors };
}

async function atReadyScreen(t, options) {
  const game = await openGame(t, options);
  await waitFor(game.page, "prompt");
  return game;
}

const pixel = (page, x, y) =>
  page.evaluate(([x, y]) => window.__skarvel.at(window.__skarvel.canvasImage(), x, y), [x, y]);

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

test("the ready screen equals the headless host's picture pixel for pixel", TEST, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "skarvel-web-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const file = path.join(dir, "ready.ppm");
  execFileSync(READY_FRAME, [file]);
  const ppm = fs.readFileSync(file);
  const header = "P6\n800 600\n255\n";
  assert.equal(ppm.subarray(0, header.length).toString(), header);
  const reference = ppm.subarray(header.length).toString("base64");

  const { page } = await atReadyScreen(t);
  const diff = await page.evaluate((reference) => {
    const rgb = Uint8Array.from(atob(reference), (c) => c.charCodeAt(0));
    const image = window.__skarvel.canvasImage();
    let differing = 0, first = null;
    for (let i = 0; i < 800 * 600; ++i) {
      const d = image.data;
      const same = d[4 * i] === rgb[3 * i] && d[4 * i + 1] === rgb[3 * i + 1] &&
                   d[4 * i + 2] === rgb[3 * i + 2];
      if (same) continue;
      if (!differing++) first = { x: i % 800, y: Math.floor(i / 800) };
    }
    return { differing, first };
  }, reference);
  assert.deepEqual(diff, { differing: 0, first: null });
});

test("the canvas is scaled by whole numbers, centred, and the page never scrolls", TEST, async (t) => {
  const cases = [
    { viewport: { width: 800, height: 600 }, scale: 1 },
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

test("holding F makes flames below the craft", TEST, async (t) => {
  const { page } = await atReadyScreen(t);
  await page.keyboard.down("f");
  const seen = await page.evaluate(() => {
    const s = window.__skarvel;
    return s.until((image) => {
      const f = s.flames(image);
      return f.below >= 10 && f.freshest >= 120 ? f : null;
    }, 30000, "flames below the craft");
  });
  assert.equal(seen.above, 0, "no flames above the craft");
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

test("Escape ends the game: the loop stops, the last frame stays, a line says so", TEST,
     async (t) => {
  const { page, errors } = await atReadyScreen(t);
  await page.keyboard.press("k");
  await waitFor(page, "flightTime");
  // Escape counts while held, at a frame's start.
  await page.keyboard.down("Escape");
  await page.waitForFunction(() => !document.getElementById("status").hidden, null,
                             { timeout: WAIT_MS });
  const ended = await page.evaluate(async () => {
    const frames = window.__frames;
    // Long enough for a running game to present a few frames.
    for (let i = 0; i < 20; ++i) await new Promise((r) => requestAnimationFrame(r));
    await new Promise((r) => setTimeout(r, 0));
    return {
      line: document.getElementById("status").textContent,
      framesSince: window.__frames - frames,
      flightTimeShown: window.__skarvel.checks.flightTime(window.__skarvel.canvasImage()),
      canvasShown: !document.getElementById("screen").hidden,
    };
  });
  await page.keyboard.up("Escape");
  assert.deepEqual(ended, {
    line: "The game has ended. Reload the page to play again.",
    framesSince: 0,
    flightTimeShown: true,
    canvasShown: true,
  });
  assert.deepEqual(errors, []);
});

test("a failed load shows one line of error text in place of the canvas", TEST, async (t) => {
  const cases = [
    { what: "no WebAssembly", init: () => delete window.WebAssembly, says: /no WebAssembly/ },
    { what: "skarvel.wasm missing", route: ["**/skarvel.wasm", (r) => r.fulfill({ status: 404 })],
      says: /skarvel\.wasm/ },
    { what: "skarvel.js missing", route: ["**/skarvel.js", (r) => r.fulfill({ status: 404 })],
      says: /skarvel\.js/ },
  ];
  for (const { what, init, route, says } of cases) {
    const { page } = await openGame(t, { init, route });
    await page.waitForFunction(() => !document.getElementById("status").hidden, null,
                               { timeout: WAIT_MS });
    const shown = await page.evaluate(() => ({
      line: document.getElementById("status").textContent,
      canvasHidden: document.getElementById("screen").hidden,
    }));
    assert.match(shown.line, says, what);
    assert.doesNotMatch(shown.line, /\n/, what);
    assert.equal(shown.canvasHidden, true, what);
  }
});
