// The page's behaviour, written once and run in each engine (one test file
// per engine: chromium.test.mjs, firefox.test.mjs, webkit.test.mjs, which
// node --test runs side by side). The build as a player meets it: served on
// 127.0.0.1, real key and mouse input, the canvas read back. Every wait is on
// what the page shows, with a generous timeout.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { DriverHang, engineVersion, launch, serveSites } from "./driver.mjs";

const WEB_DIR = process.env.SKARVEL_WEB_DIR || "build-web";
const READY_FRAME = process.env.SKARVEL_READY_FRAME || "build/tests/web/web_ready_frame";
const WAIT_MS = 30000;
const LOAD_LIMIT_MS = 15000;  // the page's own limit on a download
const TEST = { timeout: Number(process.env.SKARVEL_TEST_MS || 10 * 60000) };
const LOAD_FAILED = "Skarvel could not load its code (skarvel.wasm). Reload the page to try again.";

// In the page: waits until the probe's named check holds.
function until(name, ms) {
  return window.__skarvel.until(window.__skarvel.checks[name], ms, name).then(() => true);
}
const waitFor = (page, check, ms = WAIT_MS) => page.evaluate(until, check, ms);

// In the page: resolves once test(arg) holds, looking every 20 ms.
function poll(test, arg, ms, what) {
  return new Promise((resolve, reject) => {
    const start = Date.now();
    const look = () => {
      const answer = test(arg);
      if (answer) return resolve(answer);
      if (Date.now() - start > ms) return reject(new Error(`${what}: not within ${ms} ms`));
      setTimeout(look, 20);
    };
    look();
  });
}
// poll() with test in it, as the source of one function.
const polling = (test) => `(arg, ms, what) => (${poll})(${test}, arg, ms, what)`;
const waitUntil = (page, test, arg, what, ms = WAIT_MS) =>
  page.evaluate(polling(test), arg ?? null, ms, what);

// The page's line once it is of this kind (loading, failed, ended).
function lineOf(kind) {
  const status = document.getElementById("status");
  return status && !status.hidden && status.className === kind &&
    { line: document.getElementById("message").textContent,
      canvasHidden: document.getElementById("screen").hidden };
}

// Waits until the fresh flames about the craft show thrust from exactly the
// sides named (below: F, above: K, left: J, right: D).
function firing(sides, what) {
  const s = window.__skarvel;
  return s.until((image) => {
    const f = s.flames(image);
    return ["below", "above", "left", "right"].every((side) =>
      sides.includes(side) ? f[side] >= 5 : f[side] === 0);
  }, 30000, what).then(() => true);
}

// What the probe recorded, and what the engine saw besides.
async function problems(page) {
  const { errors, violations } = await page.evaluate(() =>
    ({ errors: window.__errors, violations: window.__violations }));
  return { errors: [...errors, ...page.engineErrors()], violations };
}

// In the page: the freshest flame's life in each of the next n frames.
function freshest(n) {
  return window.__skarvel.frames(n, (image) => window.__skarvel.flames(image).freshest, 60000);
}

// The page reads pads only once the browser has said one is there.
function setPad(button, axes) {
  window.__announcePad();
  for (const [i, b] of window.__pad.buttons.entries())
    b.pressed = b.touched = i === button, b.value = i === button ? 1 : 0;
  window.__pad.axes.splice(0, 2, ...axes);
  return true;
}

// In the page: once the worker is in charge and holds the build's cache.
// Asked again and again by waitUntil, it answers from what it last learnt.
function kept(name) {
  const seen = (window.__kept ||= { done: false, asking: false });
  if (!seen.asking && !seen.done) {
    seen.asking = true;
    Promise.all([navigator.serviceWorker.getRegistration(), caches.keys()]).then(([r, names]) => {
      seen.done = !!(r && r.active && r.active.state === "activated" && !r.installing && names.includes(name));
      seen.asking = false;
    }, () => { seen.asking = false; });
  }
  return seen.done;
}

// In the page, without the probe: the prompt's white, or the flight time's
// grey between the legend's discs, on the game's canvas.
function shows(what) {
  const [box, colour, least] = { prompt: [[200, 235, 600, 265], 0xffffff, 1200],
                                 flightTime: [[320, 548, 480, 572], 0x808080, 100] }[what];
  const image = document.getElementById("screen").getContext("2d").getImageData(0, 0, 800, 600);
  let n = 0;
  for (let y = box[1]; y < box[3]; ++y)
    for (let x = box[0]; x < box[2]; ++x) {
      const i = (y * 800 + x) * 4, d = image.data;
      n += ((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]) === colour;
    }
  return n > least;
}

function boxOf(selector) {
  const r = document.querySelector(selector).getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height };
}

export function engineSuite(engine) {
  let browser;
  let sites;

  before(async () => {
    sites = await serveSites(WEB_DIR);
    browser = await launch(engine);
    console.log(`# ${engine}: ${engineVersion(engine)}`);
  });

  after(async () => {
    if (browser?.restarts) console.log(`# ${engine}: ${browser.restarts} session(s) restarted`);
    await browser?.close();
    sites?.close();
  });

  // A test in this engine. A WebKit session that stops answering, or that
  // WebKitWebDriver ends for a crash or hang of the page, is ended and the
  // test run once more in a new one; a second such end fails it.
  const check = (name, body, { skip } = {}) => test(`${engine}: ${name}`, { ...TEST, skip }, async (t) => {
    const pages = [];
    const open = async (options = {}) => {
      const page = await browser.open({ url: sites.game, ...options });
      pages.push(page);
      return page;
    };
    const closeAll = async () => {
      for (const page of pages.splice(0)) await page.close().catch(() => {});
    };
    try {
      await body(open, t);
    } catch (error) {
      const lost = engine === "webkit" && (error instanceof DriverHang || await browser.sessionLost());
      if (!lost) throw error;
      const note = `the session stopped answering or was ended (${error.name}: ${error.message}): ` +
                   "restarted, test run again";
      t.diagnostic(note);
      console.log(`# ${engine}: ${name}: ${note}`);
      await browser.restart();
      pages.length = 0;
      await body(open, t);
    } finally {
      await closeAll();
    }
  });

  check("the page loads into the ready screen with no error and no policy violation", async (open) => {
    const page = await open();
    await waitFor(page, "prompt");
    assert.equal(await page.evaluate(() => document.title), "Skarvel");
    assert.deepEqual(await problems(page), { errors: [], violations: [] });
  });

  check("the ready screen equals the headless host's picture pixel for pixel", async (open) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "skarvel-web-"));
    try {
      const file = path.join(dir, "ready.ppm");
      execFileSync(READY_FRAME, [file]);
      const ppm = fs.readFileSync(file);
      const header = "P6\n800 600\n255\n";
      assert.equal(ppm.subarray(0, header.length).toString(), header);
      const reference = ppm.subarray(header.length).toString("base64");
      const page = await open();
      await waitFor(page, "prompt");
      const diff = await page.evaluate((reference) => {
        const rgb = Uint8Array.from(atob(reference), (c) => c.charCodeAt(0));
        const d = window.__skarvel.canvasImage().data;
        let differing = 0, first = null;
        for (let i = 0; i < 800 * 600; ++i) {
          if (d[4 * i] === rgb[3 * i] && d[4 * i + 1] === rgb[3 * i + 1] && d[4 * i + 2] === rgb[3 * i + 2])
            continue;
          if (!differing++) first = { x: i % 800, y: Math.floor(i / 800) };
        }
        return { differing, first };
      }, reference);
      assert.deepEqual(diff, { differing: 0, first: null });
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  // The worker keeps the whole build: with its server gone, a second visit
  // plays from it. An engine whose automated session has no workers says so.
  check("the worker keeps the build: with the server gone, the next visit plays", async (open, t) => {
    const site = await sites.own();
    const page = await open({ url: site.url });
    await waitFor(page, "prompt");
    if (!(await page.evaluate(() => !!navigator.serviceWorker))) return t.skip("no service workers in this session");
    const digest = await page.evaluate(() => [...document.scripts].map((s) => /\/page\.([0-9a-f]{16})\.js$/.exec(s.src))
      .find(Boolean)[1]);
    await waitUntil(page, kept, `skarvel-build-${digest}`, "the build kept", 2 * WAIT_MS);
    site.stop();
    // The probe is no file of the build, and stays behind: the canvas is read here.
    await page.goto(site.url);
    await waitUntil(page, shows, "prompt", "the ready screen, offline");
    await page.press("d");
    await waitUntil(page, shows, "flightTime", "a flight, offline");
    assert.equal(await page.evaluate(() => !!navigator.serviceWorker.controller), true, "not the worker's page");
    // One refused load is the probe's, which the engine may log.
    const errors = page.engineErrors();
    assert.ok(errors.length <= 1 && errors.every((e) => /ERR_CONNECTION_REFUSED/.test(e)), errors.join("\n"));
  });

  check("a tap of D starts a flight, and F held shows flames below the craft", async (open) => {
    const page = await open();
    await waitFor(page, "prompt");
    await page.press("d");
    await waitFor(page, "flightTime");
    await page.keyDown("f");
    await page.evaluate(firing, ["below"], "F's flames");
    await page.keyUp("f");
    await page.evaluate(firing, [], "F let go");
    assert.deepEqual(await problems(page), { errors: [], violations: [] });
  });

  check("Escape ends the game and says so; Play again starts a fresh run", async (open) => {
    const page = await open();
    await waitFor(page, "prompt");
    await page.press("k");
    await waitFor(page, "flightTime");
    // Escape counts while held, at a frame's start.
    await page.keyDown("Escape");
    const ended = await waitUntil(page, lineOf, "ended", "the ended line");
    await page.keyUp("Escape");
    assert.deepEqual(ended, { line: "The game has ended.", canvasHidden: false });
    const after = await page.evaluate(async () => {
      const before = window.__frames;
      // Long enough for a running game to present a few frames.
      for (let i = 0; i < 20; ++i) await new Promise((r) => requestAnimationFrame(r));
      const s = window.__skarvel;
      return { framesSince: window.__frames - before,
               lastFrameStays: s.checks.flightTime(s.canvasImage()) };
    });
    assert.deepEqual(after, { framesSince: 0, lastFrameStays: true });
    // The legend's discs and the flight time start at row 540.
    const line = await page.evaluate(boxOf, "#status");
    assert.ok(line.y + line.height <= 540, `the line reaches row ${line.y + line.height}`);
    const again = await page.evaluate(boxOf, "#again");
    await page.click(again.x + again.width / 2, again.y + again.height / 2);
    // The page reloads: a look while it does may find no page to look at.
    const fresh = () => window.__frames > 0 && document.getElementById("status").hidden;
    for (const start = Date.now(); !(await page.evaluate(fresh).catch(() => false)); ) {
      if (Date.now() - start > WAIT_MS) throw new Error(`a fresh run: not within ${WAIT_MS} ms`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    await waitFor(page, "prompt");
    await page.press("d");
    await waitFor(page, "flightTime");
  });

  check("a load that fails shows one line in place of the canvas", async (open) => {
    const cases = [
      { what: "skarvel.wasm missing", url: sites.missingWasm },
      { what: "skarvel.wasm cut to 8 bytes", url: sites.cutWasm },
    ];
    for (const { what, url } of cases) {
      const page = await open({ url });
      const shown = await waitUntil(page, lineOf, "failed", what);
      assert.deepEqual(shown, { line: LOAD_FAILED, canvasHidden: true }, what);
      await page.close();
    }
  });

  check("a skarvel.wasm that never comes shows the loading line, then fails after 15 s", async (open) => {
    const start = Date.now();
    const page = await open({ url: sites.stalledWasm });
    assert.deepEqual(await waitUntil(page, lineOf, "loading", "the loading line"),
                     { line: "Loading Skarvel…", canvasHidden: false });
    const shown = await waitUntil(page, lineOf, "failed", "the failure", LOAD_LIMIT_MS + WAIT_MS);
    assert.deepEqual(shown, { line: LOAD_FAILED, canvasHidden: true });
    assert.ok(Date.now() - start >= LOAD_LIMIT_MS - 1000, "failed before the limit");
  });

  check("in another origin's frame the game asks for a click, then plays; the parent hears no key",
        async (open, t) => {
    const page = await open({ url: sites.portal, width: 1000, height: 800 });
    // Resolves with the frame's state once test(state) holds.
    const frameShows = (test, what) => page.evaluate(`async (ms, what) => {
      for (const start = Date.now(); ; await new Promise((r) => setTimeout(r, 50))) {
        const state = await window.frameState();
        if ((${test})(state)) return state;
        if (Date.now() - start > ms) throw new Error(what + ": not within " + ms + " ms");
      }
    }`, WAIT_MS, what);
    // The frame takes the focus as it loads, where the engine lets it (WebKit
    // gives none to another origin's frame unasked); else it asks for it.
    const loaded = await frameShows((s) => s.prompt && (s.focus || s.focusLine),
                                    "the ready screen, with the focus or asking for it");
    assert.equal(loaded.focusLine, loaded.focus ? null : "Click to play");
    if (engine !== "webkit") assert.equal(loaded.focus, true, "the focus at load");
    await page.click(100, 20);  // the parent's button
    const asking = await frameShows((s) => !s.focus && s.focusLine, "a line asking for the focus");
    assert.equal(asking.focusLine, "Click to play");
    await page.click(450, 40 + 200);
    await frameShows((s) => s.focus && !s.focusLine, "the focus after a click");
    for (const key of ["d", "f", "j", "k"]) await page.keyDown(key);
    const playing = await frameShows((s) => s.flightTime, "a flight");
    for (const key of ["d", "f", "j", "k"]) await page.keyUp(key);
    assert.deepEqual(await page.evaluate(() => [window.__keys, window.scrollY]), [0, 0]);
    const { errors, violations, fullscreenShown } = playing;
    assert.deepEqual({ errors, violations, fullscreenShown },
                     { errors: [], violations: [], fullscreenShown: false });
    // Not allowed fullscreen, the frame asks the policy, not the API, whose
    // read a strict engine reports as a policy failure. An engine with no
    // policy to ask has only the API.
    if (playing.policy) assert.equal(playing.fullscreenReads, 0, "reads of document.fullscreenEnabled");
    else t.diagnostic(`${engine} has no permissions policy to ask: the page reads the Fullscreen API`);
  });

  // GTK takes a whole-number scale only: WebKit runs 1 and 2.
  const ratios = engine === "webkit" ? [1, 2] : [1, 1.5, 2];
  // A whole multiple shows the canvas itself, pixelated; any other size fills
  // the area with the view, enlarged by whole pixels and shrunk the last bit.
  check(`the picture fills the area on whole device pixels at ratios ${ratios.join(", ")}`, async (open) => {
    const cases = [
      { ratio: 1, width: 1700, height: 1300, shown: [1600, 1200], exact: true },
      { ratio: 1.5, width: 1280, height: 800, shown: [1600, 1200], exact: true },
      { ratio: 2, width: 880, height: 640, shown: [1600, 1200], exact: true },
      { ratio: 1, width: 1000, height: 640, shown: [800, 600], exact: true },
      { ratio: 1, width: 1920, height: 1080, shown: [1440, 1080], exact: false },
    ].filter(({ ratio }) => ratios.includes(ratio));
    for (const { ratio, width, height, shown, exact } of cases) {
      const page = await open({ ratio, width, height });
      await waitFor(page, "prompt");
      const seen = await page.evaluate((id) => {
        const element = document.getElementById(id);
        const r = element.getBoundingClientRect();
        const e = document.scrollingElement;
        return { ratio: devicePixelRatio, view: [innerWidth, innerHeight],
                 box: [r.x, r.y, r.width, r.height].map((v) => v * devicePixelRatio),
                 scrolls: e.scrollHeight > e.clientHeight || e.scrollWidth > e.clientWidth,
                 rendering: getComputedStyle(element).imageRendering,
                 visible: getComputedStyle(element).visibility === "visible" &&
                          getComputedStyle(element).display !== "none" };
      }, exact ? "screen" : "view");
      const what = `${width}x${height} at ${ratio}`;
      assert.equal(seen.ratio, ratio, what);
      assert.deepEqual(seen.view, [width, height], what);
      assert.ok(seen.visible, `${what}: the ${exact ? "canvas" : "view"} shows`);
      const [x, y, w, h] = seen.box;
      assert.ok([x, y, w, h].every((v) => Math.abs(v - Math.round(v)) < 0.01), `${what}: ${seen.box}`);
      assert.deepEqual([Math.round(w), Math.round(h)], shown, what);
      // Centred to the device pixel, left over split evenly.
      assert.ok(Math.abs(x - (width * ratio - w) / 2) <= 1, `${what}: left at ${x}`);
      assert.equal(seen.scrolls, false, what);
      if (exact) assert.match(seen.rendering, /pixelated|crisp-edges/, what);
      await page.close();
    }
  });

  check("a gamepad's buttons and stick fire the thrusters", async (open) => {
    const page = await open({ url: `${sites.game}?pad` });
    await waitFor(page, "prompt");
    // By the way each pushes the craft: D left (flames right), F up (flames
    // below), J right (flames left), K down (flames above).
    const cases = [
      { what: "west (X)", button: 2, sides: ["right"] },
      { what: "d-pad up", button: 12, sides: ["below"] },
      { what: "stick right", axes: [0.8, 0], sides: ["left"] },
      { what: "south (A)", button: 0, sides: ["above"] },
      { what: "d-pad left", button: 14, sides: ["right"] },
      { what: "north (Y)", button: 3, sides: ["below"] },
      { what: "east (B)", button: 1, sides: ["left"] },
      { what: "stick up", axes: [0, -0.6], sides: ["below"] },
    ];
    for (const [i, { what, button = -1, axes = [0, 0], sides }] of cases.entries()) {
      await page.evaluate(setPad, button, axes);
      if (i === 0) await waitFor(page, "flightTime");
      await page.evaluate(firing, sides, what);
      await page.evaluate(setPad, -1, [0, 0]);
      await page.evaluate(firing, [], `${what} let go`);
    }
    // Short of half the stick's travel: nothing.
    await page.evaluate(setPad, -1, [0.4, -0.4]);
    const lives = await page.evaluate(freshest, 15);
    assert.ok(lives.slice(10).every((life) => life < 120), `stick at 0.4: ${lives}`);
  });

  // WebKitWebDriver turns touch actions into mouse events: touch is left to
  // the engines that can send it.
  check("fingers on the touch buttons: a touch starts a flight; F held by a second finger fires on",
        async (open) => {
    const page = await open({ width: 844, height: 390, ratio: 2, touch: true });
    await waitFor(page, "prompt");
    const centre = (key) => page.evaluate((key) => {
      const r = document.querySelector(`.thruster[data-key="${key}"]`).getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2, shown: r.width > 0 };
    }, key);
    const k = await centre(75);
    assert.ok(k.shown, "the buttons show from the first paint");
    const onK = await page.touch.down(k.x, k.y);
    await waitFor(page, "flightTime");
    await onK.up();
    const f = await centre(70);
    const first = await page.touch.down(f.x, f.y);
    await page.evaluate(firing, ["below"], "F");
    const second = await page.touch.down(f.x, f.y);
    await first.up();
    // Long enough for a release to show: a flame ages a life a frame.
    const lives = await page.evaluate(freshest, 15);
    assert.ok(lives.every((life) => life >= 120), `F held by the second finger: ${lives}`);
    await second.up();
    await page.evaluate(firing, [], "both fingers up");
  }, { skip: engine === "webkit" && "WebKitWebDriver sends touch as mouse events" });
}
