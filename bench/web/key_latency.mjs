// Key to picture in headless Chromium, black-box: a key sent through the
// browser's own input path (DevTools' Input.dispatchKeyEvent, as a keyboard
// would reach the page), and the first animation frame whose canvas shows
// the answer. A script installed before the page's own stamps the press (the
// keydown event's timeStamp, taken as the browser received it) and reads the
// canvas in every requestAnimationFrame callback: the answer is timed at the
// start of the first frame that shows it. Headless Chromium paces its frames
// at 60 Hz, a display frame (16.7 ms) of resolution, too coarse for a budget
// of 2 ms; with --disable-frame-rate-limit it draws a frame as soon as the
// last one is done while something changes, so while a press waits for its
// answer the script moves a 1x1 pixel outside the canvas every frame and the
// frames come back to back, a fraction of a millisecond apart (measured and
// printed: the method's resolution). The page's timers, which pace the game
// and the floors, run as before (their lateness is the same with the frames
// back to back). As on the desktop, the game answers K at its prompt with its
// flight time, K held on for 1.5 s ends the flight; the floor pages answer F
// with an orange square: one paced at 50 Hz that reads the tick's keys and
// then presents (answer_tick.html), one that draws on keydown
// (answer_now.html). Rounds of every subject, each subject loaded three
// times a round, the subjects' pages in turn; a round presses once in each
// 1/PRESSES of the tick in random order, reckoned from the last answers'
// frames (the page's clock, shared with this script's through the two
// clocks' time origins), as the desktop's probe does, and the rounds at
// different parts of each, so that the run presses once in each
// 1/(PRESSES * ROUNDS). Budgets on all the run's presses, judged on the
// interval of a paired bootstrap of the rounds (verdict.mjs's pooledInterval,
// the desktop's way).
//   node bench/web/key_latency.mjs [BUILD_WEB_DIR] [ROUNDS] [PRESSES] [BEFORE_WEB_DIR]
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { serveFolder } from "../../tools/serve_web.mjs";
import { launchBrowser } from "../../tests/web/browser.mjs";
import { pct, pooledBudgetLine, pooledInterval } from "./verdict.mjs";

const webDir = process.argv[2] || "build-web";
const ROUNDS = Number(process.argv[3] || 8);
const PRESSES = Number(process.argv[4] || 30);
// A page answers a whole number of its timers' milliseconds after the press
// plus an offset of its own: each round loads every subject this many times,
// to average it (bench/latency_lib.sh).
const LAUNCHES = 3;
if (PRESSES % LAUNCHES) throw new Error(`PRESSES must be a multiple of ${LAUNCHES}`);
const beforeDir = process.argv[5];
const TICK_MS = 20;
const here = path.dirname(fileURLToPath(import.meta.url));
const DESK = { viewport: { width: 800, height: 600 } };

// Installed before the page's scripts.
function answerProbe() {
  window.__press = null;  // { key, at, box, rgb }
  window.__answers = [];  // [latency, the answer frame's time]
  window.__frames = [];   // frame intervals while a press waited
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
  // The pixel that keeps frames coming while a press waits.
  const pixel = document.createElement("div");
  pixel.style.cssText = "position:fixed;right:0;bottom:0;width:1px;height:1px;background:#000;pointer-events:none";
  addEventListener("DOMContentLoaded", () => document.body.append(pixel));
  let last = 0, odd = false;
  const look = (t) => {
    const p = window.__press;
    if (p) {
      if (last) window.__frames.push(t - last);
      last = t;
      odd = !odd;
      pixel.style.opacity = odd ? "0.99" : "1";
    } else {
      last = 0;
    }
    if (p && p.at !== null && count(p.box, p.rgb) > 0) {
      window.__answers.push([t - p.at, performance.timeOrigin + t, performance.timeOrigin + p.at]);
      window.__press = null;
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const nowMs = () => performance.timeOrigin + performance.now();

// Sleeps until the moment (this process's clock, ms since the epoch), the
// last millisecond spun.
async function sleepUntil(at) {
  if (at - nowMs() > 2) await sleep(at - nowMs() - 2);
  while (nowMs() < at);
}

async function poll(page, test, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  while (!(await page.evaluate(test))) {
    if (Date.now() > end) throw new Error(`${what}: not within ${timeoutMs} ms`);
    await sleep(20);
  }
}

// A phase of the tick in each of n equal parts of it, in random order; with
// the tick cut into n * of parts, every of-th of them from part first, so
// that the launches of a round press once in each (key_latency.cpp's Phases).
function phases(n, of, first) {
  const p = Array.from({ length: n }, (_, i) => (TICK_MS * (first + i * of + Math.random())) / (n * of));
  for (let i = n - 1; i > 0; --i) {
    const j = Math.floor(Math.random() * (i + 1));
    [p[i], p[j]] = [p[j], p[i]];
  }
  return p;
}

// A moment on the subject's tick, from the last answers' frames: the
// latest, moved by the median of where the others fall on the tick around
// it, as one tick that came late would throw the phases of the next press.
function onTick(shown) {
  if (!shown.length) return nowMs();
  const latest = shown[shown.length - 1];
  const off = shown.slice(-9).map((t) => {
    const d = (((t - latest) % TICK_MS) + TICK_MS) % TICK_MS;
    return d >= TICK_MS / 2 ? d - TICK_MS : d;
  }).sort((a, b) => a - b);
  return latest + off[off.length >> 1];
}

const KEYS = { k: { key: "k", code: "KeyK", windowsVirtualKeyCode: 75 },
               f: { key: "f", code: "KeyF", windowsVirtualKeyCode: 70 } };
const key = (cdp, type, name) => cdp.send("Input.dispatchKeyEvent", { type, ...KEYS[name], text: type === "keyDown" ? name : undefined });

// The game: the prompt (white) until K, then its flight time (grey).
const PROMPT = "__count([216, 242, 584, 260], 0xffffff) > 300";
const GAME = { key: "k", box: [340, 548, 460, 572], rgb: 0x808080, holdMs: 1500, ready: PROMPT };
const FLOOR = { key: "f", box: [395, 295, 405, 305], rgb: 0xff8000, holdMs: 0, ready: "true" };

// One launch of the subject (a page of its own) for PRESSES / LAUNCHES presses,
// every `of`-th of the tick's parts from part `first`: its latencies, the
// frame intervals seen and how late the presses came.
async function launch(browser, subject, first, of) {
  const context = await browser.newContext(DESK);
  try {
    const page = await context.newPage();
    await page.addInitScript(answerProbe);
    await page.goto(subject.url);
    const cdp = await context.newCDPSession(page);
    const a = subject.answer;
    await poll(page, a.ready, `${subject.name}: ready`);
    await sleep(500);
    const ahead = phases(PRESSES / LAUNCHES, of, first);
    let lost = 0;
    const shown = [];  // when the answers showed, on the subject's tick
    const late = [];  // how long after its moment each press reached the page
    for (let done = 0; done < PRESSES / LAUNCHES; ) {
      await poll(page, a.ready, `${subject.name}: ready`);
      await poll(page, `__count(${JSON.stringify(a.box)}, ${a.rgb}) === 0`, `${subject.name}: no answer showing`);
      await page.evaluate(([k, box, rgb]) => { window.__press = { key: k, at: null, box, rgb }; },
                          [KEYS[a.key].code, a.box, a.rgb]);
      let at = onTick(shown) + ahead[done];
      while (at < nowMs() + 10) at += TICK_MS;
      await sleepUntil(at);
      const sent = Date.now();
      await key(cdp, "keyDown", a.key);
      const answered = () => page.evaluate((n) => window.__answers.length > n, done);
      let answers = false;
      while (Date.now() - sent < 1000 && !(answers = await answered())) await sleep(5);
      const left = sent + a.holdMs - Date.now();
      if (left > 0) await sleep(left);
      await key(cdp, "keyUp", a.key);
      if (answers) {
        const [, answered, pressed] = await page.evaluate((n) => window.__answers[n], done);
        shown.push(answered);
        late.push(pressed - at);
        ++done;
      } else if (++lost > PRESSES) {
        throw new Error(`${subject.name}: no answers`);
      }
      await page.evaluate(() => { window.__press = null; });
    }
    return { ...(await page.evaluate(() => ({ latencies: window.__answers.map(([l]) => l), frames: window.__frames }))), late };
  } finally {
    await context.close();
  }
}

// The p-th percentile by nearest rank.
const rank = (values, p) => {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil((p / 100) * s.length) - 1))];
};

const site = await serveFolder(webDir, 0);
const old = beforeDir ? await serveFolder(beforeDir, 0) : null;
const bench = await serveFolder(here, 0);
const browser = await launchBrowser(["--disable-frame-rate-limit"]);
try {
  const subjects = [
    { name: "game", what: "the game (this build)", url: site.url, answer: GAME },
    { name: "tick", what: "floor: 50 Hz page, keys then present", url: bench.url + "answer_tick.html", answer: FLOOR },
    { name: "now", what: "floor: page that draws on keydown", url: bench.url + "answer_now.html", answer: FLOOR },
  ];
  if (old) subjects.push({ name: "before", what: "the game (the before build)", url: old.url, answer: GAME });
  const rounds = Object.fromEntries(subjects.map((s) => [s.name, []]));
  const frames = [];
  const lates = [];
  const failed = [];
  // The subjects take turns page by page, so that a subject and its floor
  // see the same load seconds apart; a round presses once in each
  // 1/PRESSES of the tick, the rounds at different parts of each, so that
  // the run presses once in each 1/(PRESSES * ROUNDS) (bench/latency_lib.sh).
  for (let r = 0; r < ROUNDS; ++r) {
    for (const s of subjects) rounds[s.name].push([]);
    for (let part = 0; part < LAUNCHES; ++part) {
      for (const s of subjects) {
        const first = part * ROUNDS + r, of = LAUNCHES * ROUNDS;
        let got;
        try {
          got = await launch(browser, s, first, of);
        } catch (e) {
          // A page lost under load is loaded again once, and counted.
          if (!browser.isConnected()) throw e;
          failed.push(`${s.name}: ${e.message.split("\n")[0]}`);
          got = await launch(browser, s, first, of);
        }
        const { latencies: v, frames: seen, late: l } = got;
        rounds[s.name][r].push(...v);
        frames.push(...seen);
        lates.push(...l);
      }
    }
  }
  if (process.env.LAT_KEEP) {
    fs.mkdirSync(process.env.LAT_KEEP, { recursive: true });
    for (const s of subjects) rounds[s.name].forEach((v, r) => fs.writeFileSync(path.join(process.env.LAT_KEEP, `${s.name}.${r}`), v.map((x) => x.toFixed(3)).join("\n") + "\n"));
  }
  console.log(`Key to picture in headless Chromium ${browser.version()}: ${ROUNDS} rounds of ${PRESSES} presses ` +
              `for every subject, in ${LAUNCHES} pages each, the subjects' pages in turn, one press in each ` +
              `1/${PRESSES} of the tick a round, in each 1/${PRESSES * ROUNDS} a run ` +
              `(the presses reached the page ${rank(lates, 50).toFixed(1)} ms after their moment at the median, ` +
              `${rank(lates, 90).toFixed(1)} ms at p90); the key's timeStamp to the first ` +
              "animation frame showing the answer, frames back to back while a press waits (--disable-frame-rate-limit): " +
              `resolution, the frame interval, p50 ${rank(frames, 50).toFixed(2)} ms, p99 ${rank(frames, 99).toFixed(2)} ms ` +
              "(timestamps in steps of 0.1 ms)");
  if (failed.length) console.log(`(pages lost and loaded again: ${failed.length}: ${failed.join("; ")})`);
  console.log(`${"key to picture, ms".padEnd(40)} presses     p50     p90     p99     max`);
  const f = (v) => v.toFixed(2).padStart(7);
  const all = (name) => rounds[name].flat();
  for (const s of subjects) {
    const v = all(s.name);
    console.log(`${s.what.padEnd(40)} ${String(v.length).padStart(7)} ${f(pct(v, 50))} ${f(pct(v, 90))} ` +
                `${f(pct(v, 99))} ${f(pct(v, 100))}`);
  }
  // All the run's presses together, with the interval of a paired bootstrap of the rounds.
  const pooled = (name, p, how) => pooledInterval(rounds[name], rounds.tick, p, how);
  pooledBudgetLine("Chromium: key to picture p50", pooled("game", 50, "ratio"), 1.1, "the 50 Hz page's");
  pooledBudgetLine("Chromium: key to picture p99", pooled("game", 99, "ms"), 2, "over the 50 Hz page's", " ms");
  console.log(`  (Harrell-Davis over all rounds: the 50 Hz page p50 ${pct(all("tick"), 50).toFixed(2)} ms, ` +
              `p99 ${pct(all("tick"), 99).toFixed(2)} ms; the game p50 ${pct(all("game"), 50).toFixed(2)} ms, ` +
              `p99 ${pct(all("game"), 99).toFixed(2)} ms; the intervals from 1000 resamples of the rounds, paired)`);
  if (old) {
    const show = (i) => `${i.value.toFixed(3)} [${i.low.toFixed(3)}, ${i.high.toFixed(3)}]`;
    console.log(`  (the before build: p50 ${show(pooled("before", 50, "ratio"))}x the 50 Hz page's, ` +
                `p99 ${show(pooled("before", 99, "ms"))} ms over it)`);
  }
} finally {
  await browser.close();
  site.server.close();
  old?.server.close();
  bench.server.close();
}
