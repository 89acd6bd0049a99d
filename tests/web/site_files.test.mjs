// The browser build's site as a web server of another user finds it: built
// afresh by a builder whose umask is 077, every file and the folder are
// readable by all, and each file has its compressed copies beside it, the
// same bytes whenever it is built.
//   node --test tests/web/site_files.test.mjs
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, test } from "node:test";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

const SOURCE = fileURLToPath(new URL("../..", import.meta.url));
const FILES = ["index.html", "page.js", "page.css", "noscript.css", "skarvel.svg", "skarvel.js", "skarvel.wasm"];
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
  assert.deepEqual(names, FILES.flatMap((f) => [f, f + ".br", f + ".gz"]).sort());
  for (const name of names) assert.equal(mode(path.join(site, name)), "644", name);
  for (const name of FILES) {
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
});
