// Shared by the browser tests and the benchmark: the system's Chromium,
// headless, driven by playwright-core, and a probe in every page that sees
// each frame the game presents.
import { execFileSync } from "node:child_process";
import { chromium } from "playwright-core";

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
export async function launchBrowser() {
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
    ],
  });
}

// Installed before any of the page's scripts: counts the frames presented
// with putImageData and lets a test look at each one as it is shown.
export function frameProbe() {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  const waiters = new Set();
  window.__frames = 0;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    window.__frames++;
    for (const w of [...waiters]) w(image);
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
  // Flame pixels below and above the craft, and the freshest flame's life.
  const flames = (image) => {
    const c = craft(image);
    const seen = { below: 0, above: 0, freshest: 0 };
    for (let y = 0; y < 530; ++y)
      for (let x = 0; x < 800; ++x) {
        const life = flameLife(at(image, x, y));
        if (!life) continue;
        seen.freshest = Math.max(seen.freshest, life);
        if (c && y > c.y + 15) ++seen.below;
        if (c && y < c.y - 15) ++seen.above;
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
