// Key to picture in headless Chromium, black-box: a key sent through the
// browser's own input path (DevTools' Input.dispatchKeyEvent, as a keyboard
// would reach the page), and the first animation frame whose canvas shows
// the answer. A script installed before the page's own stamps the press (the
// keydown event's timeStamp, taken as the browser received it) and, from
// then on, reads the canvas in every requestAnimationFrame callback: the
// answer is timed at the start of the frame that first shows it, so the
// resolution is one display frame (16.7 ms at 60 Hz). As on the desktop,
// the game answers K at its prompt with its flight time, K held on for
// 1.5 s ends the flight; the floor pages answer F with an orange square: one
// paced at 50 Hz that reads the tick's keys and then presents
// (answer_tick.html), one that draws on keydown (answer_now.html). Rounds
// of every subject in turn, at random phases of the tick.
//   node bench/web/key_latency.mjs [BUILD_WEB_DIR] [ROUNDS] [PRESSES] [BEFORE_WEB_DIR]
import path from "node:path";
import { fileURLToPath } from "node:url";

import { serveFolder } from "../../tools/serve_web.mjs";
import { launchBrowser } from "../../tests/web/browser.mjs";

const webDir = process.argv[2] || "build-web";
const ROUNDS = Number(process.argv[3] || 4);
const PRESSES = Number(process.argv[4] || 50);
const beforeDir = process.argv[5];
const here = path.dirname(fileURLToPath(import.meta.url));
const DESK = { viewport: { width: 800, height: 600 } };

// Installed before the page's scripts.
function answerProbe() {
  window.__press = null;  // { key, at, box, rgb }
  window.__answers = [];
  addEventListener("keydown", (e) => {
    if (window.__press && e.code === window.__press.key && !e.repeat) window.__press.at = e.timeStamp;
  }, { capture: true });
  const count = ([x0, y0, x1, y1], rgb) => {
    const canvas = document.querySelector("canvas");
    const d = canvas.getContext("2d").getImageData(x0, y0, x1 - x0, y1 - y0).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) n += ((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]) === rgb;
    return n;
  };
  window.__count = count;
  const look = (t) => {
    const p = window.__press;
    if (p && p.at !== null && count(p.box, p.rgb) > 0) {
      window.__answers.push(t - p.at);
      window.__press = null;
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function poll(page, test, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  while (!(await page.evaluate(test))) {
    if (Date.now() > end) throw new Error(`${what}: not within ${timeoutMs} ms`);
    await sleep(20);
  }
}

const KEYS = { k: { key: "k", code: "KeyK", windowsVirtualKeyCode: 75 },
               f: { key: "f", code: "KeyF", windowsVirtualKeyCode: 70 } };
const key = (cdp, type, name) => cdp.send("Input.dispatchKeyEvent", { type, ...KEYS[name], text: type === "keyDown" ? name : undefined });

// The game: the prompt (white) until K, then its flight time (grey).
const PROMPT = "__count([216, 242, 584, 260], 0xffffff) > 300";
const GAME = { key: "k", box: [340, 548, 460, 572], rgb: 0x808080, holdMs: 1500, ready: PROMPT };
const FLOOR = { key: "f", box: [395, 295, 405, 305], rgb: 0xff8000, holdMs: 0, ready: "true" };

async function round(browser, subject, out) {
  const context = await browser.newContext(DESK);
  try {
    const page = await context.newPage();
    await page.addInitScript(answerProbe);
    await page.goto(subject.url);
    const cdp = await context.newCDPSession(page);
    const a = subject.answer;
    await poll(page, a.ready, `${subject.name}: ready`);
    await sleep(500);
    let lost = 0;
    for (let done = 0; done < PRESSES; ) {
      await poll(page, a.ready, `${subject.name}: ready`);
      await poll(page, `__count(${JSON.stringify(a.box)}, ${a.rgb}) === 0`, `${subject.name}: no answer showing`);
      await sleep(20 + Math.random() * 20);
      await page.evaluate(([k, box, rgb]) => { window.__press = { key: k, at: null, box, rgb }; },
                          [KEYS[a.key].code, a.box, a.rgb]);
      const sent = Date.now();
      await key(cdp, "keyDown", a.key);
      const answered = () => page.evaluate((n) => window.__answers.length > n, done);
      let answers = false;
      while (Date.now() - sent < 1000 && !(answers = await answered())) await sleep(5);
      const left = sent + a.holdMs - Date.now();
      if (left > 0) await sleep(left);
      await key(cdp, "keyUp", a.key);
      if (answers) ++done;
      else if (++lost > PRESSES) throw new Error(`${subject.name}: no answers`);
      await page.evaluate(() => { window.__press = null; });
      await sleep(60);
    }
    out.push(...(await page.evaluate(() => window.__answers)));
  } finally {
    await context.close();
  }
}

const pct = (values, p) => {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil((p / 100) * s.length) - 1))];
};

const site = await serveFolder(webDir, 0);
const old = beforeDir ? await serveFolder(beforeDir, 0) : null;
const bench = await serveFolder(here, 0);
const browser = await launchBrowser();
try {
  const subjects = [
    { name: "game", what: "the game (this build)", url: site.url, answer: GAME },
    { name: "tick", what: "floor: 50 Hz page, keys then present", url: bench.url + "answer_tick.html", answer: FLOOR },
    { name: "now", what: "floor: page that draws on keydown", url: bench.url + "answer_now.html", answer: FLOOR },
  ];
  if (old) subjects.push({ name: "before", what: "the game (the before build)", url: old.url, answer: GAME });
  const runs = Object.fromEntries(subjects.map((s) => [s.name, []]));
  for (let r = 0; r < ROUNDS; ++r) for (const s of subjects) await round(browser, s, runs[s.name]);
  console.log(`Key to picture in headless Chromium ${browser.version()}: ${ROUNDS} rounds of ${PRESSES} presses ` +
              "for every subject in turn; the key's timeStamp to the first animation frame showing the answer " +
              "(resolution: one display frame)");
  console.log(`${"key to picture, ms".padEnd(40)} presses     p50     p90     p99     max`);
  const f = (v) => v.toFixed(2).padStart(7);
  for (const s of subjects) {
    const v = runs[s.name];
    console.log(`${s.what.padEnd(40)} ${String(v.length).padStart(7)} ${f(pct(v, 50))} ${f(pct(v, 90))} ` +
                `${f(pct(v, 99))} ${f(pct(v, 100))}`);
  }
  const g = runs.game, t = runs.tick;
  const ratio = pct(g, 50) / pct(t, 50), over = pct(g, 99) - pct(t, 99);
  console.log(`${ratio <= 1.1 ? "PASS" : "FAIL"}: Chromium: key to picture p50 ${ratio.toFixed(2)}x the 50 Hz page's ` +
              "(goal 1.1x)");
  console.log(`${over <= 2 ? "PASS" : "FAIL"}: Chromium: key to picture p99 ${over.toFixed(2)} ms over the 50 Hz ` +
              `page's (goal 2 ms)`);
  console.log(`floor: the 50 Hz page p50 ${pct(t, 50).toFixed(2)} ms, p99 ${pct(t, 99).toFixed(2)} ms; ` +
              `the game p50 ${pct(g, 50).toFixed(2)} ms, p99 ${pct(g, 99).toFixed(2)} ms`);
  if (old) console.log(`(the before build: p50 ${(pct(runs.before, 50) / pct(t, 50)).toFixed(2)}x the 50 Hz page's, ` +
                       `p99 ${pct(runs.before, 99).toFixed(2)} ms)`);
} finally {
  await browser.close();
  site.server.close();
  old?.server.close();
  bench.server.close();
}
