// The page round the game: sizes and places the canvas on whole device
// pixels, says what is happening (loading, failures, focus, the end), and
// turns the touch buttons into key presses for the game's keyboard path.
"use strict";
(function () {
  const stage = document.getElementById("stage");
  const canvas = document.getElementById("screen");
  const view = document.getElementById("view");
  const frame = document.getElementById("frame");
  const cover = document.getElementById("cover");
  const status = document.getElementById("status");
  const message = document.getElementById("message");
  const again = document.getElementById("again");
  const focusLine = document.getElementById("focus");
  const fullscreen = document.getElementById("fullscreen");
  const thrusters = document.getElementById("thrusters");
  let buttons = [];  // the touch buttons, one per play key the game names
  const WIDTH = 800, HEIGHT = 600;
  const LOAD_LIMIT_MS = 15000;
  // A page of no origin (opened from a file, or in a frame sandboxed without
  // allow-same-origin) is refused the download, so a reload cannot help.
  const LOAD_FAILED = "Skarvel could not load its code (skarvel.wasm). " + (window.origin === "null"
    ? "A page opened from a file, or a frame sandboxed without allow-same-origin, cannot fetch it."
    : "Reload the page to try again.");

  document.getElementById("stalled").remove();

  let failed = false;
  let lateFailure = false;  // the only failure a late first frame undoes
  let started = false;
  let shown = false;
  let ended = false;
  let touch = navigator.maxTouchPoints > 0;

  function say(text, kind) {
    message.textContent = text;
    status.className = kind;
    status.hidden = false;
    again.hidden = kind !== "ended";
  }

  // One line in place of the canvas; the first failure is the one shown.
  function fail(text) {
    if (failed) return;
    failed = true;
    canvas.hidden = view.hidden = frame.hidden = true;
    thrusters.hidden = true;
    say(text, "failed");
    console.error(text);
  }

  // --- Size and place, in device pixels ---

  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

  // A touch button fills this share of its cell, and is never smaller than
  // BUTTON_MIN page pixels across: the least room a column or row takes.
  const BUTTON_SHARE = 0.86, BUTTON_MIN = 64;
  const ROOM_MIN = Math.ceil(BUTTON_MIN / BUTTON_SHARE), ROOM_MAX = 200;
  const GAP = 4;  // round the Fullscreen control
  const FRAME = 3;  // page pixels of grey round the picture, rounded to device pixels

  // The least room the touch buttons take: a column each side in landscape
  // (the first two left for the left thumb, the others right), a row below in portrait.
  function thrusterRoom(w, h) {
    if (!touch) return { left: 0, right: 0, bottom: 0 };
    if (w >= h) return { left: ROOM_MIN, right: ROOM_MIN, bottom: 0 };
    return { left: 0, right: 0, bottom: ROOM_MIN };
  }

  // The picture in an area of the page as the kit lays it out, in page
  // pixels on whole device pixels, with its frame; null until the game's
  // code has loaded, as the rule is the kit's. With show, the game shows it so.
  function fitPicture(area, ratio, show) {
    const fit = window.Module && window.Module._skarvel_fit;
    if (!fit) return null;
    const x0 = Math.ceil(area.x * ratio - 1e-6), y0 = Math.ceil(area.y * ratio - 1e-6);
    const x1 = Math.floor((area.x + area.w) * ratio + 1e-6);
    const y1 = Math.floor((area.y + area.h) * ratio + 1e-6);
    fit(Math.max(1, x1 - x0), Math.max(1, y1 - y0), show);
    const l = window.Module.picture;
    const x = x0 + l.x, y = y0 + l.y, f = Math.round(FRAME * ratio);
    return { area, x: x / ratio, y: y / ratio, w: l.w / ratio, h: l.h / ratio, scale: l.scale, enlarge: l.enlarge,
             frame: { x: (x - f) / ratio, y: (y - f) / ratio, w: (l.w + 2 * f) / ratio,
                      h: (l.h + 2 * f) / ratio } };
  }

  const meet = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

  // The picture as large as the area allows, clear of the Fullscreen
  // control: where the control would cover the field, the picture gives up
  // a strip above or beside it, whichever leaves it larger. Where that strip
  // would cost a whole multiple its exactness (a portal's 800x600 frame),
  // the control gives way instead: p.crowded.
  function fitClear(area, control, ratio) {
    const p = fitPicture(area, ratio, false);
    if (!p || !control || !meet(control, p.frame)) return p && fitPicture(area, ratio, true);
    const strip = control.h + 2 * GAP;
    const below = { x: area.x, y: area.y + strip, w: area.w, h: area.h - strip };
    const beside = { x: area.x, y: area.y, w: area.w - strip, h: area.h };
    const [b, s] = [fitPicture(below, ratio, false), fitPicture(beside, ratio, false)];
    const [best, cleared] = b.w >= s.w ? [below, b] : [beside, s];
    const exact = (q) => (q.scale > 0 ? q.scale : 0);
    if (exact(p) > exact(cleared)) return { ...fitPicture(area, ratio, true), crowded: true };
    return fitPicture(best, ratio, true);
  }

  function place(element, x, y, w, h) {
    Object.assign(element.style, { left: x + "px", top: y + "px", width: w + "px", height: h + "px" });
  }

  // Layout rounds places and sizes to 1/64 of a page pixel, which at a
  // fractional ratio falls between device pixels; a transform does not. The
  // element is laid out at its natural size (width x height) at the origin.
  function placeExactly(element, width, height, x, y, w, h) {
    Object.assign(element.style, { width: width + "px", height: height + "px",
                                   transform: `translate(${x}px, ${y}px) scale(${w / width}, ${h / height})` });
  }

  // The buttons take what the picture (f, its frame) leaves, up to ROOM_MAX:
  // each as large as its share allows, centred in it; in landscape the
  // columns start below the Fullscreen control.
  function placeThrusters(room, f, control, w, h) {
    const top = control ? control.y + control.h + GAP : 0;
    const left = clamp(f.x, room.left, ROOM_MAX), right = clamp(w - f.x - f.w, room.right, ROOM_MAX);
    const bottom = clamp(h - f.y - f.h, room.bottom, ROOM_MAX);
    const sides = room.bottom ? { left: 0, right: 0 } : { left, right };
    if (!buttons.length) return sides;  // until the game names its keys
    const cells = room.bottom
      ? buttons.map((b, i) => ({ x: (i * w) / 4, y: h - bottom, w: w / 4, h: bottom }))
      : buttons.map((b, i) => ({
          x: i < 2 ? 0 : w - right, y: top + ((i % 2) * (h - top)) / 2,
          w: i < 2 ? left : right, h: (h - top) / 2,
        }));
    cells.forEach((c, i) => {
      const size = Math.min(c.w, c.h) * BUTTON_SHARE;
      place(buttons[i], c.x + (c.w - size) / 2, c.y + (c.h - size) / 2, size, size);
    });
    thrusters.style.setProperty("--label", Math.round(Math.min(48, cells[0].w * 0.3)) + "px");
    return sides;
  }

  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const w = window.innerWidth, h = window.innerHeight;
    const room = thrusterRoom(w, h);
    const size = touch ? 44 : 32;
    fullscreen.style.setProperty("--control-size", size + "px");
    fullscreen.style.setProperty("--control-inset", GAP + "px");
    const control = fullscreen.hidden ? null : { x: w - size - GAP, y: GAP, w: size, h: size };
    const area = { x: room.left, y: 0, w: w - room.left - room.right, h: h - room.bottom };
    const p = fitClear(area, control, ratio);
    fullscreen.classList.toggle("crowded", !!(p && p.crowded));
    let sides = room;
    if (p) {
      // The view for a fraction above 1x; below, the canvas itself, smoothed.
      const k = p.enlarge;
      stage.classList.toggle("sharp", k > 1);
      stage.classList.toggle("smooth", k === 1);
      placeExactly(canvas, WIDTH, HEIGHT, p.x, p.y, p.w, p.h);
      if (k > 1) placeExactly(view, WIDTH * k, HEIGHT * k, p.x, p.y, p.w, p.h);
      for (const element of [frame, cover]) placeExactly(element, 1, 1, p.frame.x, p.frame.y, p.frame.w, p.frame.h);
    }
    // Before the picture, in the least room.
    if (touch) sides = placeThrusters(room, p ? p.frame : area, control, w, h);
    thrusters.hidden = !touch || failed || ended;
    // The page's line over the middle of the picture, between the buttons.
    status.style.setProperty("--room-left", sides.left + "px");
    status.style.setProperty("--room-right", sides.right + "px");
    status.style.setProperty("--line-top", p ? p.y + p.h / 2 + "px" : "50%");
  }

  // Followed on zoom and on moving to a monitor of another ratio.
  function followRatio() {
    const query = window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
    query.addEventListener("change", () => {
      layout();
      followRatio();
    }, { once: true });
  }

  window.addEventListener("resize", layout);
  layout();
  followRatio();

  // --- Fullscreen ---

  const root = document.documentElement;
  // Asked first, the policy keeps a frame not allowed fullscreen from
  // logging a policy failure where the API itself is read.
  const policy = document.permissionsPolicy || document.featurePolicy;
  const allowed = !policy || policy.allowsFeature("fullscreen");
  if (allowed && document.fullscreenEnabled && root.requestFullscreen) {
    const update = () => {
      fullscreen.hidden = !!document.fullscreenElement;
      layout();
    };
    document.addEventListener("fullscreenchange", update);
    update();
    fullscreen.addEventListener("click", () => {
      root.requestFullscreen().catch((e) => console.warn("no fullscreen: " + e.message));
    });
  }

  // --- Focus: the keys reach the game only while the page has it ---

  function showFocus() {
    focusLine.textContent = touch ? "Tap to play" : "Click to play";
    focusLine.hidden = document.hasFocus() || failed || ended;
  }
  window.addEventListener("focus", showFocus);
  window.addEventListener("blur", showFocus);
  document.addEventListener("visibilitychange", showFocus);
  document.addEventListener("mousedown", () => {
    window.focus();
    showFocus();
  });
  window.focus();

  // --- Touch buttons, fed to the game as its keys ---

  // The game names its play keys as it opens its window: a button each,
  // with the key's label and colour.
  function makeButtons(keys) {
    buttons = keys.map((k) => {
      const b = document.createElement("div");
      b.className = "thruster";
      b.dataset.key = String(k.code);
      b.textContent = k.label;
      b.style.background = k.colour;
      return b;
    });
    thrusters.replaceChildren(...buttons);
    layout();
  }

  // The key each finger is on (0 for none); a finger left over from before a
  // release of them all counts no more.
  const fingers = new Map();
  let held = new Set();
  const input = [];  // kit key codes, +256 for a release, taken by the game

  function press() {
    const now = new Set([...fingers.values()].filter((code) => code));
    for (const code of held) if (!now.has(code)) input.push(code + 256);
    for (const code of now) if (!held.has(code)) input.push(code);
    held = now;
    for (const b of buttons) b.classList.toggle("down", held.has(Number(b.dataset.key)));
  }

  function keyAt(x, y) {
    const element = document.elementFromPoint(x, y);
    return element && element.classList.contains("thruster") ? Number(element.dataset.key) : 0;
  }

  function releaseAll() {
    fingers.clear();
    press();
  }

  // Fingers are followed by their pointer events, which every browser sends
  // for touches, also where it sends no touch events.
  function onFinger(e) {
    if (e.pointerType !== "touch") return;
    if (!touch) {
      touch = true;
      layout();
      showFocus();
    }
    if (e.type === "pointerdown" || fingers.has(e.pointerId)) {
      if (e.type === "pointerup" || e.type === "pointercancel") fingers.delete(e.pointerId);
      else fingers.set(e.pointerId, keyAt(e.clientX, e.clientY));
    }
    press();
    // A tap asks for the focus, and again at its end, which browsers that
    // want a gesture before a frame may take it count as one.
    if (e.type === "pointerdown" || e.type === "pointerup") {
      window.focus();
      showFocus();
    }
  }
  for (const type of ["pointerdown", "pointermove", "pointerup", "pointercancel"])
    document.addEventListener(type, onFinger);
  // Taps on the page's own buttons stay clicks; every other touch is the
  // game's, and one the system cancels lets go of them all.
  function onTouch(e) {
    if (e.type === "touchcancel") releaseAll();
    if (!(e.target instanceof HTMLButtonElement) && e.cancelable) e.preventDefault();
  }
  for (const type of ["touchstart", "touchmove", "touchend", "touchcancel"])
    document.addEventListener(type, onTouch, { passive: false });
  window.addEventListener("blur", releaseAll);
  document.addEventListener("visibilitychange", () => document.hidden && releaseAll());
  document.addEventListener("contextmenu", (e) => e.preventDefault());

  // --- Loading ---

  again.addEventListener("click", () => window.location.reload());

  // A site's own Content-Security-Policy that blocks the game's code is the
  // cause to name: no reload helps then.
  function policyLine(e) {
    if (e.blockedURI === "wasm-eval")
      return "Skarvel cannot run here: this site's Content-Security-Policy forbids WebAssembly " +
             "(its script-src lacks 'wasm-unsafe-eval').";
    if (/trusted-types/.test(e.effectiveDirective))
      return `Skarvel cannot run here: this site's Trusted Types policy (${e.effectiveDirective}) blocks its code.`;
    const file = /\/(skarvel\.js|skarvel\.wasm)([?#]|$)/.exec(e.blockedURI);
    return file && `Skarvel cannot run here: this site's Content-Security-Policy (${e.effectiveDirective}) ` +
                   `blocks ${file[1]}.`;
  }
  document.addEventListener("securitypolicyviolation", (e) => {
    const line = policyLine(e);
    if (!line || shown || started) return;
    failed = false;  // in place of whatever the blocked load was taken for
    fail(line);
  });

  window.addEventListener("error", (e) => fail(started ? "Skarvel stopped: " + e.message : LOAD_FAILED));
  window.addEventListener("unhandledrejection", (e) => {
    fail(started ? "Skarvel stopped: " + (e.reason && e.reason.message || e.reason) : LOAD_FAILED);
  });
  // skarvel.js comes after this script in the markup; its load error stays
  // on its element, which the window sees only while the event goes down.
  window.addEventListener("error", (e) => {
    if (e.target instanceof HTMLScriptElement)
      fail("Skarvel could not load its code (skarvel.js). Reload the page to try again.");
  }, true);

  if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function") {
    fail("Skarvel cannot run here: this browser has no WebAssembly.");
    return;
  }

  // Compiled while it downloads, from now on, rather than once skarvel.js
  // has come and asked for it.
  const code = WebAssembly.compileStreaming
    ? WebAssembly.compileStreaming(fetch("skarvel.wasm"))
    : fetch("skarvel.wasm").then((r) => r.ok ? r.arrayBuffer() : Promise.reject(new Error(r.statusText)))
                           .then((bytes) => WebAssembly.compile(bytes));
  code.catch(() => {});  // said once skarvel.js asks for it

  // A stalled download never says it failed (nor, in some browsers, one
  // refused to a frame of no origin): past the limit the page says so itself.
  const limit = setTimeout(() => {
    if (shown) return;
    fail(LOAD_FAILED);
    lateFailure = true;
  }, LOAD_LIMIT_MS);

  window.Module = {
    canvas: canvas,
    onPlayKeys: makeButtons,
    view: view,
    input: input,
    instantiateWasm: function (imports, receive) {
      code.then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
          .catch((e) => fail(started ? "Skarvel stopped: " + e.message : LOAD_FAILED));
      return {};
    },
    onRuntimeInitialized: function () {
      started = true;
      layout();  // the kit's layout is there to ask now
    },
    onFirstFrame: function () {
      shown = true;
      clearTimeout(limit);
      if (lateFailure) {
        failed = lateFailure = false;
        canvas.hidden = view.hidden = frame.hidden = false;
      }
      stage.classList.remove("waiting");
      layout();
      if (!failed) status.hidden = true;
      showFocus();
    },
    onGameEnd: function () {
      ended = true;
      say("The game has ended.", "ended");
      cover.hidden = false;
      focusLine.hidden = true;
      thrusters.hidden = true;
    },
    print: function (text) { console.log(text); },
    printErr: function (text) {
      // The runtime's own warnings while loading precede its abort, which says it all.
      if (started) fail(text); else console.warn(text);
    },
    onAbort: function (what) { fail(started ? "Skarvel stopped: " + what : LOAD_FAILED); }
  };
})();
