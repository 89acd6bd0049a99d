// An outside look at the page: Lighthouse's mobile audit (its default: a
// mid-range phone on a slow 4G network, throttled by simulation) of the site
// served by tools/serve_web.mjs, in the system's Chromium. Prints each
// category's score against its goal, and every audit that fell short.
//   node tools/audit/audit.mjs [BUILD_WEB_DIR]     (make audit-web)
import { execFileSync } from "node:child_process";
import * as chromeLauncher from "chrome-launcher";
import lighthouse from "lighthouse";

import { serveFolder } from "../serve_web.mjs";

const webDir = process.argv[2] || "build-web";
const GOALS = { performance: 100, accessibility: 100, "best-practices": 100, seo: 100 };

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"], { encoding: "utf8" }).trim();
}

const site = await serveFolder(webDir);
const chrome = await chromeLauncher.launch({
  chromePath: chromiumPath(),
  chromeFlags: ["--headless=new", "--disable-background-networking", "--disable-component-update",
                ...(process.getuid?.() === 0 ? ["--no-sandbox"] : [])],
});
let met = true;
try {
  const { lhr } = await lighthouse(site.url, { port: chrome.port, output: "json", logLevel: "error",
                                               onlyCategories: Object.keys(GOALS) });
  console.log(`Lighthouse ${lhr.lighthouseVersion}, ${lhr.configSettings.formFactor}, ` +
              `${lhr.environment.hostUserAgent.match(/Chrome\/[\d.]+/)?.[0]}, ${site.url}:`);
  for (const [id, goal] of Object.entries(GOALS)) {
    const category = lhr.categories[id];
    const score = Math.round(category.score * 100);
    met &&= score >= goal;
    console.log(`${score >= goal ? "PASS" : "FAIL"}: ${category.title} ${score} (goal ${goal})`);
    for (const { id: audit } of category.auditRefs) {
      const result = lhr.audits[audit];
      if (result.score !== null && result.score < 1 && result.scoreDisplayMode !== "informative")
        console.log(`  ${audit}: ${result.title}${result.displayValue ? ` (${result.displayValue})` : ""}`);
    }
  }
} finally {
  await chrome.kill();
  site.server.close();
}
process.exit(met ? 0 : 1);
