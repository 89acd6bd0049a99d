// Many hands on one key, on the page: a pad, a key and a finger on D's
// thruster keep it firing while any of them holds it, and a key held through
// auto-repeats that report another layout's key is let go as the key it
// pressed. Run with: node --test tests/web/holders.test.mjs (SKARVEL_WEB_DIR
// names the build, build-web by default).
import assert from "node:assert/strict";
import { test } from "node:test";

import { frameProbe, scriptedPad, servedBrowser, waitFor } from "./browser.mjs";

const WEB_DIR = process.env.SKARVEL_WEB_DIR || "build-web";
const TEST = { timeout: 360000 };

const site = servedBrowser(WEB_DIR);

// The pad's west button (X, index 2 of the standard mapping) holds D.
const padWest = (page, down) =>
  page.evaluate((down) => {
    window.__announcePad();
    const b = window.__pad.buttons[2];
    b.pressed = b.touched = down;
    b.value = down ? 1 : 0;
  }, down);

async function readyScreen(t, device = {}) {
  const context = await site.browser.newContext({ viewport: { width: 800, height: 600 }, ...device });
  t.after(() => context.close());
  const page = await context.newPage();
  await page.addInitScript(frameProbe);
  await page.addInitScript(scriptedPad);
  await page.goto(site.url);
  await waitFor(page, "prompt");
  return { page, cdp: await context.newCDPSession(page) };
}

// Fresh flames right of the craft (D's) on each of the next n frames.
const rightOver = (page, n) =>
  page.evaluate((n) => window.__skarvel.frames(n, (image) => window.__skarvel.flames(image).right,
                                               60000), n);
const dFiring = (page, what) =>
  page.evaluate((what) => window.__skarvel.until((image) => window.__skarvel.flames(image).right >= 5,
                                                 30000, what), what);

// D keeps firing for the next 25 frames (after 5 for the game to hear it).
async function firesOn(page, what) {
  const right = await rightOver(page, 30);
  assert.ok(right.slice(5).every((n) => n >= 5), `${what}: D's fresh flames ${right}`);
}

// A flight, with J held so that D's push is cancelled and the craft only falls.
async function flight(page) {
  await page.keyboard.press("k");
  await waitFor(page, "flightTime");
  await page.keyboard.down("j");
}

test("a pad let go while D is held leaves D firing, and a tap of D while the pad holds", TEST,
     async (t) => {
  const { page } = await readyScreen(t);
  await flight(page);
  await page.keyboard.down("d");
  await padWest(page, true);
  await dFiring(page, "D and X");
  await padWest(page, false);
  await firesOn(page, "X let go, D held");
  await page.keyboard.up("d");
  await padWest(page, true);
  await dFiring(page, "X");
  await page.keyboard.press("d");
  await firesOn(page, "D tapped, X held");
});

test("a finger lifted from D while the pad holds leaves D firing", TEST, async (t) => {
  const { page, cdp } = await readyScreen(t, { hasTouch: true, isMobile: true });
  await flight(page);
  const box = await page.locator('.thruster[data-key="68"]').boundingBox();
  const finger = { id: 1, x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [finger] });
  await dFiring(page, "a finger on D");
  await padWest(page, true);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await firesOn(page, "the finger lifted, X held");
});

test("repeats that report another layout's key let go of the key pressed", TEST, async (t) => {
  const { page, cdp } = await readyScreen(t);
  await flight(page);
  const key = (type, key, vk, autoRepeat = false) => cdp.send("Input.dispatchKeyEvent",
    { type, key, code: "KeyD", windowsVirtualKeyCode: vk, autoRepeat, ...(type === "keyUp" ? {} : { text: key }) });
  await key("keyDown", "d", 68);
  await dFiring(page, "D");
  // The layout switched while D is held: its repeats and its release say E.
  await key("keyDown", "e", 69, true);
  await key("keyDown", "e", 69, true);
  await key("keyUp", "e", 69);
  const right = await rightOver(page, 25);
  assert.ok(right.slice(10).every((n) => n === 0), `after the release: ${right}`);
});

// The pads' state is news only after the game has slept: read at most once a
// frame while a pad is connected, and not at all before one is.
test("the pads are read at most once a frame, and only once one is connected", TEST, async (t) => {
  const { page } = await readyScreen(t);
  const count = () => page.evaluate(() => window.__padReads);
  await page.evaluate(() => {
    const read = navigator.getGamepads.bind(navigator);
    window.__padReads = 0;
    Object.defineProperty(Navigator.prototype, "getGamepads", {
      value: () => (++window.__padReads, read()),
    });
  });
  const over = async (frames) => {
    const reads = await count(), shown = await page.evaluate(() => window.__frames);
    await page.evaluate((n) => window.__skarvel.frames(n, () => 0, 60000), frames);
    return { reads: (await count()) - reads, frames: (await page.evaluate(() => window.__frames)) - shown };
  };
  // Frames are shown, and so can be counted, while the craft moves.
  await page.keyboard.press("k");
  await waitFor(page, "flightTime");
  const none = await over(25);
  assert.equal(none.reads, 0, `no pad connected: ${none.reads} reads in ${none.frames} frames`);
  await padWest(page, false);
  const some = await over(50);
  assert.ok(some.reads >= 1 && some.reads <= some.frames + 1,
            `a pad connected: ${some.reads} reads in ${some.frames} frames`);
});
