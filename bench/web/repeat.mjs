// A repeat visit, from navigation to the game's first frame, on the phone's
// network of startup.mjs (150 ms round trip, 1.6 Mbit/s down), in headless
// Chromium: the page kept by its worker, online and offline, against the
// same page with no worker and the browser's HTTP cache warm (the page
// revalidated, the files named by the build's digest kept, as `make
// serve-web` says; a host that revalidates every file, as before, is only
// slower); the same again on loopback, where the worker has no network
// to save and costs its own start. Each visit follows a first one in the same profile, in a
// context of its own; the subjects are interleaved over the rounds. What a
// repeat visit with the worker asks of the server is counted too: the
// worker's check alone, and none of the game's files. Each goal is judged
// on the rounds' own ratios, a visit with the worker against the one with
// no worker of the same round, by the interval of their median
// (bench/web/verdict.mjs).
//   node bench/web/repeat.mjs [BUILD_WEB_DIR] [ROUNDS]
import { serveFolder } from "../../tools/serve_web.mjs";
import { launchBrowser } from "../../tests/web/browser.mjs";
import { budgetLine, interval, median } from "./verdict.mjs";
import { BYTES_PER_S, RTT_MS, emulatePhoneNetwork, firstFrameProbe } from "./phone.mjs";

const webDir = process.argv[2] || "build-web";
const ROUNDS = Number(process.argv[3] || 7);
const GOAL = 1.0;

async function emulatePhone(context, page, phone) {
  if (phone) await emulatePhoneNetwork(context, page);
}

async function load(page, url) {
  await page.goto(url, { waitUntil: "commit" });
  await page.waitForFunction(() => window.__firstFrame !== undefined, null, { timeout: 60000, polling: 50 });
  return page.evaluate(() => window.__firstFrame);
}

// The worker done with the first visit: the build kept, nothing installing.
async function kept(page) {
  for (let i = 0; i < 600; ++i) {
    const done = await page.evaluate(async () => {
      const r = await navigator.serviceWorker.getRegistration();
      return !!(r && r.active && r.active.state === "activated" && !r.installing &&
                (await caches.keys()).some((n) => n.startsWith("skarvel-build-")));
    });
    if (done) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error("the worker did not keep the build");
}

// One repeat visit: a first visit, then the one timed, with the server's
// requests during it.
async function repeatVisit(browser, { worker, offline, phone }) {
  const site = await serveFolder(webDir);
  const log = [];
  site.server.on("request", (request) => log.push(request.url));
  const context = await browser.newContext({ viewport: { width: 800, height: 600 },
                                             serviceWorkers: worker ? "allow" : "block" });
  try {
    await context.addInitScript(firstFrameProbe);
    const first = await context.newPage();
    await emulatePhone(context, first, phone);
    await load(first, site.url);
    if (worker) await kept(first);
    await first.close();
    const page = await context.newPage();
    await emulatePhone(context, page, phone);
    if (offline) {
      site.server.close();
      site.server.closeAllConnections();
      await context.setOffline(true);
    }
    const from = log.length;
    const ms = await load(page, site.url);
    // The worker's check follows the first frame: waited for, online.
    for (let i = 0; worker && !offline && i < 100 && !log.slice(from).includes("/sw.js"); ++i)
      await new Promise((resolve) => setTimeout(resolve, 100));
    const asked = log.slice(from);
    return { ms, asked };
  } finally {
    await context.close();
    site.server.close();
  }
}

const browser = await launchBrowser();
try {
  const subjects = [
    { what: "no worker, HTTP cache warm", worker: false, offline: false, phone: true },
    { what: "the worker, online", worker: true, offline: false, phone: true },
    { what: "the worker, offline", worker: true, offline: true, phone: true },
    { what: "loopback: no worker, warm", worker: false, offline: false, phone: false },
    { what: "loopback: the worker", worker: true, offline: false, phone: false },
  ];
  const runs = subjects.map(() => []);
  for (let round = 0; round < ROUNDS; ++round)
    for (const [i, subject] of subjects.entries()) runs[i].push(await repeatVisit(browser, subject));

  console.log(`Repeat visit to the first frame on an emulated phone's network (${RTT_MS} ms round trip, ` +
              `${BYTES_PER_S * 8 / 1e6} Mbit/s down), headless Chromium ${browser.version()}, ${ROUNDS} rounds ` +
              `interleaved, medians:`);
  const medians = runs.map((r) => median(r.map((v) => v.ms)));
  for (const [i, subject] of subjects.entries()) {
    const asked = [...new Set(runs[i].flatMap((r) => r.asked))].sort().join(" ") || "nothing";
    const against = subject.phone ? 0 : 3;
    console.log(`${subject.what.padEnd(30)} ${medians[i].toFixed(0).padStart(6)} ms  ` +
                `${(medians[i] / medians[against]).toFixed(2)}x  (asked the server for: ${asked})`);
  }
  // Round by round: the visit with the worker over the one without.
  const paired = (a, b) => runs[a].map((r, i) => r.ms / runs[b][i].ms);
  budgetLine("repeat visit with the worker, online,", paired(1, 0), GOAL, "the warm HTTP cache's");
  budgetLine("repeat visit with the worker, offline,", paired(2, 0), GOAL, "the warm HTTP cache's");
  // No player's network is loopback's: the worker's own start shows there, beside the goals.
  const start = interval(paired(4, 3));
  console.log(`note: on loopback, with no round trip to save, the worker's start: ${start.median.toFixed(2)}x ` +
              `[${start.low.toFixed(2)}, ${start.high.toFixed(2)}] the warm HTTP cache's`);
  // The page itself comes from the worker; only the worker's own file is asked after.
  const game = runs[1].flatMap((r) => r.asked).filter((url) => url !== "/sw.js");
  console.log(`${game.length === 0 ? "PASS" : "FAIL"}: a repeat visit asks the server for no file of the ` +
              `game, only for sw.js (${game.length ? game.join(" ") : "none else"})`);
} finally {
  await browser.close();
}
