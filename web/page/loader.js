// Loads the game's code, skarvel.js and skarvel.wasm (named here alone, but
// for the markup that names skarvel.js), and says why it could not.
(function () {
  "use strict";
  const page = window.skarvelPage;
  const fail = page.fail;
  // The build names them skarvel.<digest>.js and .wasm; the lines name them plainly.
  const SCRIPT = "skarvel.js", WASM = "skarvel.wasm";
  const plain = (name) => name.replace(/\.[0-9a-f]{16}(\.\w+)$/, "$1");
  page.build = (/\.([0-9a-f]{16})\.js$/.exec(SCRIPT) || [])[1];
  const LOAD_LIMIT_MS = 15000;
  // A page of no origin (opened from a file, or in a frame sandboxed without
  // allow-same-origin) is refused the download, so a reload cannot help.
  const LOAD_FAILED = `Skarvel could not load its code (${plain(WASM)}). ` + (window.origin === "null"
    ? "A page opened from a file, or a frame sandboxed without allow-same-origin, cannot fetch it."
    : "Reload the page to try again.");
  const escaped = (name) => name.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  const CODE_URI = new RegExp(`/(${escaped(SCRIPT)}|${escaped(WASM)})([?#]|$)`);
  const stopped = (what) => (page.started ? "Skarvel stopped: " + what : LOAD_FAILED);

  // A site's own Content-Security-Policy that blocks the game's code is the
  // cause to name: no reload helps then.
  function policyLine(e) {
    if (e.blockedURI === "wasm-eval")
      return "Skarvel cannot run here: this site's Content-Security-Policy forbids WebAssembly " +
             "(its script-src lacks 'wasm-unsafe-eval').";
    if (/trusted-types/.test(e.effectiveDirective))
      return `Skarvel cannot run here: this site's Trusted Types policy (${e.effectiveDirective}) blocks its code.`;
    const file = CODE_URI.exec(e.blockedURI);
    return file && `Skarvel cannot run here: this site's Content-Security-Policy (${e.effectiveDirective}) ` +
                   `blocks ${plain(file[1])}.`;
  }
  document.addEventListener("securitypolicyviolation", (e) => {
    const line = policyLine(e);
    if (!line || page.shown || page.started) return;
    page.failed = false;  // in place of whatever the blocked load was taken for
    fail(line);
  });

  window.addEventListener("error", (e) => fail(stopped(e.message)));
  window.addEventListener("unhandledrejection", (e) => fail(stopped(e.reason && e.reason.message || e.reason)));
  // skarvel.js comes after page.js in the markup; its load error
  // stays on its element, which the window sees only while the event goes down.
  window.addEventListener("error", (e) => {
    if (e.target instanceof HTMLScriptElement)
      fail(`Skarvel could not load its code (${plain(SCRIPT)}). Reload the page to try again.`);
  }, true);

  if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function") {
    fail("Skarvel cannot run here: this browser has no WebAssembly.");
    return;
  }

  // Compiled while it downloads, from now on, rather than once skarvel.js
  // has come and asked for it.
  const code = WebAssembly.compileStreaming
    ? WebAssembly.compileStreaming(fetch(WASM))
    : fetch(WASM).then((r) => r.ok ? r.arrayBuffer() : Promise.reject(new Error(r.statusText)))
                 .then((bytes) => WebAssembly.compile(bytes));
  code.catch(() => {});  // said once skarvel.js asks for it

  // A stalled download never says it failed (nor, in some browsers, one
  // refused to a frame of no origin): past the limit the page says so itself.
  const limit = setTimeout(() => {
    if (page.shown) return;
    fail(LOAD_FAILED);
    page.lateFailure = true;
  }, LOAD_LIMIT_MS);

  window.Module = {
    canvas: document.getElementById("screen"),
    onPlayKeys: page.makeButtons,
    view: document.getElementById("view"),
    input: page.input,
    instantiateWasm: function (imports, receive) {
      code.then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
          .catch((e) => fail(stopped(e.message)));
      return {};
    },
    onRuntimeInitialized: function () {
      page.started = true;
      page.layout();  // the kit's layout is there to ask now
    },
    onFirstFrame: function () {
      page.shown = true;
      clearTimeout(limit);
      if (page.lateFailure) {
        page.lateFailure = false;
        page.unfail();
      }
      document.getElementById("stage").classList.remove("waiting");
      page.layout();
      page.shownFirst();
      page.keepOffline();
    },
    onGameEnd: page.end,
    print: function (text) { console.log(text); },
    printErr: function (text) {
      // The runtime's own warnings while loading precede its abort, which says it all.
      if (page.started) fail(text); else console.warn(text);
    },
    onAbort: function (what) { fail(stopped(what)); }
  };
})();
