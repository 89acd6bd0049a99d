// From navigation to the game's first frame on a phone's network, in
// headless Chromium with its network emulated: 150 ms round trip, 1.6 Mbit/s
// down. The floor is two round trips (the page, then all it needs at once)
// plus the bytes of what the first frame needs, as sent compressed, at that
// rate. Served by tools/serve_web.mjs, compressed as a browser asks, and
// again with the browser asking for no compression; any further folders
// (another build of the site) are served and timed the same way, all of
// them interleaved over the rounds, each from an empty cache.
//   node bench/web/startup.mjs [BUILD_WEB_DIR] [ROUNDS] [OTHER_BUILD_WEB_DIR...]
import { serveFolder } from "../../tools/serve_web.mjs";
import { launchBrowser } from "../../tests/web/browser.mjs";
import { budgetLine, median } from "./verdict.mjs";
import { BYTES_PER_S, RTT_MS, emulatePhoneNetwork, firstFrameProbe } from "./phone.mjs";

const webDir = process.argv[2] || "build-web";
const ROUNDS = Number(process.argv[3] || 9);
const others = process.argv.slice(4);
const GOAL = 1.2;
// Measured so before the page fetched its code at once and the site was
// compressed: this bench with that build as a further folder, 5 rounds,
// median (2.53x its floor then).
const BEFORE = { ms: 1313, note: "skarvel.js added by page.js, nothing compressed" };
const NEEDED = ["page.css", "page.js", "skarvel.js", "skarvel.wasm"];

async function firstFrame(browser, url, plain) {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  try {
    const page = await context.newPage();
    await page.addInitScript(firstFrameProbe);
    const cdp = await emulatePhoneNetwork(context, page);
    await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
    if (plain) await cdp.send("Network.setExtraHTTPHeaders", { headers: { "Accept-Encoding": "identity" } });
    await page.goto(url, { waitUntil: "commit" });
    await page.waitForFunction(() => window.__firstFrame !== undefined, null, { timeout: 60000, polling: 50 });
    return await page.evaluate((needed) => {
      // By their plain names: the site's carry the build's digest.
      const files = performance.getEntriesByType("resource").filter((e) =>
        needed.includes(new URL(e.name).pathname.slice(1).replace(/\.[0-9a-f]{16}(\.\w+)$/, "$1")));
      const page = performance.getEntriesByType("navigation")[0];
      return { ms: window.__firstFrame, bytes: [page, ...files].reduce((n, e) => n + e.encodedBodySize, 0),
               files: files.length };
    }, NEEDED);
  } finally {
    await context.close();
  }
}


const sites = [];
const browser = await launchBrowser();
try {
  const site = await serveFolder(webDir);
  sites.push(site);
  const subjects = [
    { what: `${webDir}, compressed`, url: site.url, plain: false },
    { what: `${webDir}, uncompressed`, url: site.url, plain: true },
  ];
  for (const dir of others) {
    const other = await serveFolder(dir);
    sites.push(other);
    subjects.push({ what: `${dir}, as served`, url: other.url, plain: false });
  }
  const runs = subjects.map(() => []);
  for (let round = 0; round < ROUNDS; ++round)
    for (const [i, subject] of subjects.entries()) runs[i].push(await firstFrame(browser, subject.url, subject.plain));

  const bytes = median(runs[0].map((r) => r.bytes));
  const floor = 2 * RTT_MS + (bytes / BYTES_PER_S) * 1000;
  console.log(`First frame on an emulated phone's network (${RTT_MS} ms round trip, ${BYTES_PER_S * 8 / 1e6} Mbit/s ` +
              `down), headless Chromium ${browser.version()}, ${ROUNDS} rounds interleaved, medians:`);
  console.log(`floor: 2 round trips + ${bytes} bytes compressed = ${floor.toFixed(0)} ms`);
  for (const [i, subject] of subjects.entries()) {
    const ms = median(runs[i].map((r) => r.ms));
    console.log(`${subject.what.padEnd(40)} ${ms.toFixed(0).padStart(6)} ms  ${(ms / floor).toFixed(2)}x the floor` +
                `  (${median(runs[i].map((r) => r.bytes))} bytes of the page and ${runs[i][0].files} files)`);
  }
  console.log(`${"before this change".padEnd(40)} ${String(BEFORE.ms).padStart(6)} ms  ${(BEFORE.ms / floor).toFixed(2)}x` +
              ` the floor  (${BEFORE.note})`);
  // Each round against the floor of its own bytes (bench/web/verdict.mjs).
  const floorOf = (r) => 2 * RTT_MS + (r.bytes / BYTES_PER_S) * 1000;
  budgetLine("first frame", runs[0].map((r) => r.ms / floorOf(r)), GOAL, "the floor");
} finally {
  await browser.close();
  for (const s of sites) s.server.close();
}
