// Serves a static folder (the browser build) on 127.0.0.1: browsers fetch a
// page's WebAssembly only over http, never from file://.
//   node tools/serve_web.mjs [FOLDER] [PORT]
// FOLDER defaults to build-web, PORT to 8000; a busy port gives way to a
// free one, and 0 asks for any free port (tests import serveFolder for that).
// Only GET and HEAD, only files inside the folder, symlinks included: a
// link is followed only when it ends inside too. Every file carries a
// validator, so a revisit costs a 304 rather than the page again, and each
// visit still asks, so a rebuilt page is never stale. Files are streamed,
// never held whole, and a file's .br or .gz beside it (as `make web`
// writes them) goes to a browser that takes that encoding. Only requests
// naming the loopback address it listens on are answered: a page elsewhere
// cannot reach it by pointing a name of its own at 127.0.0.1. Files whose
// names carry their build's digest are the exception to asking: a year.
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { pipeline } from "node:stream/promises";
import { fileURLToPath } from "node:url";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".webmanifest": "application/manifest+json",
};

// The request's path as a file name, or null when it does not decode: a
// stray %, bytes that are not UTF-8, or a NUL, which no file name holds.
function requestedName(target) {
  if (!target.startsWith("/")) return null;
  let name;
  try {
    name = decodeURIComponent(target.split(/[?#]/, 1)[0]);
  } catch {
    return null;
  }
  if (name.includes("\0")) return null;
  return name.endsWith("/") ? name + "index.html" : name;
}

// The file's real path and its stat, or null unless it is a plain file
// inside root once every link on the way is resolved.
async function fileInside(root, name) {
  try {
    const file = await fs.promises.realpath(path.join(root, path.normalize(name)));
    if (!file.startsWith(root + path.sep)) return null;
    const stat = await fs.promises.stat(file);
    return stat.isFile() ? { file, stat } : null;
  } catch {
    return null;
  }
}

// A file whose name carries its build's digest (page.<16 hex>.css, as
// `make web` names all but the page and the worker) never changes: a new
// build names new files. Kept for a year, it costs a revisit nothing; the
// page and the worker are asked after at every visit, so a new build is
// found at once.
const VERSIONED = /\.[0-9a-f]{16}\.[A-Za-z]+$/;
const cacheControl = (name) => (VERSIONED.test(name) ? "public, max-age=31536000, immutable" : "no-cache");

// Size and time of change, as both validators carry them, and the coding.
const entityTag = (stat, coding) =>
  `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}${coding ? "-" + coding : ""}"`;

function unchanged(request, tag, modified) {
  const tags = request.headers["if-none-match"];
  if (tags !== undefined) return tags === "*" || tags.split(/\s*,\s*/).includes(tag);
  const since = Date.parse(request.headers["if-modified-since"] ?? "");
  return !Number.isNaN(since) && Math.floor(modified / 1000) <= Math.floor(since / 1000);
}

// Best first; a compressed copy older than its file is stale and unused.
const ENCODINGS = [
  { name: "br", suffix: ".br" },
  { name: "gzip", suffix: ".gz" },
];

// The weight Accept-Encoding gives each coding ("*" for any unnamed one).
function acceptedCodings(header) {
  const weights = new Map();
  for (const part of (header ?? "").split(",")) {
    const [coding, ...params] = part.trim().toLowerCase().split(/\s*;\s*/);
    if (!coding) continue;
    const q = params.find((p) => p.startsWith("q="));
    weights.set(coding, q === undefined ? 1 : Number(q.slice(2)) || 0);
  }
  return (coding) => weights.get(coding) ?? weights.get("*") ?? 0;
}

// The copy is held to the file's own rule: a link ending outside is none.
async function encodedCopy(root, request, found) {
  const weight = acceptedCodings(request.headers["accept-encoding"]);
  for (const { name, suffix } of ENCODINGS) {
    if (!(weight(name) > 0)) continue;
    const copy = await fileInside(root, path.relative(root, found.file) + suffix);
    if (copy && copy.stat.mtimeMs >= found.stat.mtimeMs) return { ...copy, name };
  }
  return null;
}

function fail(response, status, headers = {}) {
  response.writeHead(status, { "Content-Type": "text/plain; charset=utf-8", ...headers });
  response.end(`${http.STATUS_CODES[status]}\n`);
}

// The names this server goes by: its address and localhost, with the port
// it listens on (left out only where it is http's own).
function hostNames(port) {
  const names = [`127.0.0.1:${port}`, `localhost:${port}`];
  return new Set(port === 80 ? [...names, "127.0.0.1", "localhost"] : names);
}

async function respond(root, names, request, response) {
  response.setHeader("X-Content-Type-Options", "nosniff");
  if (!names.has((request.headers.host ?? "").toLowerCase())) {
    fail(response, 421);
    return;
  }
  if (request.method !== "GET" && request.method !== "HEAD") {
    fail(response, 405, { Allow: "GET, HEAD" });
    return;
  }
  const name = requestedName(request.url);
  if (name === null) {
    fail(response, 400);
    return;
  }
  const found = await fileInside(root, name);
  if (found === null) {
    fail(response, 404);
    return;
  }
  const encoded = await encodedCopy(root, request, found);
  const { file, stat } = encoded ?? found;
  const tag = entityTag(stat, encoded?.name);
  const headers = {
    "Cache-Control": cacheControl(name),
    ETag: tag,
    "Last-Modified": stat.mtime.toUTCString(),
    Vary: "Accept-Encoding",
  };
  if (unchanged(request, tag, stat.mtimeMs)) {
    response.writeHead(304, headers).end();
    return;
  }
  // Opened before the answer starts, so a file that vanished is still a 404.
  const handle = await fs.promises.open(file, "r").catch(() => null);
  if (handle === null) {
    fail(response, 404);
    return;
  }
  response.writeHead(200, {
    ...headers,
    "Content-Type": TYPES[path.extname(name)] || "application/octet-stream",
    "Content-Length": stat.size,
    ...(encoded ? { "Content-Encoding": encoded.name } : {}),
  });
  if (request.method === "HEAD" || stat.size === 0) {
    await handle.close();
    response.end();
    return;
  }
  // A client that leaves mid-file ends the stream; that is no failure here.
  await pipeline(handle.createReadStream({ end: Math.max(0, stat.size - 1) }), response).catch(() => {});
}

function listen(server, port) {
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      server.off("error", reject);
      resolve();
    });
  });
}

// Serves folder on 127.0.0.1:port (0 for any free port), with headers
// added to every answer; resolves to the server and the address to open.
export async function serveFolder(folder, port = 0, { headers = {} } = {}) {
  const root = fs.realpathSync(folder);
  let names = new Set();
  const server = http.createServer((request, response) => {
    for (const [name, value] of Object.entries(headers)) response.setHeader(name, value);
    respond(root, names, request, response).catch(() => {
      if (!response.headersSent) fail(response, 500);
      else response.destroy();
    });
  });
  try {
    await listen(server, port);
  } catch (error) {
    if (error.code !== "EADDRINUSE" || port === 0) throw error;
    await listen(server, 0);
  }
  names = hostNames(server.address().port);
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const folder = process.argv[2] || "build-web";
  const port = Number(process.argv[3] || 8000);
  if (!fs.existsSync(path.join(folder, "index.html"))) {
    console.error(`no ${path.join(folder, "index.html")}: run make web first`);
    process.exit(1);
  }
  const { url } = await serveFolder(folder, port);
  console.log(`Skarvel is served at ${url} (Ctrl+C stops)`);
}
