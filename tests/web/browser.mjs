// Shared by the browser tests and the benchmark: the system's Chromium,
// headless, driven by playwright-core, and a probe in every page that sees
// each frame the game presents.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { after, before } from "node:test";
import zlib from "node:zlib";
import { chromium } from "playwright-core";

import { serveFolder } from "../../tools/serve_web.mjs";

// The name a file of the build has in the site folder dir: all but the page
// and the worker carry the build's digest (skarvel.wasm is skarvel.<digest>.wasm).
export function siteName(dir, plain) {
  const [, base, ext] = /^(.*)\.(\w+)$/.exec(plain);
  const found = fs.readdirSync(dir).filter((name) => name.startsWith(base + ".") &&
                                                     new RegExp(`^[0-9a-f]{16}\\.${ext}$`).test(name.slice(base.length + 1)));
  if (found.length !== 1) throw new Error(`${dir} has ${found.length} files for ${plain}`);
  return found[0];
}

// Chromium from PATH, or from CHROMIUM.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error("no chromium on PATH (apt-get install chromium, or set CHROMIUM)");
}

// Chromium refuses to run as root inside its sandbox; nobody else needs it off.
// A bench may add switches of its own.
export async function launchBrowser(extraArgs = []) {
  const root = process.getuid?.() === 0;
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    chromiumSandbox: !root,
    // This machine's network is closed: no background fetches to time out.
    args: [
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-quic",
      "--no-first-run",
      ...extraArgs,
    ],
  });
}

// Installed before any of the page's scripts: counts the frames presented
// with putImageData and lets a test look at each one as it is shown. A frame
// may be put box by box, all in one task: it is one frame, looked at once
// the task has put them all.
export function frameProbe() {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  const waiters = new Set();
  let presented = null;
  window.__frames = 0;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    if (!presented) queueMicrotask(() => {
      const image = presented;
      presented = null;
      window.__frames++;
      for (const w of [...waiters]) w(image);
    });
    presented = image;
    return put.call(this, image, ...rest);
  };

  const at = (image, x, y) => {
    const i = (y * image.width + x) * 4;
    const d = image.data;
    return (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
  };
  // Pixels of colour (0xRRGGBB) in the box [x0, x1) x [y0, y1).
  const count = (image, [x0, y0, x1, y1], colour) => {
    let n = 0;
    for (let y = y0; y < y1; ++y) for (let x = x0; x < x1; ++x) n += at(image, x, y) === colour;
    return n;
  };
  // A flame's colour is (2 life, life, 0), red clamped to 255, life <= 128.
  const flameLife = (rgb) => {
    const r = rgb >> 16, g = (rgb >> 8) & 255, b = rgb & 255;
    return b === 0 && g > 0 && g <= 128 && (r === 2 * g || (g === 128 && r === 255)) ? g : 0;
  };
  // Centre of the white craft (no white text in flight), or null.
  const craft = (image) => {
    let n = 0, sx = 0, sy = 0;
    for (let y = 0; y < 530; ++y)
      for (let x = 0; x < 800; ++x)
        if (at(image, x, y) === 0xffffff) ++n, sx += x, sy += y;
    return n ? { x: sx / n, y: sy / n, n } : null;
  };
  // Fresh flame pixels (life 120 or more: fired within the last few frames)
  // below, above, left and right of the craft, and the freshest flame's life.
  const flames = (image) => {
    const c = craft(image);
    const seen = { below: 0, above: 0, left: 0, right: 0, freshest: 0 };
    for (let y = 0; y < 530; ++y)
      for (let x = 0; x < 800; ++x) {
        const life = flameLife(at(image, x, y));
        if (!life) continue;
        seen.freshest = Math.max(seen.freshest, life);
        if (!c || life < 120) continue;
        if (y > c.y + 15) ++seen.below;
        if (y < c.y - 15) ++seen.above;
        if (x < c.x - 15) ++seen.left;
        if (x > c.x + 15) ++seen.right;
      }
    return seen;
  };
  const canvasImage = () => {
    const canvas = document.getElementById("screen");
    return canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
  };
  // Resolves with test(image)'s first truthy answer: on the canvas as it is
  // now, then on each frame presented; rejects after timeoutMs.
  const until = (test, timeoutMs, what) =>
    new Promise((resolve, reject) => {
      const now = test(canvasImage());
      if (now) return resolve(now);
      const timer = setTimeout(() => {
        waiters.delete(waiter);
        reject(new Error(`${what || "condition"}: not within ${timeoutMs} ms`));
      }, timeoutMs);
      const waiter = (image) => {
        const answer = test(image);
        if (!answer) return;
        waiters.delete(waiter);
        clearTimeout(timer);
        resolve(answer);
      };
      waiters.add(waiter);
    });
  // Calls look(image, index) on each of the next n frames presented;
  // resolves with the answers.
  const frames = (n, look, timeoutMs) =>
    new Promise((resolve, reject) => {
      const answers = [];
      const timer = setTimeout(() => {
        waiters.delete(waiter);
        reject(new Error(`${answers.length} of ${n} frames within ${timeoutMs} ms`));
      }, timeoutMs);
      const waiter = (image) => {
        answers.push(look(image, answers.length));
        if (answers.length < n) return;
        waiters.delete(waiter);
        clearTimeout(timer);
        resolve(answers);
      };
      waiters.add(waiter);
    });
  // What a test waits for, by name. Boxes as in the window tests: the prompt
  // around y 250, the flight time between the legend's discs, the best time.
  const checks = {
    prompt: (image) => count(image, [200, 235, 600, 265], 0xffffff) > 1200,
    flightTime: (image) => count(image, [320, 548, 480, 572], 0x808080) > 100,
    noFlightTime: (image) => count(image, [320, 548, 480, 572], 0x808080) === 0,
    bestTime: (image) => count(image, [200, 28, 600, 52], 0x808080) > 100,
    freshFlames: (image) => flames(image).freshest >= 120,
  };
  window.__skarvel = { at, count, flameLife, craft, flames, canvasImage, until, frames, checks };
}

// Waits until the named check of the probe holds for the page's picture.
export function waitFor(page, check, timeoutMs = 30000) {
  return page.evaluate(([name, ms]) => window.__skarvel.until(window.__skarvel.checks[name], ms, name), [
    check,
    timeoutMs,
  ]);
}

// A screenshot's PNG (8-bit RGB or RGBA, not interlaced, as Chromium writes
// them) as { width, height, at(x, y), alpha(x, y) } with colours 0xRRGGBB.
export function decodePng(png) {
  let offset = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString("latin1", offset + 4, offset + 8);
    const chunk = png.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      width = chunk.readUInt32BE(0);
      height = chunk.readUInt32BE(4);
      if (chunk[8] !== 8 || chunk[12] !== 0) throw new Error("not an 8-bit, non-interlaced PNG");
      channels = { 2: 3, 6: 4 }[chunk[9]];
      if (!channels) throw new Error(`PNG colour type ${chunk[9]}`);
    }
    if (type === "IDAT") data.push(chunk);
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  const paeth = (a, b, c) => {
    const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  };
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? pixels[y * stride + i - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? pixels[(y - 1) * stride + i - channels] : 0;
      const predicted = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      pixels[y * stride + i] = (line[i] + predicted) & 255;
    }
  }
  const at = (x, y) => {
    const i = y * stride + x * channels;
    return (pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2];
  };
  const alpha = (x, y) => (channels === 4 ? pixels[y * stride + x * channels + 3] : 255);
  return { width, height, at, alpha };
}

// Fingers on the page's touch screen, each by an id, through Chromium's own
// touch input: a start or a move sends the fingers down, and a finger is
// lifted only by a touchEnd that names it (one left out of a move stays down).
export async function touchscreen(page) {
  const cdp = await page.context().newCDPSession(page);
  const fingers = new Map();
  const send = (type) => cdp.send("Input.dispatchTouchEvent", {
    type, touchPoints: [...fingers].map(([id, { x, y }]) => ({ id, x, y })),
  });
  const centre = async (key) => {
    const box = await page.locator(`.thruster[data-key="${key}"]`).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  return {
    centre,
    down: async (id, key) => { fingers.set(id, await centre(key)); await send("touchStart"); },
    slide: async (id, key) => { fingers.set(id, await centre(key)); await send("touchMove"); },
    up: async (id) => {
      const finger = fingers.get(id);
      fingers.delete(id);
      await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [{ id, ...finger }] });
    },
    cancel: async () => { fingers.clear(); await send("touchCancel"); },
    tap: async (x, y) => {
      fingers.set(0, { x, y });
      await send("touchStart");
      fingers.delete(0);
      await send("touchEnd");
    },
  };
}

// In the page, before its scripts: a standard-mapping pad the test moves, in
// place of the browser's own. window.__announcePad() tells the page of it, as
// a browser does at a pad's first press; the page reads pads only after that.
export function scriptedPad() {
  const pad = {
    id: "scripted pad", index: 0, connected: true, mapping: "standard", timestamp: 0,
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
    axes: [0, 0, 0, 0],
  };
  window.__pad = pad;
  // The game reads its pads once a wake: a test counts the wakes by them.
  window.__scriptedPadReads = 0;
  Object.defineProperty(Navigator.prototype, "getGamepads", {
    value: () => (++window.__scriptedPadReads, [pad, null, null, null]),
  });
  let announced = false;
  window.__announcePad = () => {
    if (announced) return;
    announced = true;
    const connected = new Event("gamepadconnected");
    Object.defineProperty(connected, "gamepad", { value: pad });
    window.dispatchEvent(connected);
  };
}

// For a file of tests: webDir served and one browser started before them,
// both closed after them. The fields url, server and browser are set once
// the tests begin.
export function servedBrowser(webDir) {
  const site = {};
  before(async () => {
    Object.assign(site, await serveFolder(webDir));
    site.browser = await launchBrowser();
  });
  after(async () => {
    await site.browser?.close();
    site.server?.close();
  });
  return site;
}
