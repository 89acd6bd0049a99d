// Serves a static folder (the browser build) on 127.0.0.1: browsers fetch a
// page's WebAssembly only over http, never from file://.
//   node tools/serve_web.mjs [FOLDER] [PORT]
// FOLDER defaults to build-web, PORT to 8000; a busy port gives way to a
// free one, and 0 asks for any free port (tests import serveFolder for that).
// Only GET and HEAD, only files inside the folder, symlinks included: a
// link is followed only when it ends inside too. Every file carries a
// validator, so a revisit costs a 304 rather than the page again, and each
// visit still asks, so a rebuilt page is never stale.
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".svg": "image/svg+xml",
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

// Size and time of change, as both validators carry them.
const entityTag = (stat) => `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}"`;

function unchanged(request, tag, modified) {
  const tags = request.headers["if-none-match"];
  if (tags !== undefined) return tags === "*" || tags.split(/\s*,\s*/).includes(tag);
  const since = Date.parse(request.headers["if-modified-since"] ?? "");
  return !Number.isNaN(since) && Math.floor(modified / 1000) <= Math.floor(since / 1000);
}

function fail(response, status, headers = {}) {
  response.writeHead(status, { "Content-Type": "text/plain; charset=utf-8", ...headers });
  response.end(`${http.STATUS_CODES[status]}\n`);
}

async function respond(root, request, response) {
  response.setHeader("X-Content-Type-Options", "nosniff");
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
  const { file, stat } = found;
  const tag = entityTag(stat);
  const headers = {
    "Cache-Control": "no-cache",
    ETag: tag,
    "Last-Modified": stat.mtime.toUTCString(),
  };
  if (unchanged(request, tag, stat.mtimeMs)) {
    response.writeHead(304, headers).end();
    return;
  }
  const data = await fs.promises.readFile(file);
  response.writeHead(200, {
    ...headers,
    "Content-Type": TYPES[path.extname(name)] || "application/octet-stream",
    "Content-Length": data.length,
  });
  response.end(request.method === "HEAD" ? undefined : data);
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

// Serves folder on 127.0.0.1:port (0 for any free port); resolves to the
// server and the address to open.
export async function serveFolder(folder, port = 0) {
  const root = fs.realpathSync(folder);
  const server = http.createServer((request, response) => {
    respond(root, request, response).catch(() => {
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
