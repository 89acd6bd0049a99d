// The touch buttons, fed to the game as its keys.
(function () {
  "use strict";
  const page = window.skarvelPage;
  const thrusters = document.getElementById("thrusters");

  // The game names its play keys as it opens its window: a button each,
  // with the key's label and colour.
  page.makeButtons = function (keys) {
    page.buttons = keys.map((k) => {
      const b = document.createElement("div");
      b.className = "thruster";
      b.dataset.key = String(k.code);
      b.textContent = k.label;
      b.style.background = k.colour;
      return b;
    });
    thrusters.replaceChildren(...page.buttons);
    page.layout();
  };

  // Where each finger is and the key it is on (0 for none); a finger left
  // over from before a release of them all counts no more.
  const fingers = new Map();
  let held = new Set();
  page.input = [];  // kit key codes, +256 for a release, taken by the game

  function press() {
    const now = new Set([...fingers.values()].map((f) => f.key).filter((code) => code));
    for (const code of held) if (!now.has(code)) page.input.push(code + 256);
    for (const code of now) if (!held.has(code)) page.input.push(code);
    held = now;
    for (const b of page.buttons) b.classList.toggle("down", held.has(Number(b.dataset.key)));
  }

  function keyAt(x, y) {
    const element = document.elementFromPoint(x, y);
    return element && element.classList.contains("thruster") ? Number(element.dataset.key) : 0;
  }

  function releaseAll() {
    fingers.clear();
    press();
  }

  // Laid out anew (the device turned, the page went fullscreen), a button
  // may have moved from under a finger that has not: let go of it, as of a
  // finger that slides off. It presses nothing new until it moves.
  page.buttonsMoved = function () {
    if (!fingers.size) return;
    for (const f of fingers.values()) if (f.key && keyAt(f.x, f.y) !== f.key) f.key = 0;
    press();
  };

  // Fingers are followed by their pointer events, which every browser sends
  // for touches, also where it sends no touch events.
  function onFinger(e) {
    if (e.pointerType !== "touch") return;
    if (!page.touch) {
      page.touch = true;
      page.layout();
      page.showFocus();
    }
    if (e.type === "pointerdown" || fingers.has(e.pointerId)) {
      if (e.type === "pointerup" || e.type === "pointercancel") fingers.delete(e.pointerId);
      else fingers.set(e.pointerId, { key: keyAt(e.clientX, e.clientY), x: e.clientX, y: e.clientY });
    }
    press();
    // A tap asks for the focus, and again at its end, which browsers that
    // want a gesture before a frame may take it count as one.
    if (e.type === "pointerdown" || e.type === "pointerup") {
      window.focus();
      page.showFocus();
    }
  }
  for (const type of ["pointerdown", "pointermove", "pointerup", "pointercancel"])
    document.addEventListener(type, onFinger);
  // Taps on the page's own buttons, anywhere on them (a Fullscreen tap in
  // the middle lands on its icon), stay clicks; every other touch is the
  // game's, and one the system cancels lets go of them all.
  function onTouch(e) {
    if (e.type === "touchcancel") releaseAll();
    const onButton = e.target instanceof Element && e.target.closest("button");
    if (!onButton && e.cancelable) e.preventDefault();
  }
  for (const type of ["touchstart", "touchmove", "touchend", "touchcancel"])
    document.addEventListener(type, onTouch, { passive: false });
  window.addEventListener("blur", releaseAll);
  document.addEventListener("visibilitychange", () => document.hidden && releaseAll());
  document.addEventListener("contextmenu", (e) => e.preventDefault());
})();
