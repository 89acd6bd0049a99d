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

  // An error whose message is the line to show: what the site must mend,
  // where no reload helps.
  class SiteFault extends Error {}
  const lineFor = (e, otherwise) => (e instanceof SiteFault ? e.message : otherwise);

  // The media type as the site sends it, without its parameters.
  function typeOf(response) {
    return (response.headers.get("Content-Type") || "").split(";")[0].trim().toLowerCase();
  }

  // The file fetched afresh, past the browser's cache, and read whole. A body
  // that breaks off again, coded by the site (a .br or .gz it sends as it
  // is), is that copy's fault: it does not unpack. Else the network's.
  async function fetchWhole(file) {
    const response = await fetch(file, { cache: "no-store" });
    if (!response.ok) throw new Error(response.status + " " + response.statusText);
    const coding = response.headers.get("Content-Encoding");
    try {
      return await response.arrayBuffer();
    } catch (e) {
      if (!coding || coding === "identity") throw e;
      const copy = { br: `${file}.br`, gzip: `${file}.gz` }[coding] || `its ${coding} copy`;
      throw new SiteFault(`Skarvel could not load its code: ${plain(file)} as this site sends it, coded ${coding}, ` +
                      `does not unpack. The site's ${copy} is damaged; it needs replacing.`);
    }
  }

  // Compiled as it downloads where the site sends the type browsers need
  // for that (application/wasm), else from the bytes, and the site is told.
  // A download that broke off is fetched once more, to tell a network's
  // passing fault from a damaged compressed copy.
  async function loadWasm() {
    const response = await fetch(WASM);
    if (!response.ok) throw new Error(response.status + " " + response.statusText);
    const type = typeOf(response);
    const streams = WebAssembly.compileStreaming && type === "application/wasm";
    if (WebAssembly.compileStreaming && !streams)
      console.warn(`Skarvel: this site sends ${plain(WASM)} as "${type || "no type"}"; sent as application/wasm, ` +
                   "it would compile while it downloads.");
    try {
      return await (streams ? WebAssembly.compileStreaming(response)
                            : WebAssembly.compile(await response.arrayBuffer()));
    } catch (e) {
      if (e instanceof WebAssembly.CompileError) throw e;
      return WebAssembly.compile(await fetchWhole(WASM));
    }
  }

  // A site's own Content-Security-Policy that blocks the game's code is the
  // cause to name: no reload helps then.
  function policyLine(e) {
    if (e.blockedURI === "wasm-eval")
      return "Skarvel cannot run here: this site's Content-Security-Policy forbids WebAssembly " +
             "(its script-src lacks 'wasm-unsafe-eval').";
    if (/trusted-types/.test(e.effectiveDirective))
      return `Skarvel cannot run here: this site's Trusted Types policy (${e.effectiveDirective}) blocks its code.`;
    const file = CODE_URI.exec(e.blockedURI);
    // skarvel.js is fetched only to tell why it did not load, which the
    // script's own failure already says.
    if (file && file[1] === SCRIPT && e.effectiveDirective === "connect-src") return null;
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
  // skarvel.js comes after page.js in the markup; its load error stays on
  // its element, which the window sees only while the event goes down.
  window.addEventListener("error", (e) => {
    if (!(e.target instanceof HTMLScriptElement)) return;
    const line = `Skarvel could not load its code (${plain(SCRIPT)}). Reload the page to try again.`;
    fetchWhole(SCRIPT).then(() => fail(line), (e) => fail(lineFor(e, line)));
  }, true);

  if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function") {
    fail("Skarvel cannot run here: this browser has no WebAssembly.");
    return;
  }

  // Compiled while it downloads, from now on, rather than once skarvel.js
  // has come and asked for it.
  const code = loadWasm();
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
    arguments: page.arguments,
    instantiateWasm: function (imports, receive) {
      code.then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
          .catch((e) => fail(lineFor(e, stopped(e.message))));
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
