// Sizes and places the picture on whole device pixels, clear of the
// Fullscreen control, and the touch buttons in the room it leaves.
(function () {
  "use strict";
  const page = window.skarvelPage;
  const stage = document.getElementById("stage");
  const canvas = document.getElementById("screen");
  const view = document.getElementById("view");
  const frame = document.getElementById("frame");
  const cover = document.getElementById("cover");
  const status = document.getElementById("status");
  const fullscreen = document.getElementById("fullscreen");
  const thrusters = document.getElementById("thrusters");
  const WIDTH = 800, HEIGHT = 600;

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
    if (!page.touch) return { left: 0, right: 0, bottom: 0 };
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
    const buttons = page.buttons;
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

  page.layout = function () {
    const ratio = window.devicePixelRatio || 1;
    const w = window.innerWidth, h = window.innerHeight;
    const room = thrusterRoom(w, h);
    const size = page.touch ? 44 : 32;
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
    if (page.touch) sides = placeThrusters(room, p ? p.frame : area, control, w, h);
    thrusters.hidden = !page.touch || page.failed || page.ended;
    // The page's line over the middle of the picture, between the buttons.
    status.style.setProperty("--room-left", sides.left + "px");
    status.style.setProperty("--room-right", sides.right + "px");
    status.style.setProperty("--line-top", p ? p.y + p.h / 2 + "px" : "50%");
    if (page.buttonsMoved) page.buttonsMoved();
  };

  // Followed on zoom and on moving to a monitor of another ratio.
  function followRatio() {
    const query = window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
    query.addEventListener("change", () => {
      page.layout();
      followRatio();
    }, { once: true });
  }

  window.addEventListener("resize", page.layout);
  page.layout();
  followRatio();
})();
