// The local web server (`make serve-web`) against hostile requests, sent as
// raw bytes so that no client library mends them first. The server runs as
// `make serve-web` runs it, in a process of its own, and after every request
// it must still serve the page.
//   node --test tests/web/server.test.mjs
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

const SERVER = fileURLToPath(new URL("../../tools/serve_web.mjs", import.meta.url));
const WAIT_MS = 30000;
const PAGE = "<!doctype html><title>Skarvel</title>\n";
// The game's code as `make web` leaves it: beside it a .gz and a .br.
const CODE = "\"use strict\";\n" + "function frame() { return 42; }\n".repeat(200);
// Past 2 GiB, where a Buffer of the whole file cannot be made; sparse, so
// it takes no room on disk.
const BIG_SIZE = 2 ** 31 + 4096;
const BIG_END = "the end\n";
const DIGEST = "0123456789abcdef";

let server;
let port;
let site;
let scratch;

// A site with a page, and beside it a secret that links inside the site
// point at: one to the file, one to its folder.
function makeSite() {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), "skarvel-serve-"));
  site = path.join(scratch, "site");
  const outside = path.join(scratch, "outside");
  fs.mkdirSync(site);
  fs.mkdirSync(outside);
  fs.writeFileSync(path.join(site, "index.html"), PAGE);
  fs.writeFileSync(path.join(outside, "secret.txt"), "secret\n");
  fs.symlinkSync(path.join(outside, "secret.txt"), path.join(site, "out.txt"));
  fs.symlinkSync(outside, path.join(site, "outdir"));
  fs.symlinkSync("index.html", path.join(site, "alias.html"));
  fs.writeFileSync(path.join(site, "code.js"), CODE);
  fs.writeFileSync(path.join(site, "code.js.gz"), zlib.gzipSync(CODE));
  fs.writeFileSync(path.join(site, "code.js.br"), zlib.brotliCompressSync(CODE));
  fs.writeFileSync(path.join(site, "sw.js"), CODE);
  fs.writeFileSync(path.join(site, `code.${DIGEST}.js`), CODE);
  fs.writeFileSync(path.join(site, `code.${DIGEST}.js.gz`), zlib.gzipSync(CODE));
  fs.writeFileSync(path.join(site, `code.${DIGEST.slice(1)}.js`), CODE);
  // Only a .gz, and one older than its file: stale, so never served.
  fs.writeFileSync(path.join(site, "gz.js"), CODE);
  fs.writeFileSync(path.join(site, "gz.js.gz"), zlib.gzipSync(CODE));
  fs.writeFileSync(path.join(site, "stale.js"), CODE);
  fs.writeFileSync(path.join(site, "stale.js.gz"), zlib.gzipSync("stale"));
  const past = new Date(Date.now() - 60000);
  fs.utimesSync(path.join(site, "stale.js.gz"), past, past);
  // A .br beside a file, but a link to a newer one outside the site.
  fs.writeFileSync(path.join(site, "page.js"), CODE);
  fs.writeFileSync(path.join(outside, "page.js.br"), zlib.brotliCompressSync("secret\n"));
  const future = new Date(Date.now() + 60000);
  fs.utimesSync(path.join(outside, "page.js.br"), future, future);
  fs.symlinkSync(path.join(outside, "page.js.br"), path.join(site, "page.js.br"));
  const big = fs.openSync(path.join(site, "big.bin"), "w");
  fs.ftruncateSync(big, BIG_SIZE);
  fs.writeSync(big, BIG_END, BIG_SIZE - BIG_END.length);
  fs.closeSync(big);
}

function startServer() {
  server = spawn(process.execPath, [SERVER, site, "0"], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the server gave no address")), WAIT_MS);
    let said = "";
    server.stdout.on("data", (chunk) => {
      said += chunk;
      const found = said.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (!found) return;
      clearTimeout(timer);
      port = Number(found[1]);
      resolve();
    });
    server.once("exit", (code) => reject(new Error(`the server exited with ${code}`)));
  });
}

before(async () => {
  makeSite();
  await startServer();
});

after(() => {
  server?.kill();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// Sends raw bytes, reads until the server closes; resolves to the status,
// the headers (lower-case names) and the body, or a status of null when the
// connection broke with no answer.
function exchange(raw, host = "127.0.0.1") {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, host);
    const chunks = [];
    socket.setTimeout(WAIT_MS, () => socket.destroy(new Error("no answer")));
    socket.on("connect", () => socket.write(raw));
    socket.on("data", (chunk) => chunks.push(chunk));
    socket.on("error", (error) => (chunks.length ? resolve(parse(chunks)) : reject(error)));
    socket.on("close", () => resolve(parse(chunks)));
  });
}

function parse(chunks) {
  const text = Buffer.concat(chunks).toString("latin1");
  const [head, ...rest] = text.split("\r\n\r\n");
  const [statusLine, ...lines] = head.split("\r\n");
  const status = Number(statusLine.split(" ")[1]) || null;
  const headers = {};
  for (const line of lines) {
    const colon = line.indexOf(":");
    headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
  }
  const body = rest.join("\r\n\r\n");
  return { status, headers, body: headers["transfer-encoding"] === "chunked" ? unchunk(body) : body,
           bytes: Buffer.from(body, "latin1") };
}

function unchunk(text) {
  let body = "";
  for (let at = 0; ; ) {
    const end = text.indexOf("\r\n", at);
    const size = parseInt(text.slice(at, end), 16);
    if (!(size > 0)) return body;
    body += text.slice(end + 2, end + 2 + size);
    at = end + 2 + size + 2;
  }
}

const request = (method, target, headers = "", body = "", host = `127.0.0.1:${port}`) =>
  `${method} ${target} HTTP/1.1\r\nHost: ${host}\r\n${headers}Connection: close\r\n\r\n${body}`;
const get = (target, headers) => request("GET", target, headers);

// Each row: the request, from the answer to a first plain GET of the page;
// the status wanted; what else must hold of the answer. Every answer must
// carry nosniff, and the page must still be served after it.
const HOSTILE = [
  { what: "a lone %", send: () => get("/%"), status: 400 },
  { what: "%ff, not UTF-8", send: () => get("/%ff"), status: 400 },
  { what: "a NUL", send: () => get("/%00"), status: 400 },
  { what: "a NUL after a real file's name", send: () => get("/index.html%00.txt"), status: 400 },
  { what: "a cut UTF-8 sequence", send: () => get("/%e2%82"), status: 400 },
  { what: "a cut UTF-8 sequence in a folder's name", send: () => get("/%c3/index.html"), status: 400 },
  { what: "a link to a file outside", send: () => get("/out.txt"), status: 404, secretKept: true },
  { what: "a link to a folder outside", send: () => get("/outdir/secret.txt"), status: 404, secretKept: true },
  { what: "POST", send: () => request("POST", "/", "Content-Length: 2\r\n", "hi"), status: 405, allow: true },
  { what: "PUT", send: () => request("PUT", "/index.html", "Content-Length: 2\r\n", "hi"), status: 405, allow: true },
  { what: "DELETE", send: () => request("DELETE", "/index.html"), status: 405, allow: true },
  { what: "OPTIONS", send: () => request("OPTIONS", "/"), status: 405, allow: true },
  { what: "the page, sniffed", send: () => get("/"), status: 200, body: PAGE },
  { what: "a missing file, sniffed", send: () => get("/nothing.js"), status: 404 },
  {
    what: "a revisit by ETag",
    send: (first) => get("/", `If-None-Match: ${first.headers.etag}\r\n`),
    status: 304,
    body: "",
  },
  {
    what: "a revisit by date",
    send: (first) => get("/index.html", `If-Modified-Since: ${first.headers["last-modified"]}\r\n`),
    status: 304,
    body: "",
  },
  {
    what: "a revisit with HEAD",
    send: (first) => request("HEAD", "/", `If-None-Match: ${first.headers.etag}\r\n`),
    status: 304,
    body: "",
  },
];

for (const row of HOSTILE) {
  test(`hostile request: ${row.what}`, { timeout: 2 * WAIT_MS }, async () => {
    const first = await exchange(get("/"));
    assert.equal(first.status, 200, "the page before the request");
    const answer = await exchange(row.send(first));
    assert.equal(answer.status, row.status, `status of ${JSON.stringify(row.send(first))}`);
    assert.equal(answer.headers["x-content-type-options"], "nosniff");
    if (row.allow) assert.equal(answer.headers.allow, "GET, HEAD");
    if (row.secretKept) assert.ok(!answer.body.includes("secret"), "the secret was served");
    if (row.body !== undefined) assert.equal(answer.body, row.body);
    assert.equal(server.exitCode, null, "the server exited");
    const again = await exchange(get("/"));
    assert.equal(again.status, 200, "the page after the request");
    assert.equal(again.body, PAGE);
  });
}

// The validator is no licence to keep a page that changed: a revisit after
// a rebuild gets the new page.
test("a revisit after the page changed downloads it again", async () => {
  const first = await exchange(get("/"));
  const page = path.join(site, "index.html");
  const changed = PAGE.replace("Skarvel", "Skarvel, rebuilt");
  fs.writeFileSync(page, changed);
  const later = new Date(fs.statSync(page).mtimeMs + 2000);
  fs.utimesSync(page, later, later);
  const answer = await exchange(
    get("/", `If-None-Match: ${first.headers.etag}\r\nIf-Modified-Since: ${first.headers["last-modified"]}\r\n`),
  );
  assert.equal(answer.status, 200);
  assert.equal(answer.body, changed);
  fs.writeFileSync(page, PAGE);
});

// Each row: a file, and how long a browser may keep it unasked. Only the
// files named by their build's digest keep; a near miss of such a name does not.
const KEPT = [
  { target: "/", control: "no-cache" },
  { target: "/index.html", control: "no-cache" },
  { target: "/sw.js", control: "no-cache" },
  { target: "/code.js", control: "no-cache" },
  { target: `/code.${DIGEST}.js`, control: "public, max-age=31536000, immutable" },
  { target: `/code.${DIGEST}.js`, accept: "gzip", control: "public, max-age=31536000, immutable" },
  { target: `/code.${DIGEST.slice(1)}.js`, control: "no-cache" },
];

for (const row of KEPT) {
  test(`Cache-Control of ${row.target}${row.accept ? " as " + row.accept : ""}`, async () => {
    const answer = await exchange(get(row.target, row.accept ? `Accept-Encoding: ${row.accept}\r\n` : ""));
    assert.equal(answer.status, 200);
    assert.equal(answer.headers["cache-control"], row.control);
    if (row.accept) assert.equal(answer.headers["content-encoding"], row.accept);
    const again = await exchange(get(row.target, `If-None-Match: ${answer.headers.etag}\r\n` +
                                                 (row.accept ? `Accept-Encoding: ${row.accept}\r\n` : "")));
    assert.equal(again.status, 304);
    assert.equal(again.headers["cache-control"], row.control);
  });
}

// Links that stay inside the folder are served like the files they name.
test("a link inside the folder is followed", async () => {
  const answer = await exchange(get("/alias.html"));
  assert.equal(answer.status, 200);
  assert.equal(answer.body, PAGE);
});

// Bound to 127.0.0.1 alone: another loopback address of the machine (all
// of 127/8 is loopback on Linux) finds nobody listening.
test("the server listens on 127.0.0.1 only", async () => {
  await assert.rejects(exchange(get("/"), "127.0.0.2"), { code: "ECONNREFUSED" });
});

// Only the names of the loopback address it listens on: any other name may
// be one that a page elsewhere pointed at 127.0.0.1 (DNS rebinding).
const HOSTS = [
  { host: "127.0.0.1:PORT", served: true },
  { host: "localhost:PORT", served: true },
  { host: "LocalHost:PORT", served: true },
  { host: "evil.example", served: false },
  { host: "evil.example:PORT", served: false },
  { host: "", served: false },
  { host: "127.0.0.1.nip.io:PORT", served: false },
  { host: "127.0.0.1", served: false },
  { host: "127.0.0.1:OTHER_PORT", served: false },
  { host: "[::1]:PORT", served: false },
  { host: "localhost.:PORT", served: false },
];

for (const row of HOSTS) {
  test(`Host: ${row.host || "(empty)"}`, async () => {
    const host = row.host.replace("OTHER_PORT", String(port + 1)).replace("PORT", String(port));
    const answer = await exchange(request("GET", "/", "", "", host));
    if (row.served) {
      assert.equal(answer.status, 200);
      assert.equal(answer.body, PAGE);
    } else {
      assert.equal(answer.status, 421);
      assert.ok(!answer.body.includes("Skarvel"), "the page was served");
    }
  });
}

test("a request with no Host is refused", async () => {
  const answer = await exchange("GET / HTTP/1.0\r\n\r\n");
  assert.ok([400, 421].includes(answer.status), `status ${answer.status}`);
  assert.ok(!answer.body.includes("Skarvel"), "the page was served");
});

// Each row: what the browser accepts, the coding wanted back ("" for none).
const CODINGS = [
  { file: "code.js", accept: "gzip, deflate, br", coding: "br" },
  { file: "code.js", accept: "gzip", coding: "gzip" },
  { file: "code.js", accept: "br;q=0, gzip;q=0.5", coding: "gzip" },
  { file: "code.js", accept: "*", coding: "br" },
  { file: "code.js", accept: "*;q=0, gzip", coding: "gzip" },
  { file: "code.js", accept: "gzip;q=0, br;q=0", coding: "" },
  { file: "code.js", accept: "identity", coding: "" },
  { file: "code.js", accept: null, coding: "" },
  { file: "gz.js", accept: "gzip, deflate, br", coding: "gzip" },
  { file: "stale.js", accept: "gzip, deflate, br", coding: "" },
  { file: "page.js", accept: "gzip, deflate, br", coding: "" },
];

const decode = { "": (b) => b, gzip: zlib.gunzipSync, br: zlib.brotliDecompressSync };

for (const row of CODINGS) {
  test(`Accept-Encoding: ${row.accept ?? "(none)"} for ${row.file}`, async () => {
    const accept = row.accept === null ? "" : `Accept-Encoding: ${row.accept}\r\n`;
    const answer = await exchange(get(`/${row.file}`, accept));
    assert.equal(answer.status, 200);
    assert.equal(answer.headers["content-encoding"], row.coding || undefined);
    assert.equal(answer.headers["content-type"], "text/javascript; charset=utf-8");
    assert.equal(answer.headers.vary, "Accept-Encoding");
    assert.equal(Number(answer.headers["content-length"]), answer.bytes.length);
    assert.equal(decode[row.coding](answer.bytes).toString(), CODE);
    const head = await exchange(request("HEAD", `/${row.file}`, accept));
    assert.equal(head.headers["content-length"], answer.headers["content-length"]);
    assert.equal(head.headers["content-encoding"], answer.headers["content-encoding"]);
    // Each coding is its own entity: a revisit in another coding is no 304.
    const other = await exchange(get(`/${row.file}`, `If-None-Match: ${answer.headers.etag}\r\n${accept}`));
    assert.equal(other.status, 304);
    if (row.coding) {
      const plain = await exchange(get(`/${row.file}`, `If-None-Match: ${answer.headers.etag}\r\n`));
      assert.equal(plain.status, 200);
    }
  });
}

// The server's peak resident memory in bytes, as the kernel counts it.
function peakMemory() {
  const status = fs.readFileSync(`/proc/${server.pid}/status`, "utf8");
  return Number(status.match(/^VmHWM:\s+(\d+) kB/m)[1]) * 1024;
}

// Bytes of a GET read as they come, keeping only the last few.
function streamedGet(target) {
  return new Promise((resolve, reject) => {
    http.get({ host: "127.0.0.1", port, path: target }, (response) => {
      let length = 0, tail = Buffer.alloc(0);
      response.on("data", (chunk) => {
        length += chunk.length;
        tail = Buffer.concat([tail, chunk]).subarray(-64);
      });
      response.on("end", () => resolve({ status: response.statusCode, headers: response.headers, length, tail }));
      response.on("error", reject);
    }).on("error", reject);
  });
}

// A file past 2 GiB: HEAD answers from its size at once, GET streams it,
// four at a time, and the server's memory stays as it was.
test("a file past 2 GiB is streamed, and HEAD reads none of it", { timeout: 300000 }, async () => {
  const before = peakMemory();
  const heads = await Promise.all([1, 2, 3, 4].map(() => exchange(request("HEAD", "/big.bin"))));
  for (const head of heads) {
    assert.equal(head.status, 200);
    assert.equal(Number(head.headers["content-length"]), BIG_SIZE);
    assert.equal(head.body, "");
  }
  const got = await streamedGet("/big.bin");
  assert.equal(got.status, 200);
  assert.equal(got.length, BIG_SIZE);
  assert.equal(got.tail.subarray(-BIG_END.length).toString(), BIG_END);
  const grown = peakMemory() - before;
  assert.ok(grown < 64 * 2 ** 20, `the server's peak memory grew by ${(grown / 2 ** 20).toFixed(0)} MiB`);
});
