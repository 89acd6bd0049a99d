// Takes the README's pictures of the page on phones, at the phones' own
// pixel ratios and in their device pixels: the ready screen with the touch
// buttons, held landscape (844x390 at ratio 3) and portrait (412x915 at
// ratio 2.625), in headless Chromium.
//
// Usage: node tools/touch_pictures.mjs WEB_DIR OUT_DIR
import fs from "node:fs";
import path from "node:path";

import { frameProbe, launchBrowser, waitFor } from "../tests/web/browser.mjs";
import { serveFolder } from "./serve_web.mjs";

const [webDir, outDir] = process.argv.slice(2);
if (!webDir || !outDir) {
  console.error("usage: node tools/touch_pictures.mjs WEB_DIR OUT_DIR");
  process.exit(2);
}
const PICTURES = [
  { file: "touch_landscape.png", width: 844, height: 390, ratio: 3 },
  { file: "touch_portrait.png", width: 412, height: 915, ratio: 2.625 },
];

const { server, url } = await serveFolder(webDir);
const browser = await launchBrowser();
try {
  for (const { file, width, height, ratio } of PICTURES) {
    const context = await browser.newContext({
      viewport: { width, height }, deviceScaleFactor: ratio, hasTouch: true, isMobile: true,
    });
    const page = await context.newPage();
    await page.addInitScript(frameProbe);
    await page.goto(url);
    await waitFor(page, "prompt");
    await page.locator(".thruster").first().waitFor({ state: "visible" });
    // Straight from Chromium, in device pixels.
    const cdp = await context.newCDPSession(page);
    const { data } = await cdp.send("Page.captureScreenshot", {
      format: "png", clip: { x: 0, y: 0, width, height, scale: ratio },
    });
    fs.writeFileSync(path.join(outDir, file), Buffer.from(data, "base64"));
    console.log(`wrote ${path.join(outDir, file)} (${width}x${height} at ratio ${ratio})`);
    await context.close();
  }
} finally {
  await browser.close();
  server.close();
}
