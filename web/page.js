// The page round the game: sizes and places the canvas on whole device
// pixels, says what is happening (loading, failures, focus, the end), and
// turns the touch buttons into key presses for the game's keyboard path.
"use strict";
(function () {
  const canvas = document.getElementById("screen");
  const frame = document.getElementById("frame");
  const status = document.getElementById("status");
  const message = document.getElementById("message");
  const again = document.getElementById("again");
  const focusLine = document.getElementById("focus");
  const fullscreen = document.getElementById("fullscreen");
  const thrusters = document.getElementById("thrusters");
  const buttons = [...thrusters.querySelectorAll(".thruster")];
  const WIDTH = 800, HEIGHT = 600;
  const LEGEND_TOP = 530;  // the legend and the flight time lie below this row
  const LOAD_LIMIT_MS = 15000;
  // A page of no origin (opened from a file, or in a frame sandboxed without
  // allow-same-origin) is refused the download, so a reload cannot help.
  const LOAD_FAILED = "Skarvel could not load its code (skarvel.wasm). " + (window.origin === "null"
    ? "A page opened from a file, or a frame sandboxed without allow-same-origin, cannot fetch it."
    : "Reload the page to try again.");

  let failed = false;
  let lateFailure = false;  // the only failure a late first frame undoes
  let started = false;
  let shown = false;
  let ended = false;
  let touch = navigator.maxTouchPoints > 0;
  let picture = { top: 0, height: HEIGHT, scale: 1 };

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
    canvas.hidden = frame.hidden = true;
    thrusters.hidden = true;
    say(text, "failed");
    console.error(text);
  }

  // --- Size and place, in device pixels ---

  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

  // The room the touch buttons take: a column each side in landscape (D, F
  // left for the left thumb, J, K right), a row below in portrait.
  function thrusterRoom(w, h) {
    if (!touch) return { left: 0, right: 0, bottom: 0 };
    if (w >= h) {
      const side = Math.round(clamp(Math.min(w * 0.14, h * 0.3), 64, 140));
      return { left: side, right: side, bottom: 0 };
    }
    return { left: 0, right: 0, bottom: Math.round(clamp(Math.min(h * 0.18, w / 4), 64, 160)) };
  }

  // The largest whole multiple of 800x600 device pixels that fits the area;
  // an area too small even for 1x gets the picture shrunk to fit instead.
  function fitPicture(area, ratio) {
    const fits = Math.min(area.w * ratio / WIDTH, area.h * ratio / HEIGHT);
    const scale = fits >= 1 ? Math.floor(fits) : fits;
    const w = Math.round(WIDTH * scale), h = Math.round(HEIGHT * scale);
    const x = Math.round((area.x + area.w / 2) * ratio - w / 2);
    const y = Math.round((area.y + area.h / 2) * ratio - h / 2);
    // The frame: 3 page pixels, rounded to whole device pixels.
    const f = Math.round(3 * ratio);
    return { x: x / ratio, y: y / ratio, w: w / ratio, h: h / ratio, scale: scale / ratio,
             frame: { x: (x - f) / ratio, y: (y - f) / ratio, w: (w + 2 * f) / ratio,
                      h: (h + 2 * f) / ratio } };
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

  // Each button as large as its share of the room allows, centred in it; in
  // landscape the columns start below the Fullscreen control.
  function placeThrusters(room, w, h) {
    const top = fullscreen.hidden ? 0 : fullscreen.offsetTop + fullscreen.offsetHeight;
    const cells = room.bottom
      ? buttons.map((b, i) => ({ x: (i * w) / 4, y: h - room.bottom, w: w / 4, h: room.bottom }))
      : buttons.map((b, i) => ({
          x: i < 2 ? 0 : w - room.right, y: top + ((i % 2) * (h - top)) / 2,
          w: i < 2 ? room.left : room.right, h: (h - top) / 2,
        }));
    cells.forEach((c, i) => {
      const size = Math.min(c.w, c.h) * 0.86;
      place(buttons[i], c.x + (c.w - size) / 2, c.y + (c.h - size) / 2, size, size);
    });
    thrusters.style.setProperty("--label", Math.round(Math.min(48, cells[0].w * 0.3)) + "px");
  }

  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const w = window.innerWidth, h = window.innerHeight;
    const room = thrusterRoom(w, h);
    const area = { x: room.left, y: 0, w: w - room.left - room.right, h: h - room.bottom };
    // Touch buttons may use the margin the picture leaves.
    const p = fitPicture(area, ratio);
    placeExactly(canvas, WIDTH, HEIGHT, p.x, p.y, p.w, p.h);
    placeExactly(frame, 1, 1, p.frame.x, p.frame.y, p.frame.w, p.frame.h);
    if (touch) {
      const wider = room.bottom
        ? { left: 0, right: 0, bottom: Math.max(room.bottom, Math.min(h - p.y - p.h, 200)) }
        : { left: Math.max(room.left, Math.min(p.x, 200)), bottom: 0,
            right: Math.max(room.right, Math.min(w - p.x - p.w, 200)) };
      placeThrusters(wider, w, h);
    }
    thrusters.hidden = !touch || failed || ended;
    picture = { top: p.y, height: p.h, scale: p.h / HEIGHT };
    placeEndedLine();
  }

  // Below the picture where the margin has room for the line, else just
  // above the legend.
  function placeEndedLine() {
    const below = window.innerHeight - picture.top - picture.height;
    const lineHeight = status.offsetHeight || 40;
    const overLegend = (HEIGHT - LEGEND_TOP) * picture.scale;
    status.style.setProperty("--ended-bottom", (below >= lineHeight ? 0 : below + overLegend) + "px");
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

  window.addEventListener("error", (e) => fail(started ? "Skarvel stopped: " + e.message : LOAD_FAILED));
  window.addEventListener("unhandledrejection", (e) => {
    fail(started ? "Skarvel stopped: " + (e.reason && e.reason.message || e.reason) : LOAD_FAILED);
  });

  if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function") {
    fail("Skarvel cannot run here: this browser has no WebAssembly.");
    return;
  }

  // A frame sandboxed without allow-same-origin, or a stalled download, may
  // never say it failed: past the limit the page says so itself.
  const limit = setTimeout(() => {
    if (shown) return;
    fail(LOAD_FAILED);
    lateFailure = true;
  }, LOAD_LIMIT_MS);

  window.Module = {
    canvas: canvas,
    // D, F, J, K and Escape: the page does not scroll or search while they are held.
    gameKeys: [68, 70, 74, 75, 27],
    input: input,
    onRuntimeInitialized: function () { started = true; },
    onFirstFrame: function () {
      shown = true;
      clearTimeout(limit);
      if (lateFailure) {
        failed = lateFailure = false;
        canvas.hidden = frame.hidden = false;
        layout();
      }
      if (!failed) status.hidden = true;
      showFocus();
    },
    onGameEnd: function () {
      ended = true;
      say("The game has ended.", "ended");
      placeEndedLine();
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

  const script = document.createElement("script");
  script.src = "skarvel.js";
  script.onerror = function () {
    fail("Skarvel could not load its code (skarvel.js). Reload the page to try again.");
  };
  document.body.appendChild(script);
})();
