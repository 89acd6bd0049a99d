// The browser build's site as a web server of another user finds it: built
// afresh by a builder whose umask is 077, every file and the folder are
// readable by all, and each file has its compressed copies beside it, the
// same bytes whenever it is built: the whole site, icons and digest
// included, equals the one `make web` built in SKARVEL_WEB_DIR.
//   SKARVEL_WEB_DIR=build-web node --test tests/web/site_files.test.mjs
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, test } from "node:test";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

import { decodePng } from "./browser.mjs";

const SOURCE = fileURLToPath(new URL("../..", import.meta.url));
const WEB_DIR = process.env.SKARVEL_WEB_DIR || "build-web";
// All but the page and the worker carry the build's digest in their names.
const PLAIN = ["page.js", "page.css", "noscript.css", "skarvel.webmanifest", "skarvel.svg", "icon-192.png", "icon-512.png",
               "icon-maskable.png", "skarvel.js", "skarvel.wasm"];
const versioned = (digest) => ["index.html", "sw.js",
  ...PLAIN.map((name) => name.replace(/\.(\w+)$/, `.${digest}.$1`))];
// PNGs are compressed already.
const compressed = (name) => !name.endsWith(".png");
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "skarvel-site-"));

after(() => fs.rmSync(scratch, { recursive: true, force: true }));

// As `make web` builds it, in a tree of its own; the umask goes to the tools.
function buildSite(umask) {
  const tree = path.join(scratch, "tree"), site = path.join(scratch, "site");
  const env = { ...process.env, NODE_PATH: "/usr/share/nodejs" };
  const was = process.umask(umask);
  try {
    execFileSync("emcmake", ["cmake", "-S", SOURCE, "-B", tree, "-DCMAKE_BUILD_TYPE=Release",
                             `-DSKARVEL_WEB_DIR=${site}`], { env, stdio: "ignore" });
    execFileSync("cmake", ["--build", tree, "-j", "4"], { env, stdio: "ignore" });
  } finally {
    process.umask(was);
  }
  return { tree, site };
}

test("built under umask 077 the site is readable by all, each file beside its .gz and .br",
     { timeout: 600000 }, () => {
  const { tree, site } = buildSite(0o077);
  const mode = (file) => (fs.statSync(file).mode & 0o777).toString(8);
  assert.equal(mode(site), "755", "the site's folder");
  const names = fs.readdirSync(site).sort();
  const digest = /"([0-9a-f]{16})"/.exec(fs.readFileSync(path.join(site, "sw.js"), "utf8"))[1];
  const FILES = versioned(digest);
  assert.deepEqual(names, FILES.flatMap((f) => compressed(f) ? [f, f + ".br", f + ".gz"] : [f]).sort());
  for (const name of names) assert.equal(mode(path.join(site, name)), "644", name);
  for (const name of FILES.filter(compressed)) {
    const plain = fs.readFileSync(path.join(site, name));
    const gz = fs.readFileSync(path.join(site, name + ".gz"));
    assert.deepEqual(zlib.gunzipSync(gz), plain, name + ".gz");
    // No name and no time in the gzip header: the bytes follow the file alone.
    assert.equal(gz[3] & 0x08, 0, name + ".gz holds a name");
    assert.equal(gz.readUInt32LE(4), 0, name + ".gz holds a time");
    assert.deepEqual(zlib.brotliDecompressSync(fs.readFileSync(path.join(site, name + ".br"))), plain, name + ".br");
  }
  // Portals compress as they serve: the zip holds the files alone.
  const zipped = execFileSync("unzip", ["-Z1", path.join(tree, "skarvel-web.zip")], { encoding: "utf8" });
  assert.deepEqual(zipped.trim().split("\n").sort(), [...FILES].sort());

  // Built a second time, elsewhere, by make web: the same site.
  for (const name of names)
    assert.ok(fs.readFileSync(path.join(site, name)).equals(fs.readFileSync(path.join(WEB_DIR, name))),
              `${name} differs from ${WEB_DIR}'s`);
  // No time nor text in the icons: only the image and its background.
  for (const name of FILES.filter((f) => f.endsWith(".png"))) {
    const png = fs.readFileSync(path.join(site, name));
    const chunks = [];
    for (let at = 8; at < png.length; at += 12 + png.readUInt32BE(at)) chunks.push(png.toString("latin1", at + 4, at + 8));
    assert.deepEqual([...new Set(chunks)], ["IHDR", "bKGD", "IDAT", "IEND"], name);
  }
});

// The installed app's icons: their sizes, and the maskable one black to its
// edges with all of the drawing inside the circle of 80% that any mask keeps.
test("the icons have their sizes, and the maskable one keeps its drawing in the safe zone", () => {
  const digest = /"([0-9a-f]{16})"/.exec(fs.readFileSync(path.join(WEB_DIR, "sw.js"), "utf8"))[1];
  const icon = (name) => decodePng(fs.readFileSync(path.join(WEB_DIR, `${name}.${digest}.png`)));
  for (const [name, size] of [["icon-192", 192], ["icon-512", 512], ["icon-maskable", 512]])
    assert.deepEqual([icon(name).width, icon(name).height], [size, size], name);
  const mask = icon("icon-maskable");
  let outside = 0, drawn = 0;
  for (let y = 0; y < 512; ++y)
    for (let x = 0; x < 512; ++x) {
      assert.equal(mask.alpha(x, y), 255, `transparent at (${x}, ${y})`);
      const r = Math.hypot(x + 0.5 - 256, y + 0.5 - 256);
      if (mask.at(x, y) !== 0) (r > 0.4 * 512 ? ++outside : ++drawn);
    }
  assert.equal(outside, 0, "pixels drawn outside the safe zone");
  assert.ok(drawn > 20000, `only ${drawn} pixels drawn`);
});
