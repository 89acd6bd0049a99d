// What a frame of the page costs the machine, in headless Chromium: the
// scheduler time of every one of the browser's processes (renderer, GPU,
// browser with its utilities) per frame, and the page's main-thread work per
// frame, each subject beside its baseline pages, over rounds:
//   - the game in flight, four thrusters held, against a minimal page that
//     clears and presents an 800x600 canvas at 50 Hz (minimal.html);
//   - the game at its prompt, in the same page once the flight's flames
//     have faded, against a page that only wakes at 50 Hz (empty.html);
//   - both baselines again listening for game pads, the floor of a page
//     that takes them (printed under the goals, and budgeted against);
//   - both in flight again on a phone's screen, 844x390 at ratio 3, the
//     minimal canvas shown as large as the game's.
// The game is measured on a repeat visit, as a player's visits after the
// first are: the first visit's one copy of the build by the worker, done
// in the background, is past. The game and its two baselines run at once,
// each in a browser of its own, and are measured over the same span: the
// other work on the machine weighs on all three alike.
// Pages come from a server of the bench's own that isolates them across
// origins (COOP and COEP), which gives performance.now() 5 us steps. A
// frame's main-thread work runs from the timer's wake-up (a setTimeout
// callback: emscripten_sleep wakes the game through one) to the next sleep.
// Each goal is judged on the rounds' own ratios, the subject against its
// baseline of the same span, by the interval of their median
// (bench/web/verdict.mjs): PASS, FAIL or UNSURE; the phone's p99 on all
// the rounds' frames together.
//   node bench/web/frame_work.mjs [BUILD_WEB_DIR] [ROUNDS] [SPAN_MS]
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { serveFolder } from "../../tools/serve_web.mjs";
import { launchBrowser } from "../../tests/web/browser.mjs";
import { budgetLine, goalLine, median, quantileRatioLine } from "./verdict.mjs";

const webDir = process.argv[2] || "build-web";
const ROUNDS = Number(process.argv[3] || 10);
const SPAN_MS = Number(process.argv[4] || 2000);  // a flight lasts about 3.5 s
// Nothing ends the prompt and the pages that only wake: a span three times
// as long there, since a frame of theirs is a tenth of a flight's and the
// browser's own chores weigh on it the more.
const STILL_SPAN_MS = 3 * SPAN_MS;
const SETTLE_MS = 1500;  // past the work a fresh page does after loading
const WARM_FLIGHTS = 2;
const here = path.dirname(fileURLToPath(import.meta.url));
const ISOLATED = { "Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp" };
const PHONE = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3 };
const DESK = { viewport: { width: 800, height: 600 } };

// Installed before the page's scripts: counts wakes and times the work of each.
function workProbe() {
  const schedule = window.setTimeout.bind(window);
  let wokeAt = null;
  window.__work = [];
  window.__wakes = 0;
  window.__recording = false;
  // When the page last put a picture on a canvas: the prompt is still once
  // nothing has been put for a while.
  window.__lastPut = performance.now();
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    window.__lastPut = performance.now();
    return put.apply(this, args);
  };
  window.setTimeout = function (callback, ms, ...rest) {
    const now = performance.now();
    if (wokeAt !== null && window.__recording) window.__work.push(now - wokeAt);
    wokeAt = null;
    return schedule(() => {
      wokeAt = performance.now();
      ++window.__wakes;
      callback(...rest);
    }, ms);
  };
}

// --- The browser's processes, from /proc ---

const parentOf = (pid) => {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
  return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
};

function childrenByParent() {
  const children = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const parent = parentOf(name);
      children.set(parent, [...(children.get(parent) || []), Number(name)]);
    } catch {
      // gone meanwhile
    }
  }
  return children;
}

// The processes below the roots: one browser and every process it started.
function browserProcesses(roots) {
  const children = childrenByParent();
  const found = [...roots];
  for (let todo = [...roots]; todo.length; ) {
    const kids = children.get(todo.pop()) || [];
    found.push(...kids);
    todo.push(...kids);
  }
  return found;
}

// A browser of its own, with the processes this one started for it.
async function ownBrowser() {
  const before = new Set(childrenByParent().get(process.pid) || []);
  const browser = await launchBrowser();
  browser.roots = (childrenByParent().get(process.pid) || []).filter((pid) => !before.has(pid));
  return browser;
}

function kindOf(pid) {
  const type = /--type=([\w-]+)/.exec(fs.readFileSync(`/proc/${pid}/cmdline`, "utf8"));
  return !type ? "browser" : { renderer: "renderer", "gpu-process": "gpu" }[type[1]] || "browser";
}

// Nanoseconds each process's threads have run, by the scheduler's count.
function cpuSnapshot(browser) {
  const seen = new Map();
  for (const pid of browserProcesses(browser.roots)) {
    try {
      let ns = 0;
      const threads = new Map();
      for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
        const t = Number(fs.readFileSync(`/proc/${pid}/task/${task}/schedstat`, "utf8").split(" ")[0]);
        const name = fs.readFileSync(`/proc/${pid}/task/${task}/comm`, "utf8").trim();
        threads.set(name, (threads.get(name) || 0) + t);
        ns += t;
      }
      seen.set(pid, { kind: kindOf(pid), ns, threads });
    } catch {
      // gone meanwhile
    }
  }
  return seen;
}

function cpuSpent(before, after) {
  const spent = { renderer: 0, gpu: 0, browser: 0 };
  for (const [pid, { kind, ns }] of after) spent[kind] += ns - (before.get(pid)?.ns ?? 0);
  return spent;
}

// The same by thread name ("renderer CrRendererMain", "gpu VizCompositorTh"...).
function threadsSpent(before, after) {
  const spent = new Map();
  for (const [pid, { kind, threads }] of after)
    for (const [name, ns] of threads) {
      const key = `${kind} ${name}`;
      spent.set(key, (spent.get(key) || 0) + ns - (before.get(pid)?.threads.get(name) ?? 0));
    }
  return spent;
}

// --- Subjects ---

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
const PROMPT = `inkCount(${JSON.stringify([200, 235, 600, 265, 0xffffff])}) > 1200`;
const FLIGHT_TIME = `inkCount(${JSON.stringify([320, 548, 480, 572, 0x808080])}) > 100`;
const KEYS = ["d", "f", "j", "k"];
// The worker's copy of the build, made once on a first visit.
const KEPT = `!navigator.serviceWorker || navigator.serviceWorker.getRegistration().then((r) =>
  !!(r && r.active && r.active.state === "activated" && !r.installing))`;

const game = {
  // Brought to its prompt, then to a flight just begun.
  async ready(page) {
    await poll(page, PROMPT, "the prompt");
  },
  // The frames of a player's visits: a first visit has the worker copy the
  // build into the browser's storage, once, in the background; measured from
  // the visit after, which has that done, as every later visit has.
  async revisit(page) {
    await game.ready(page);
    await poll(page, KEPT, "the worker's copy of the build");
    await page.reload();
    await game.ready(page);
  },
  // Under way once the prompt has gone (the last flight's time stays on
  // the prompt's screen).
  async fly(page) {
    for (const key of KEYS) await page.keyboard.down(key);
    await poll(page, `!(${PROMPT}) && ${FLIGHT_TIME}`, "a flight");
  },
  // A span counts only if the flight outlasted it.
  stillFlying: (page) => page.evaluate(`!(${PROMPT})`),
  async land(page) {
    await poll(page, PROMPT, "the end of the flight");
    for (const key of KEYS) await page.keyboard.up(key);
  },
  // Back at the prompt once the last flight's flames have faded: nothing
  // put on the canvas for a second.
  async still(page) {
    await game.ready(page);
    await poll(page, "performance.now() - window.__lastPut > 1000", "a still prompt");
  },
  // The first flights after loading pay for the browser's optimising compile
  // of the code, on the renderer's background threads (0.09 ms a frame in
  // the first, 0.04 in the second, nothing from the third on), which a
  // player pays once a visit: WARM_FLIGHTS flights first, unmeasured, past
  // the last of it.
  async warm(page) {
    for (let i = 0; i < WARM_FLIGHTS; ++i) {
      await game.ready(page);
      await game.fly(page);
      await game.land(page);
    }
    await game.ready(page);
  },
};

// Each group: the game (prepared in its page, then started), and its two
// baselines beside it, the one listening for pads and the one without,
// each in its own browser; then, in the same page, what the game does next
// against two baselines of its own.
function groups(urls, phoneCanvas) {
  const flying = { start: game.fly, check: game.stillFlying, after: game.land };
  return [
    [{ name: "flight", what: "game in flight, four thrusters held", device: DESK, url: urls.game,
       prepare: async (page) => { await game.revisit(page); await game.warm(page); }, ...flying },
     // Listening for pads, as the game does: no page can learn of a pad
     // without the browser polling for it.
     { name: "minimalPads", what: "minimal page listening for pads", url: urls.bench + "minimal.html?pads" },
     { name: "minimal", what: "minimal page: clear and present at 50 Hz", url: urls.bench + "minimal.html" }],
    // The same page back at its prompt, once its flames have faded: as a
    // player's page waits between flights. Straight after loading, the
    // browser's optimising compile of the code runs on for some 13 s at the
    // prompt (0.35 ms a frame at first, 0.2 once past it), which a player
    // pays once a visit, as the first flights' is.
    [{ name: "prompt", what: "game at its prompt, after its flights", prepare: game.still, start: async () => {},
       still: true },
     { name: "emptyPads", what: "empty page listening for pads", url: urls.bench + "empty.html?pads" },
     { name: "empty", what: "empty page: wakes at 50 Hz", url: urls.bench + "empty.html" }],
    [{ name: "phoneFlight", what: "game in flight, 844x390 at ratio 3", device: PHONE, url: urls.game,
       prepare: async (page) => { await game.revisit(page); await game.warm(page); }, ...flying },
     { name: "phoneMinimal", what: "minimal page, canvas as large, 844x390 at ratio 3",
       url: () => urls.bench + `minimal.html?${new URLSearchParams(phoneCanvas())}` },
     // The same by the game's own way: whole pixels into a second canvas, the
     // browser smoothing down the rest; the goal's baseline stays the one above.
     { name: "phoneMinimalView", what: "minimal page, enlarged as the game is, 844x390",
       url: () => urls.bench + `minimal.html?${new URLSearchParams({ ...phoneCanvas(),
                                                                    k: Math.ceil((phoneCanvas().w * 3) / 800) })}` }],
  ];
}

// A fresh context of browser with subject's page loaded.
async function open(browser, subject, device) {
  const context = await browser.newContext(device);
  const page = await context.newPage();
  await page.addInitScript(workProbe);
  await page.addInitScript(`window.inkCount = ${inkCount}`);
  await page.goto(typeof subject.url === "function" ? subject.url() : subject.url);
  if (!(await page.evaluate(() => self.crossOriginIsolated))) throw new Error(`${subject.name}: not isolated`);
  return { context, page, browser };
}

// One span of the pages at once: each one's CPU per frame by kind (ms) and
// its main-thread work per frame (ms).
async function span(opened, ms) {
  const wakes0 = await Promise.all(opened.map(({ page }) =>
    page.evaluate(() => { window.__work = []; window.__recording = true; return window.__wakes; })));
  const cpu0 = opened.map(({ browser }) => cpuSnapshot(browser));
  await new Promise((r) => setTimeout(r, ms));
  const cpu1 = opened.map(({ browser }) => cpuSnapshot(browser));
  const ends = await Promise.all(opened.map(({ page }) => page.evaluate(() => {
    window.__recording = false;
    return { wakes: window.__wakes, work: window.__work };
  })));
  return opened.map((_, i) => {
    const frames = ends[i].wakes - wakes0[i];
    const spent = cpuSpent(cpu0[i], cpu1[i]);
    const perFrame = Object.fromEntries(Object.entries(spent).map(([k, ns]) => [k, ns / 1e6 / frames]));
    perFrame.total = perFrame.renderer + perFrame.gpu + perFrame.browser;
    const threads = new Map([...threadsSpent(cpu0[i], cpu1[i])].map(([k, ns]) => [k, ns / 1e6 / frames]));
    return { frames, perFrame, work: ends[i].work, threads };
  });
}

// One round of a group: the baselines loaded and settled while the game
// waits at its prompt, then the game started and all three measured; a
// flight that ended within the span is flown again. The game's page is
// opened for the group (game) or carried on from the last (carried).
async function measureGroup(browsers, [subject, ...baselines], carried) {
  const own = carried || (await open(browsers[0], subject, subject.device));
  const device = subject.device || carried.device;
  own.device = device;
  const others = [];
  try {
    // The baselines load and settle while the game gets ready.
    const opening = Promise.all(baselines.map(async (baseline, i) => {
      others[i] = await open(browsers[i + 1], baseline, device);
      await new Promise((r) => setTimeout(r, SETTLE_MS));
    }));
    opening.catch(() => {});  // waited for below
    if (subject.prepare) await subject.prepare(own.page);
    await opening;
    for (let attempt = 0; ; ++attempt) {
      await subject.start(own.page);
      const figures = await span([own, ...others], subject.still ? STILL_SPAN_MS : SPAN_MS);
      const valid = !subject.check || (await subject.check(own.page));
      if (subject.after) await subject.after(own.page);
      if (valid) return { own, figures: Object.fromEntries([subject, ...baselines].map((s, i) => [s.name, figures[i]])) };
      if (attempt >= 3) throw new Error(`${subject.name}: the flight kept ending within the span`);
    }
  } finally {
    for (const other of others) if (other) await other.context.close();
  }
}

// The game's canvas on the phone's screen, for the minimal page to match.
async function phoneCanvasOf(browser, url) {
  const context = await browser.newContext(PHONE);
  try {
    const page = await context.newPage();
    await page.addInitScript(`window.inkCount = ${inkCount}`);
    await page.goto(url);
    await game.ready(page);
    return await page.evaluate(() => {
      const r = document.getElementById("screen").getBoundingClientRect();
      return { x: r.x, y: r.y, w: r.width, h: r.height };
    });
  } finally {
    await context.close();
  }
}

const quantile = (values, q) => {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};

const site = await serveFolder(webDir, 0, { headers: ISOLATED });
const bench = await serveFolder(here, 0, { headers: ISOLATED });
// The game's, the baselines with pads', the baselines without.
const browsers = [await ownBrowser(), await ownBrowser(), await ownBrowser()];
const browser = browsers[0];
try {
  const phone = await phoneCanvasOf(browser, site.url);
  const measured = groups({ game: site.url, bench: bench.url }, () => phone);
  const list = measured.flat();
  const runs = Object.fromEntries(list.map((s) => [s.name, []]));
  // A round whose page crashed is said and measured again, once.
  const crashes = [];
  for (let round = 0; round < ROUNDS; ++round) {
    const figures = {};
    let carried = null;
    try {
      for (const group of measured) {
        const measuredGroup = await measureGroup(browsers, group, group[0].url ? null : carried);
        if (carried && carried !== measuredGroup.own) await carried.context.close();
        carried = measuredGroup.own;
        Object.assign(figures, measuredGroup.figures);
      }
    } catch (e) {
      if (!/crash/i.test(e.message) || crashes.length >= 1) throw e;
      crashes.push(`round ${round + 1}: ${e.message.split("\n")[0]}`);
      --round;
      continue;
    } finally {
      if (carried) await carried.context.close().catch(() => {});
    }
    for (const [name, f] of Object.entries(figures)) runs[name].push(f);
  }
  for (const crash of crashes) console.log(`note: a page crashed, its round measured again (${crash})`);

  const figures = {};
  for (const subject of list) {
    const r = runs[subject.name];
    const cpu = (kind) => median(r.map((x) => x.perFrame[kind]));
    const work = r.flatMap((x) => x.work);
    figures[subject.name] = {
      frames: r.reduce((n, x) => n + x.frames, 0),
      renderer: cpu("renderer"), gpu: cpu("gpu"), browser: cpu("browser"), total: cpu("total"),
      workMedian: median(work), workP99: quantile(work, 0.99),
    };
  }
  const ms = (v) => v.toFixed(3).padStart(7);
  console.log(`Per frame in headless Chromium ${browser.version()}, ${ROUNDS} rounds of ${SPAN_MS} ms ` +
              `(${STILL_SPAN_MS} ms at the prompt and for the pages that only wake), ` +
              "each subject and its two baselines at once, in browsers of their own; CPU as medians of the " +
              "rounds, main-thread work over all frames (ms):");
  console.log("                                                    frames  renderer     gpu browser   total" +
              " | work median    p99");
  for (const subject of list) {
    const f = figures[subject.name];
    console.log(`${subject.what.padEnd(52)}${String(f.frames).padStart(6)}  ${ms(f.renderer)} ${ms(f.gpu)} ` +
                `${ms(f.browser)} ${ms(f.total)} |     ${ms(f.workMedian)} ${ms(f.workP99)}`);
  }
  // Where the difference goes, thread by thread, in the rounds' medians.
  const threadMedians = (name) => {
    const keys = new Set(runs[name].flatMap((x) => [...x.threads.keys()]));
    return new Map([...keys].map((k) => [k, median(runs[name].map((x) => x.threads.get(k) || 0))]));
  };
  for (const [a, b] of [["flight", "minimalPads"], ["prompt", "emptyPads"], ["phoneFlight", "phoneMinimal"]]) {
    const ta = threadMedians(a), tb = threadMedians(b);
    const diff = [...new Set([...ta.keys(), ...tb.keys()])]
      .map((k) => [k, (ta.get(k) || 0) - (tb.get(k) || 0)])
      .sort((x, y) => Math.abs(y[1]) - Math.abs(x[1])).slice(0, 5);
    console.log(`${a} - ${b}, largest by thread (ms/frame): ` +
                diff.map(([k, v]) => `${k} ${v >= 0 ? "+" : ""}${v.toFixed(3)}`).join(", "));
  }
  console.log(`The phone's canvas: ${phone.w}x${phone.h} page pixels at (${phone.x}, ${phone.y}).`);
  const ratio = (a, b, key) => figures[a][key] / figures[b][key];
  // A kind that did nothing in the baseline has no ratio.
  const x = (a, b, key) => (figures[b][key] > 0.001 ? ratio(a, b, key).toFixed(2) + "x" : "-");
  const show = (a, b) => `CPU ${x(a, b, "total")} (renderer ${x(a, b, "renderer")}, gpu ${x(a, b, "gpu")}, ` +
    `browser ${x(a, b, "browser")}), work median ${x(a, b, "workMedian")}, p99 ${x(a, b, "workP99")}`;
  console.log(`in flight / minimal:            ${show("flight", "minimal")}`);
  console.log(`at the prompt / empty:          ${show("prompt", "empty")}`);
  console.log(`phone in flight / phone minimal: ${show("phoneFlight", "phoneMinimal")}`);
  console.log(`phone in flight / as enlarged:   ${show("phoneFlight", "phoneMinimalView")}`);
  console.log(`in flight / minimal with pads:   ${show("flight", "minimalPads")}`);
  console.log(`at the prompt / empty with pads: ${show("prompt", "emptyPads")}`);
  // Round by round: the subject's figure over its baseline's.
  const paired = (a, b, figure) => runs[a].map((x, i) => figure(x) / figure(runs[b][i]));
  const total = (x) => x.perFrame.total;
  // A page that takes pads keeps the browser's pad polling running, the
  // same with or without a pad: the floor of the first two goals, which are
  // set against it too.
  goalLine("in flight, total CPU per frame", paired("flight", "minimal", total), 1.0, "the minimal page",
           "the minimal page listening for pads", paired("minimalPads", "minimal", total));
  budgetLine("in flight, total CPU per frame", paired("flight", "minimalPads", total), 1.0,
             "the minimal page with pads");
  goalLine("at the prompt, total CPU per frame", paired("prompt", "empty", total), 1.2, "the empty page",
           "the empty page listening for pads", paired("emptyPads", "empty", total));
  budgetLine("at the prompt, total CPU per frame", paired("prompt", "emptyPads", total), 1.2,
             "the empty page with pads");
  quantileRatioLine("844x390 at ratio 3 in flight, main-thread work p99", runs.phoneFlight.flatMap((x) => x.work),
                    runs.phoneMinimal.flatMap((x) => x.work), 0.99, 1.3, "the minimal page as large");
} finally {
  // A browser whose page crashed may never answer its close.
  for (const b of browsers) await Promise.race([b.close(), new Promise((r) => setTimeout(r, 10000))]);
  site.server.close();
  bench.server.close();
}
