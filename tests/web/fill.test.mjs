// The page's picture as players see it on phones, tablets and desktop
// screens: as large as the area beside (or above) the touch buttons allows,
// sharp in device pixels, clear of the buttons and of the controls
// (Fullscreen, and the colours toggle beside it); dimmed once the game has
// ended; no frame while loading.
//   SKARVEL_WEB_DIR=build-web node --test tests/web/fill.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";

import { decodePng, frameProbe, servedBrowser, waitFor } from "./browser.mjs";

const WEB_DIR = process.env.SKARVEL_WEB_DIR || "build-web";
const WAIT_MS = 30000;
const TEST = { timeout: 10 * 60000 };

const site = servedBrowser(WEB_DIR);

async function openPage(t, { width, height, ratio, touch, route }) {
  const context = await site.browser.newContext({
    viewport: { width, height }, deviceScaleFactor: ratio, hasTouch: touch, isMobile: touch,
  });
  t.after(() => context.close());
  const page = await context.newPage();
  await page.addInitScript(frameProbe);
  if (route) await page.route(...route);
  await page.goto(site.url);
  return page;
}

// What the page shows, in page pixels: the picture (the game canvas's box),
// the controls (one box round Fullscreen and the colours toggle), the touch
// buttons and the page's line, each null when not shown.
const boxes = (page) => page.evaluate(() => {
  const box = (e) => {
    if (!e || !e.getClientRects().length || getComputedStyle(e).visibility === "hidden" && e.id !== "screen")
      return null;
    const r = e.getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height };
  };
  // A control that gave way to the picture is not seen (the colours toggle
  // waits unseen for the keyboard).
  const seenControl = (e) => getComputedStyle(e).opacity !== "0" ? box(e) : null;
  const controls = ["fullscreen", "colours"].map((id) => seenControl(document.getElementById(id)))
                                            .filter(Boolean);
  const x = Math.min(...controls.map((b) => b.x)), y = Math.min(...controls.map((b) => b.y));
  return {
    picture: box(document.getElementById("screen")),
    control: controls.length ? { x, y, w: Math.max(...controls.map((b) => b.x + b.w)) - x,
                                 h: Math.max(...controls.map((b) => b.y + b.h)) - y } : null,
    buttons: [...document.querySelectorAll(".thruster")].map(box).filter(Boolean),
    line: box(document.getElementById("status")),
    view: [innerWidth, innerHeight],
  };
});

const meet = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
const hex = (rgb) => rgb.toString(16).padStart(6, "0");

// The whole page as the screen shows it, in device pixels, straight from
// Chromium (playwright's own screenshot would put back the ratio).
async function screenshot(page, ratio) {
  const [width, height] = await page.evaluate(() => [innerWidth, innerHeight]);
  const cdp = await page.context().newCDPSession(page);
  const { data } = await cdp.send("Page.captureScreenshot", {
    format: "png", clip: { x: 0, y: 0, width, height, scale: ratio },
  });
  await cdp.detach();
  return decodePng(Buffer.from(data, "base64"));
}

const canvasPixels = async (page) =>
  Buffer.from(await page.evaluate(() => {
    const image = window.__skarvel.canvasImage();
    let binary = "";
    for (let i = 0; i < image.data.length; i += 0x8000)
      binary += String.fromCharCode(...image.data.subarray(i, i + 0x8000));
    return btoa(binary);
  }), "base64");

// Device pixel by device pixel over the picture: one wholly inside a game
// pixel shows its colour exactly; one that straddles game pixels shows their
// mix weighted by how much of each it covers. Along each axis a device pixel
// straddles only where a game pixel's edge falls inside it, so the edges
// blend over one device pixel at most. The browser's own smoothing may do
// the last step, down from the next whole multiple: its weights may stray
// from the areas by half the fraction it shrinks by. A picture smaller than
// the canvas is the canvas shrunk by the browser: there its mixes need only
// lie between the colours they mix. Returns the first few wrong pixels and
// how many device pixels straddled.
function checkSharp(shot, rgba, X0, Y0, W, H) {
  const game = (gx, gy) => {
    const i = (gy * 800 + gx) * 4;
    return [rgba[i], rgba[i + 1], rgba[i + 2]];
  };
  // Along an axis of n game pixels shown as m device pixels: the first game
  // pixel device pixel d covers, the last, and the share of d in the first.
  const covers = (d, n, m) => {
    const first = Math.floor((d * n) / m), last = Math.floor(((d + 1) * n - 1) / m);
    return [first, last, first === last ? 1 : ((first + 1) * m - d * n) / n];
  };
  const stray = 0.5 * (1 - W / (800 * Math.ceil(W / 800)));
  const wrong = [];
  let straddling = 0;
  for (let y = 0; y < H && wrong.length < 5; ++y) {
    const [gy0, gy1, wy] = covers(y, 600, H);
    for (let x = 0; x < W && wrong.length < 5; ++x) {
      const [gx0, gx1, wx] = covers(x, 800, W);
      const seen = shot.at(X0 + x, Y0 + y);
      const rgb = [seen >> 16, (seen >> 8) & 255, seen & 255];
      if (gx0 === gx1 && gy0 === gy1) {
        const want = game(gx0, gy0);
        if (rgb.some((v, c) => v !== want[c]))
          wrong.push(`(${x}, ${y}) ${hex(seen)} inside game pixel (${gx0}, ${gy0}) ` +
                     want.map((v) => hex(v).slice(4)).join(""));
        continue;
      }
      ++straddling;
      const [a, b, c, d] = [game(gx0, gy0), game(gx1, gy0), game(gx0, gy1), game(gx1, gy1)];
      for (let i = 0; i < 3; ++i) {
        const top = wx * a[i] + (1 - wx) * b[i], bottom = wx * c[i] + (1 - wx) * d[i];
        const want = wy * top + (1 - wy) * bottom;
        const spread = Math.max(a[i], b[i], c[i], d[i]) - Math.min(a[i], b[i], c[i], d[i]);
        const allowed = (W < 800 ? 1 : gx0 === gx1 || gy0 === gy1 ? stray : 2 * stray) * spread + 2;
        if (Math.abs(rgb[i] - want) > allowed) {
          wrong.push(`(${x}, ${y}) ${hex(seen)} straddling (${gx0}-${gx1}, ${gy0}-${gy1}): ` +
                     `channel ${i} ${rgb[i]} for ${want.toFixed(1)} +- ${allowed.toFixed(1)}`);
          break;
        }
      }
    }
  }
  return { wrong, straddling };
}

// Viewports in page pixels. picture: the least size the picture must have
// (or, with exact, its size); scale: a whole multiple, shown exactly.
const CASES = [
  { what: "phone landscape, ratio 3", width: 844, height: 390, ratio: 3, touch: true,
    picture: { w: 480, h: 360 } },
  { what: "phone landscape, ratio 2.625", width: 915, height: 412, ratio: 2.625, touch: true,
    picture: { w: 540, h: 405 } },
  { what: "phone portrait, ratio 3", width: 390, height: 844, ratio: 3, touch: true,
    picture: { w: 370, h: 277 } },
  { what: "desktop 1920x1080", width: 1920, height: 1080, ratio: 1, touch: false,
    picture: { w: 1439, h: 1079 } },
  { what: "desktop at ratio 1.25", width: 1280, height: 800, ratio: 1.25, touch: false,
    picture: { w: 1060, h: 795 } },
  { what: "desktop at ratio 2", width: 1000, height: 700, ratio: 2, touch: false,
    picture: { w: 930, h: 697 } },
  // A games portal's frame: the control gives way rather than the picture
  // its exact size; where a strip for it keeps the multiple, the control stays.
  { what: "desktop 800x600 frame, exactly", width: 800, height: 600, ratio: 1, touch: false,
    picture: { w: 800, h: 600 }, exact: true, scale: 1, controlMayGiveWay: true },
  { what: "desktop 820x640, exactly below the control", width: 820, height: 640, ratio: 1, touch: false,
    picture: { w: 800, h: 600 }, exact: true, scale: 1 },
  { what: "desktop 1700x1300, twice over", width: 1700, height: 1300, ratio: 1, touch: false,
    picture: { w: 1600, h: 1200 }, exact: true, scale: 2 },
];

test("the picture fills the area, sharp in device pixels, clear of the buttons and the control",
     TEST, async (t) => {
  for (const c of CASES) {
    await t.test(c.what, async (t) => {
      const page = await openPage(t, c);
      await waitFor(page, "prompt", WAIT_MS);
      const seen = await boxes(page);
      const p = seen.picture;
      const size = `${p.w.toFixed(2)}x${p.h.toFixed(2)}`;
      assert.ok(p.w >= c.picture.w && p.h >= c.picture.h, `picture ${size}, want ${c.picture.w}x${c.picture.h}`);
      if (c.exact) assert.deepEqual([p.w, p.h], [c.picture.w, c.picture.h], "picture size");
      assert.ok(Math.abs(p.w * 3 - p.h * 4) < 4 / c.ratio, `picture ${size} keeps 4:3`);
      assert.ok(p.x >= 0 && p.y >= 0 && p.x + p.w <= c.width && p.y + p.h <= c.height, "on the screen");

      // Buttons: each at least 64 across, none over the field or the control.
      if (c.touch) {
        assert.equal(seen.buttons.length, 4, "four touch buttons");
        for (const b of seen.buttons) {
          assert.ok(b.w >= 64 && b.h >= 64, `button ${b.w}x${b.h}`);
          assert.ok(!meet(b, p), "a button over the field");
          assert.ok(!seen.control || !meet(b, seen.control), "a button over the control");
        }
      }
      // The control: a finger's size on a touch screen, never over the field.
      const control = seen.control;
      assert.ok(control || c.controlMayGiveWay, "the Fullscreen control shows");
      if (control && c.touch) assert.ok(control.h >= 44 && control.w >= 44, `control ${control.w}x${control.h}`);
      if (control)
        assert.ok(!meet(control, p), `the control at (${control.x}, ${control.y}) ${control.w}x${control.h} covers the field at ${p.x}, ${p.y}`);

      // Device pixels: the picture's box on whole ones, then pixel by pixel.
      const device = [p.x, p.y, p.w, p.h].map((v) => v * c.ratio);
      for (const v of device) assert.ok(Math.abs(v - Math.round(v)) < 0.02, `picture edge at ${v} device pixels`);
      const [X0, Y0, W, H] = device.map(Math.round);
      const rgba = await canvasPixels(page);
      const shot = await screenshot(page, c.ratio);
      const { wrong, straddling } = checkSharp(shot, rgba, X0, Y0, W, H);
      assert.deepEqual(wrong, [], `picture ${W}x${H} device pixels at (${X0}, ${Y0})`);
      if (c.scale) {
        assert.equal(W, 800 * c.scale);
        assert.equal(straddling, 0, "a whole multiple: no device pixel mixes two");
      }
    });
  }
});

test("after Escape the picture is dimmed under the line that the game has ended", TEST,
     async (t) => {
  const cases = [
    { what: "desktop", width: 1280, height: 800, ratio: 1, touch: false },
    { what: "phone", width: 844, height: 390, ratio: 3, touch: true },
  ];
  for (const c of cases) {
    await t.test(c.what, async (t) => {
      const page = await openPage(t, c);
      await waitFor(page, "prompt", WAIT_MS);
      await page.keyboard.press("Escape");
      await page.waitForFunction(() => document.getElementById("status").className === "ended",
                                 null, { timeout: WAIT_MS });
      // The canvas still holds the prompt, which no key answers any more.
      assert.equal(await waitFor(page, "prompt"), true);
      await page.getByRole("button", { name: "Play again" }).waitFor({ state: "visible", timeout: WAIT_MS });
      const seen = await boxes(page);
      const shot = await screenshot(page, c.ratio);
      const [p, line] = [seen.picture, seen.line].map((b) => b && {
        x0: Math.round(b.x * c.ratio), y0: Math.round(b.y * c.ratio),
        x1: Math.round((b.x + b.w) * c.ratio), y1: Math.round((b.y + b.h) * c.ratio),
      });
      assert.ok(line, "the line shows");
      let brightest = 0;
      for (let y = p.y0; y < p.y1; ++y)
        for (let x = p.x0; x < p.x1; ++x) {
          if (x >= line.x0 && x < line.x1 && y >= line.y0 && y < line.y1) continue;
          const v = shot.at(x, y);
          brightest = Math.max(brightest, v >> 16, (v >> 8) & 255, v & 255);
        }
      // The prompt's white, dimmed to a quarter or less.
      assert.ok(brightest <= 80, `the picture's brightest channel is ${brightest}`);
    });
  }
});

test("while loading: no frame without a picture, and the line clear of the touch buttons", TEST,
     async (t) => {
  const cases = [
    { what: "desktop", width: 1280, height: 800, ratio: 1, touch: false },
    { what: "phone landscape", width: 844, height: 390, ratio: 3, touch: true },
    { what: "phone portrait", width: 390, height: 844, ratio: 3, touch: true },
  ];
  for (const c of cases) {
    await t.test(c.what, async (t) => {
      let release;
      const held = new Promise((resolve) => release = resolve);
      t.after(() => release());
      const page = await openPage(t, {
        ...c, route: ["**/skarvel.*.wasm", async (r) => { await held; await r.continue(); }],
      });
      await page.waitForFunction(() => document.getElementById("status").className === "loading",
                                 null, { timeout: WAIT_MS });
      const seen = await boxes(page);
      assert.ok(seen.line, "the loading line shows");
      for (const b of seen.buttons) assert.ok(!meet(b, seen.line), "the loading line runs across a button");
      // Nothing on the screen but the line, the buttons and the control: no
      // frame round an empty canvas.
      const shot = await screenshot(page, c.ratio);
      const inside = (x, y, b) => b && x >= b.x * c.ratio - 1 && y >= b.y * c.ratio - 1 &&
        x <= (b.x + b.w) * c.ratio + 1 && y <= (b.y + b.h) * c.ratio + 1;
      let lit = 0;
      for (let y = 0; y < shot.height; ++y)
        for (let x = 0; x < shot.width; ++x)
          if (shot.at(x, y) !== 0 && ![seen.line, seen.control, ...seen.buttons].some((b) => inside(x, y, b)))
            ++lit;
      assert.equal(lit, 0, "device pixels lit outside the line, the buttons and the control");
      release();
      await waitFor(page, "prompt", WAIT_MS);
    });
  }
});
