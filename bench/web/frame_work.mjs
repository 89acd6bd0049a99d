// Milliseconds of work per frame inside the page, in headless Chromium: the
// game in flight with its four thrusters held, beside a minimal page that
// only clears and presents an 800x600 canvas at 50 Hz, in the same run.
// A frame's work is the time from the timer's wake-up (a setTimeout callback:
// emscripten_sleep wakes the game through one) to the next sleep: the game's
// frame, its drawing and the present.
//   node bench/web/frame_work.mjs [BUILD_WEB_DIR] [FRAMES]
import path from "node:path";
import { fileURLToPath } from "node:url";

import { serveFolder } from "../../tools/serve_web.mjs";
import { launchBrowser } from "../../tests/web/browser.mjs";

const webDir = process.argv[2] || "build-web";
const wanted = Number(process.argv[3] || 1000);  // frames of each subject
const BUDGET_P99_MS = 2;
const here = path.dirname(fileURLToPath(import.meta.url));

// Installed before the page's scripts.
function workProbe() {
  const schedule = window.setTimeout.bind(window);
  let wokeAt = null;
  window.__work = [];
  window.__recording = false;
  window.setTimeout = function (callback, ms, ...rest) {
    const now = performance.now();
    if (wokeAt !== null && window.__recording) window.__work.push(now - wokeAt);
    wokeAt = null;
    return schedule(() => {
      wokeAt = performance.now();
      callback(...rest);
    }, ms);
  };
}

// Polled from here, not from the page, so the page's timers stay the game's.
async function poll(page, test, what, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  while (!(await page.evaluate(test))) {
    if (Date.now() > end) throw new Error(`${what}: not within ${timeoutMs} ms`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// White ink of the prompt; grey ink of the flight time.
function inkCount([x0, y0, x1, y1, rgb]) {
  const d = document.getElementById("screen").getContext("2d").getImageData(x0, y0, x1 - x0, y1 - y0).data;
  let n = 0;
  for (let i = 0; i < d.length; i += 4) n += ((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]) === rgb;
  return n;
}
const PROMPT = [200, 235, 600, 265, 0xffffff];
const FLIGHT_TIME = [320, 548, 480, 572, 0x808080];

async function openPage(browser, url) {
  const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
  await page.addInitScript(workProbe);
  await page.addInitScript(`window.inkCount = ${inkCount}`);
  await page.goto(url);
  return page;
}

async function gameInFlight(browser, url) {
  const page = await openPage(browser, url);
  const keys = ["d", "f", "j", "k"];
  await poll(page, `inkCount(${JSON.stringify(PROMPT)}) > 1200`, "the prompt");
  let flights = 0;
  while ((await page.evaluate(() => window.__work.length)) < wanted) {
    for (const key of keys) await page.keyboard.down(key);
    await poll(page, `inkCount(${JSON.stringify(FLIGHT_TIME)}) > 100`, "a flight");
    await page.evaluate(() => (window.__recording = true));
    // Pushes cancel out, so gravity takes the craft out of the field.
    await poll(page, `inkCount(${JSON.stringify(PROMPT)}) > 1200`, "the end of the flight");
    await page.evaluate(() => (window.__recording = false));
    for (const key of keys) await page.keyboard.up(key);
    ++flights;
  }
  const work = await page.evaluate(() => window.__work);
  await page.close();
  return { work, note: `${flights} flights` };
}

async function minimalPage(browser, url) {
  const page = await openPage(browser, url);
  await page.evaluate(() => (window.__recording = true));
  await poll(page, `window.__work.length >= ${wanted}`, "the minimal page's frames", 120000);
  const work = await page.evaluate(() => window.__work);
  await page.close();
  return { work, note: "" };
}

function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

function summary(work) {
  const sorted = [...work].sort((a, b) => a - b);
  return { frames: sorted.length, median: quantile(sorted, 0.5), p99: quantile(sorted, 0.99) };
}

const game = await serveFolder(webDir);
const minimal = await serveFolder(here);
const browser = await launchBrowser();
try {
  const flight = await gameInFlight(browser, game.url);
  const base = await minimalPage(browser, minimal.url + "minimal.html");
  const f = summary(flight.work);
  const b = summary(base.work);
  const ms = (v) => v.toFixed(2).padStart(6);
  console.log(`Work per frame inside the page, headless Chromium ${browser.version()}:`);
  console.log("                                          frames  median     p99 (ms)");
  console.log(`game in flight, four thrusters held       ${String(f.frames).padStart(6)}  ${ms(f.median)}  ${ms(f.p99)}   (${flight.note})`);
  console.log(`minimal page: clear and present at 50 Hz  ${String(b.frames).padStart(6)}  ${ms(b.median)}  ${ms(b.p99)}`);
  console.log(`game / minimal: median ${(f.median / b.median).toFixed(2)}x, p99 ${(f.p99 / b.p99).toFixed(2)}x`);
  const pass = f.p99 <= BUDGET_P99_MS;
  console.log(`${pass ? "PASS" : "FAIL"}: the game's work per frame at p99 is ${f.p99.toFixed(2)} ms (budget ${BUDGET_P99_MS} ms)`);
} finally {
  await browser.close();
  game.server.close();
  minimal.server.close();
}
