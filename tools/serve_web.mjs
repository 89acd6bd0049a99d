// Serves a static folder (the browser build) on 127.0.0.1: browsers fetch a
// page's WebAssembly only over http, never from file://.
//   node tools/serve_web.mjs [FOLDER] [PORT]
// FOLDER defaults to build-web, PORT to 8000; a busy port gives way to a
// free one. Tests import serveFolder and ask for port 0, any free port.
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

function respond(root, request, response) {
  const url = new URL(request.url, "http://localhost");
  let name = decodeURIComponent(url.pathname);
  if (name.endsWith("/")) name += "index.html";
  const file = path.join(root, path.normalize(name));
  // Nothing outside the folder, whatever the path says.
  if (file !== root && !file.startsWith(root + path.sep)) {
    response.writeHead(403).end();
    return;
  }
  fs.readFile(file, (error, data) => {
    if (error) {
      response.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
      return;
    }
    response.writeHead(200, {
      "Content-Type": TYPES[path.extname(file)] || "application/octet-stream",
      "Cache-Control": "no-cache",
    });
    response.end(request.method === "HEAD" ? undefined : data);
  });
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
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => respond(root, request, response));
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
