// The page on a phone or tablet held one way, then the other, in the middle
// of a flight (Chromium's device emulation with touch: a new viewport of the
// other shape, with the screen's orientation, is a turn of the device), and
// the Fullscreen control under a finger.
//   SKARVEL_WEB_DIR=build-web node --test tests/web/turn.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";

import { frameProbe, servedBrowser, touchscreen, waitFor } from "./browser.mjs";

const WEB_DIR = process.env.SKARVEL_WEB_DIR || "build-web";
const WAIT_MS = 30000;
const TEST = { timeout: 360000 };

const site = servedBrowser(WEB_DIR);

// Landscape sizes in page pixels; each is turned to portrait and back.
const DEVICES = [
  { what: "phone", width: 844, height: 390, ratio: 3 },
  { what: "small phone", width: 640, height: 360, ratio: 3 },
  { what: "tablet", width: 1180, height: 820, ratio: 2 },
];

async function onDevice(t, { width, height, ratio }) {
  const context = await site.browser.newContext({
    viewport: { width, height }, hasTouch: true, isMobile: true, deviceScaleFactor: ratio,
  });
  t.after(() => context.close());
  const page = await context.newPage();
  const errors = [];
  page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
  page.on("pageerror", (e) => errors.push(e.message));
  await page.addInitScript(frameProbe);
  await page.goto(site.url);
  await waitFor(page, "prompt");
  return { page, errors, touch: await touchscreen(page) };
}

// What the page looks like now: the window and the visual viewport, the
// document's scroll size, and the boxes of the picture shown and the buttons.
const figures = (page) => page.evaluate(() => {
  const box = (e) => {
    const b = e.getBoundingClientRect();
    return { x: b.x, y: b.y, w: b.width, h: b.height, right: b.right, bottom: b.bottom };
  };
  const sharp = document.getElementById("stage").classList.contains("sharp");
  const root = document.scrollingElement;
  return {
    inner: [innerWidth, innerHeight], scale: visualViewport.scale,
    visual: [visualViewport.width, visualViewport.height], scroll: [root.scrollWidth, root.scrollHeight],
    picture: box(document.getElementById(sharp ? "view" : "screen")),
    buttons: [...document.querySelectorAll(".thruster")].map((b) => ({ label: b.textContent, ...box(b) })),
  };
});

const round = (b) => [b.x, b.y, b.w, b.h].map((v) => Math.round(v * 10) / 10).join(",");
const summary = (f) => `inner ${f.inner.join("x")}, scale ${f.scale}, scroll ${f.scroll.join("x")}, ` +
  `picture ${round(f.picture)}, buttons ${f.buttons.map(round).join(" ")}`;

// Turns the device to width x height, and gives the page two frames once it
// has seen its new size.
async function turn(page, width, height) {
  await page.setViewportSize({ width, height });
  await page.waitForFunction(([w, h]) => innerWidth === w && innerHeight === h, [width, height],
                             { timeout: WAIT_MS, polling: "raf" })
    .catch(async () => assert.fail(`turned to ${width}x${height}: ${summary(await figures(page))}`));
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

// Exactly the screen: no zoom, nothing past its edges, the picture and the
// four buttons on it, laid out for its shape, none over another.
function assertFits(f, width, height, what) {
  const line = `${what}: ${summary(f)}`;
  assert.equal(f.scale, 1, line);
  assert.deepEqual(f.inner, [width, height], line);
  assert.ok(f.scroll[0] <= width && f.scroll[1] <= height, line);
  const on = (b) => b.x >= -0.01 && b.y >= -0.01 && b.right <= width + 0.01 && b.bottom <= height + 0.01;
  assert.ok(on(f.picture) && f.picture.w > 0, line);
  assert.deepEqual(f.buttons.map((b) => b.label), ["D", "F", "J", "K"], line);
  const apart = (a, b) => a.right <= b.x || a.x >= b.right || a.bottom <= b.y || a.y >= b.bottom;
  for (const b of f.buttons) {
    assert.ok(on(b) && b.w >= 48 && b.h >= 48, `${line}: ${b.label}`);
    assert.ok(apart(b, f.picture), `${line}: ${b.label} over the picture`);
  }
  const [d, fb, j, k] = f.buttons, p = f.picture;
  if (width >= height) {
    assert.ok(d.right <= p.x && fb.right <= p.x && j.x >= p.right && k.x >= p.right, `${line}: beside`);
  } else {
    assert.ok(f.buttons.every((b) => b.y >= p.bottom), `${line}: below`);
    assert.ok(d.right <= fb.x && fb.right <= j.x && j.right <= k.x, `${line}: in a row`);
  }
}

// Frames are still coming, and the flight's time still shows.
async function flying(page, what) {
  const before = await page.evaluate(() => window.__frames);
  await page.waitForFunction((n) => window.__frames >= n + 5, before, { timeout: WAIT_MS });
  await waitFor(page, "flightTime").catch(() => assert.fail(`${what}: the flight is gone`));
}

test("turned in flight, either way, the page stays exactly the screen's size and re-lays itself",
     TEST, async (t) => {
  for (const device of DEVICES) {
    const { width, height, what } = device;
    const { page, errors, touch } = await onDevice(t, device);
    await touch.down(1, 75);
    await waitFor(page, "flightTime");
    await touch.up(1);
    assertFits(await figures(page), width, height, `${what} in landscape`);
    for (const [w, h, way] of [[height, width, "portrait"], [width, height, "landscape again"]]) {
      await turn(page, w, h);
      const seen = await figures(page);
      t.diagnostic(`${what} ${width}x${height}, turned to ${way}: ${summary(seen)}`);
      assertFits(seen, w, h, `${what} turned to ${way}`);
      await flying(page, `${what} turned to ${way}`);
    }
    assert.deepEqual(errors, [], what);
  }
});

// The touch buttons' presses and releases as the page hands them to the
// game (kit codes, +256 for a release), from now on.
const recordInput = (page) => page.evaluate(() => {
  const input = window.Module.input;
  const push = input.push;
  window.__handed = [];
  input.push = (...codes) => (window.__handed.push(...codes), push.apply(input, codes));
});
const handed = (page) => page.evaluate(() => window.__handed);

const F = 70, RELEASE = 256;

test("a finger held on F through a turn is let go once F has moved from under it", TEST,
     async (t) => {
  const { page, touch } = await onDevice(t, DEVICES[0]);
  await recordInput(page);
  await touch.down(1, F);
  await waitFor(page, "freshFlames");
  const held = await touch.centre(F);
  await turn(page, DEVICES[0].height, DEVICES[0].width);
  const under = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y).dataset.key, held);
  assert.notEqual(under, String(F), "F is still under the finger");
  const shown = await page.evaluate((key) => document.querySelector(`.thruster[data-key="${key}"]`)
    .classList.contains("down"), F);
  assert.deepEqual({ handed: await handed(page), shown }, { handed: [F, F + RELEASE], shown: false },
                   "F let go at the turn");
  // A finger that moves onto a button presses it, as before.
  await touch.slide(1, F);
  await page.waitForFunction((n) => window.__handed.length > n, 2, { timeout: WAIT_MS });
  assert.deepEqual(await handed(page), [F, F + RELEASE, F], "the finger slid onto F");
});

test("a tap anywhere on the Fullscreen control, its icon too, goes fullscreen", TEST, async (t) => {
  for (const [where, at] of [["its icon", (b) => [b.x + b.width / 2, b.y + b.height / 2]],
                             ["its edge", (b) => [b.x + 3, b.y + 3]]]) {
    const { page, touch } = await onDevice(t, DEVICES[2]);
    const box = await page.locator("#fullscreen").boundingBox();
    const [x, y] = at(box);
    const hit = await page.evaluate(([x, y]) => document.elementFromPoint(x, y).localName, [x, y]);
    assert.equal(hit === "svg" || hit === "path", where === "its icon", `${where}: a tap lands on the ${hit}`);
    await touch.tap(x, y);
    await page.waitForFunction(() => document.fullscreenElement === document.documentElement, null,
                               { timeout: WAIT_MS }).catch(() => assert.fail(`a tap on ${where}: no fullscreen`));
  }
});
