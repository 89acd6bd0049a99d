// Keeps the game for play without a network: the worker, sw.js, keeps the
// whole build. Asked for once the first frame is up, so that its copy of the
// build never slows the first visit's start. Where no worker can be had (a
// browser without them, a page of no origin, a frame, which a portal
// serves and updates as it sees fit, a site policy that forbids it), the
// page plays as it is and says nothing.
(function () {
  "use strict";
  const page = window.skarvelPage;
  const WORKER = "sw.js";

  // The site's own header may forbid the worker: Trusted Types for scripts
  // (the worker's address is a script's), or a worker-src without 'self'.
  // Asking regardless would log the refusal as an error.
  async function allowedBySite() {
    const answer = await fetch(window.location.href, { method: "HEAD", cache: "no-store" });
    const policy = answer.headers.get("Content-Security-Policy") || "";
    if (/require-trusted-types-for/i.test(policy)) return false;
    // Policies sent apart arrive joined by commas; each must let it in.
    const workers = [...policy.matchAll(/(?:^|[;,])\s*worker-src([^;,]*)/gi)];
    return workers.every((w) => /'self'/.test(w[1]));
  }

  // A worker of a newer build waits while an older one serves open pages;
  // this page being of its build, it may take over: nothing here changes.
  function letNewerBuildIn(registration) {
    const waiting = registration && registration.waiting;
    if (waiting) waiting.postMessage({ running: page.build });
  }

  // The worker's own file says whether the server has a newer build; asked
  // at every visit, past the browser's cache. Offline it cannot be asked,
  // which is no fault.
  function lookForNewerBuild(registration) {
    if (registration && registration.active) registration.update().catch(() => {});
    return registration;
  }

  page.keepOffline = function () {
    const workers = navigator.serviceWorker;
    if (!page.build || !workers || !window.isSecureContext || window.origin === "null" || window.top !== window)
      return;
    const ready = workers.controller
      ? workers.getRegistration()
      : allowedBySite().then((allowed) => allowed && workers.register(WORKER));
    ready.then(lookForNewerBuild).then(letNewerBuildIn)
      .catch((e) => console.warn("Skarvel will not keep itself for offline play: " + e.message));
  };
})();
