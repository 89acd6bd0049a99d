// Keeps whole builds of the site for play without a network. A build is
// one cache, named by the build's digest, filled completely before any
// visit uses it; a visit takes all its files from one build, the newest
// that is complete. A newer build on the server is found when a visit's
// page asks for this file again, and filled in the background; the visits
// after that get it. An open page is never changed: this worker
// takes over only when no page of an older build needs it, or when a page
// of its own build asks it to.
"use strict";
// Written in at build time: the build's digest and every file but this one.
const BUILD = "@BUILD@";
const FILES = [@FILES@];
const PREFIX = "skarvel-build-";
const LATEST = "skarvel-latest";  // the digest of the newest complete build
const VERSIONED = /\.([0-9a-f]{16})\.\w+$/;  // a file of some build, by its name
const PAGE = new URL("./", self.location).href;
const INDEX = new URL("index.html", self.location).href;

// Past the browser's own cache: a copy it kept from a day ago must not
// pass for a file of this build.
async function fetchFresh(name) {
  const response = await fetch(new URL(name, self.location), { cache: "no-cache" });
  if (!response.ok) throw new Error(`${name}: ${response.status}`);
  return response;
}

// The page comes first and must name this build: one fetched after the
// server moved on to another build would not. The digest is noted only
// once the cache is whole; a fetch that fails takes the cache with it, and
// the build is not used.
async function fillBuild() {
  const page = await fetchFresh("./");
  if (!(await page.clone().text()).includes(BUILD)) throw new Error("the server's page is of another build");
  const files = await Promise.all(FILES.filter((name) => name !== "./").map(async (name) => [name, await fetchFresh(name)]));
  await caches.delete(PREFIX + BUILD);
  try {
    const cache = await caches.open(PREFIX + BUILD);
    await Promise.all(files.map(([name, response]) => cache.put(new URL(name, self.location), response)));
    await cache.put(PAGE, page);
  } catch (error) {
    await caches.delete(PREFIX + BUILD);
    throw error;
  }
  const latest = await caches.open(LATEST);
  await latest.put(PAGE, new Response(BUILD));
}

// Images (the icons) come from the caches without waking the worker: a
// page's icon, fetched as it finishes loading, would otherwise wake the old
// worker just as Chromium stops it to let a newer build take over, and
// Chromium then holds the takeover back until the next visit, which it loses.
function routeImages(event) {
  if (!event.addRoutes) return Promise.resolve();
  return event.addRoutes({ condition: { requestMethod: "GET", requestDestination: "image" }, source: "cache" })
    .catch(() => {});
}

self.addEventListener("install", (event) => event.waitUntil(Promise.all([fillBuild(), routeImages(event)])));

async function latestBuild() {
  const latest = await caches.open(LATEST);
  const noted = await latest.match(PAGE);
  return noted ? noted.text() : BUILD;
}

// Older builds go once this one is in charge; their pages have all their
// files already.
async function dropOlderBuilds() {
  const keep = new Set([PREFIX + BUILD, PREFIX + (await latestBuild())]);
  for (const name of await caches.keys())
    if (name.startsWith(PREFIX) && !keep.has(name)) await caches.delete(name);
}

self.addEventListener("activate", (event) => event.waitUntil(dropOlderBuilds()));

// A page of this build, running, has every file it needs: taking over then
// changes nothing under any open page, and lets the older builds go.
self.addEventListener("message", (event) => {
  if (event.data && event.data.running === BUILD) self.skipWaiting();
});

async function page(request) {
  for (const build of [await latestBuild(), BUILD]) {
    const kept = await caches.match(PAGE, { cacheName: PREFIX + build });
    if (kept) return kept;
  }
  return fetch(request);
}

// A file's name carries its build's digest, which names the cache that
// holds the one right copy.
async function file(request, digest) {
  return (await caches.match(request, { cacheName: PREFIX + digest })) || fetch(request);
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (request.mode === "navigate") {
    const at = url.origin + url.pathname;
    if (at === PAGE || at === INDEX) event.respondWith(page(request));
    return;
  }
  const versioned = VERSIONED.exec(url.pathname);
  if (url.origin === self.location.origin && versioned) event.respondWith(file(request, versioned[1]));
});
