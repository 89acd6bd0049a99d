// The page's colour-blind-safe colours, in Chromium: the toggle beside
// Fullscreen (its name, its state, the keyboard and touch), the address
// parameter colours=colour-blind, the choice kept on the device across a
// reload, and a storage that throws. The picture (the craft's marks and the
// legend discs) and the touch buttons are read back as the page shows them.
//   SKARVEL_WEB_DIR=build-web node --test tests/web/colours.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";

import { frameProbe, servedBrowser, waitFor } from "./browser.mjs";

const WEB_DIR = process.env.SKARVEL_WEB_DIR || "build-web";
const WAIT_MS = 30000;
const TEST = { timeout: 6 * WAIT_MS };

const site = servedBrowser(WEB_DIR);

// D F J K in each palette, as the marks, the discs and the touch buttons show them.
const STANDARD = [0xff0000, 0x00ff00, 0xffff00, 0x0080ff];
const COLOUR_BLIND = [0xe82014, 0x0daf99, 0xe7cc00, 0x004dcc];
const css = (rgb) => `rgb(${rgb >> 16}, ${(rgb >> 8) & 255}, ${rgb & 255})`;

async function openGame(t, { query = "", device = {}, viewport = { width: 1024, height: 768 }, init } = {}) {
  const context = await site.browser.newContext({ viewport, ...device });
  t.after(() => context.close());
  const page = await context.newPage();
  const errors = [];
  page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
  page.on("pageerror", (e) => errors.push(e.message));
  await page.addInitScript(frameProbe);
  if (init) await page.addInitScript(init);
  await page.goto(site.url + query);
  await waitFor(page, "prompt");
  return { page, context, errors };
}

// The marks right of, below, left of and above the craft, then the legend discs.
const keyPixels = (page) => page.evaluate(() => {
  const s = window.__skarvel, image = s.canvasImage();
  const marks = [[415, 300], [400, 315], [385, 300], [400, 285]].map(([x, y]) => s.at(image, x, y));
  const discs = [180, 280, 520, 620].map((x) => s.at(image, x - 16, 560));
  return { marks, discs };
});

async function shows(page, palette, what) {
  const want = { marks: palette, discs: palette };
  const start = Date.now();
  for (let seen = await keyPixels(page); ; seen = await keyPixels(page)) {
    try {
      assert.deepEqual(seen, want, what);
      return;
    } catch (e) {
      if (Date.now() - start > WAIT_MS) throw e;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const toggleState = (page) => page.evaluate(() => {
  const c = document.getElementById("colours"), f = document.getElementById("fullscreen");
  const box = (e) => e.getBoundingClientRect().toJSON();
  return { pressed: c.getAttribute("aria-pressed"), hidden: c.hidden, control: box(c), fullscreen: box(f),
           fullscreenHidden: f.hidden, view: [innerWidth, innerHeight] };
});

test("the toggle beside Fullscreen has a name and a state, and the keyboard switches the colours at once",
     TEST, async (t) => {
  const { page, errors } = await openGame(t);
  const toggle = page.getByRole("button", { name: "Colour-blind-safe colours" });
  assert.equal(await toggle.count(), 1, "one button named for the colours");
  const s = await toggleState(page);
  assert.equal(s.pressed, "false");
  assert.equal(s.hidden, false);
  if (!s.fullscreenHidden) {
    const left = s.control.top === s.fullscreen.top && s.control.right <= s.fullscreen.left &&
                 s.fullscreen.left - s.control.right <= 8;
    const below = s.control.right === s.fullscreen.right && s.control.top >= s.fullscreen.bottom &&
                  s.control.top - s.fullscreen.bottom <= 8;
    assert.ok(left || below, `just left of or below Fullscreen: ${JSON.stringify(s)}`);
  }
  assert.ok(s.control.left >= 0 && s.control.bottom <= s.view[1], "on the screen");
  const picture = await page.locator("#screen").boundingBox();
  assert.ok(s.control.left >= picture.x + picture.width || s.control.bottom <= picture.y,
            "clear of the picture");
  await shows(page, STANDARD, "the standard colours first");

  // Tab reaches it; Enter and Space press it, and the game plays on.
  for (let i = 0; i < 5 && !(await page.evaluate(() => document.activeElement.id === "colours")); ++i)
    await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "colours", "Tab reaches the toggle");
  await page.keyboard.press("Enter");
  assert.equal((await toggleState(page)).pressed, "true");
  await shows(page, COLOUR_BLIND, "Enter: the colour-blind colours");
  await page.keyboard.press("d");
  await waitFor(page, "flightTime");
  await page.keyboard.press(" ");
  assert.equal((await toggleState(page)).pressed, "false");
  await shows(page, STANDARD, "Space, mid-flight: the standard colours again");
  assert.deepEqual(errors, []);
});

test("on a touch screen a tap switches the buttons' colours too, their letters legible", TEST,
     async (t) => {
  const { page, errors } = await openGame(t, {
    viewport: { width: 844, height: 390 }, device: { hasTouch: true, isMobile: true, deviceScaleFactor: 2 },
  });
  const buttons = () => page.evaluate(() => [...document.querySelectorAll(".thruster")].map((b) => ({
    label: b.textContent, background: getComputedStyle(b).backgroundColor, letter: getComputedStyle(b).color,
  })));
  const dressed = (palette, letters) => ["D", "F", "J", "K"].map((label, i) => ({
    label, background: css(palette[i]), letter: css(letters[i]) }));
  assert.deepEqual(await buttons(), dressed(STANDARD, [0, 0, 0, 0]));
  const s = await toggleState(page);
  const thrusterBoxes = await page.locator(".thruster").evaluateAll((all) =>
    all.map((b) => b.getBoundingClientRect().toJSON()));
  for (const b of thrusterBoxes)
    assert.ok(b.bottom <= s.control.top || b.top >= s.control.bottom || b.right <= s.control.left ||
              b.left >= s.control.right, "no touch button under the toggle");
  await page.locator("#colours").tap();
  await shows(page, COLOUR_BLIND, "tapped: the colour-blind colours");
  await page.waitForFunction(() => getComputedStyle(document.querySelector(".thruster")).backgroundColor ===
                                   "rgb(232, 32, 20)", null, { timeout: WAIT_MS });
  assert.deepEqual(await buttons(), dressed(COLOUR_BLIND, [0, 0, 0, 0xffffff]));
  assert.equal(await page.locator(".thruster").count(), 4, "the same four buttons");
  assert.deepEqual(errors, []);
});

test("colours=colour-blind in the address asks for them from the first frame, and stores nothing",
     TEST, async (t) => {
  const { page, errors } = await openGame(t, { query: "?colours=colour-blind" });
  assert.equal((await toggleState(page)).pressed, "true");
  await shows(page, COLOUR_BLIND, "the address's choice");
  assert.equal(await page.evaluate(() => localStorage.length), 0, "nothing stored for a link's choice");
  // The address wins over what the device remembers, either way.
  await page.evaluate(() => localStorage.setItem("skarvel.colours", "colour-blind"));
  await page.goto(site.url + "?colours=standard");
  await waitFor(page, "prompt");
  assert.equal((await toggleState(page)).pressed, "false");
  await shows(page, STANDARD, "colours=standard");
  assert.deepEqual(errors, []);
});

test("the choice survives a reload, as the one thing the page stores", TEST, async (t) => {
  const { page, errors } = await openGame(t);
  await page.locator("#colours").click();
  await shows(page, COLOUR_BLIND, "clicked");
  await page.reload();
  await waitFor(page, "prompt");
  assert.equal((await toggleState(page)).pressed, "true", "still pressed after a reload");
  await shows(page, COLOUR_BLIND, "still colour-blind after a reload");
  const stored = await page.evaluate(() => Object.entries(localStorage));
  assert.deepEqual(stored, [["skarvel.colours", "colour-blind"]]);
  await page.locator("#colours").click();
  await page.reload();
  await waitFor(page, "prompt");
  assert.equal((await toggleState(page)).pressed, "false");
  await shows(page, STANDARD, "switched back, and reloaded");
  assert.deepEqual(errors, []);
});

test("a storage that throws (a sandboxed frame's) leaves the page and the toggle working", TEST,
     async (t) => {
  const { page, errors } = await openGame(t, {
    init: () => Object.defineProperty(window, "localStorage", {
      get() { throw new DOMException("The document is sandboxed", "SecurityError"); },
    }),
  });
  assert.equal((await toggleState(page)).pressed, "false");
  await page.locator("#colours").click();
  assert.equal((await toggleState(page)).pressed, "true");
  await shows(page, COLOUR_BLIND, "switched without a storage");
  assert.deepEqual(errors, []);
});
