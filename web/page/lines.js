// The page's lines over the game: loading, a failure in place of the
// picture, "Click to play" while the page lacks the focus, and the end.
// The page's scripts, joined into page.js in order, start with this one: it
// keeps what they share in window.skarvelPage.
(function () {
  "use strict";
  const page = (window.skarvelPage = {
    failed: false,
    lateFailure: false,  // the only failure a late first frame undoes
    started: false,
    shown: false,
    ended: false,
    touch: navigator.maxTouchPoints > 0,
    buttons: [],  // the touch buttons, one per play key the game names
  });
  const status = document.getElementById("status");
  const message = document.getElementById("message");
  const again = document.getElementById("again");
  const focusLine = document.getElementById("focus");

  document.getElementById("stalled").remove();

  function say(text, kind) {
    message.textContent = text;
    status.className = kind;
    status.hidden = false;
    again.hidden = kind !== "ended";
  }

  // One line in place of the canvas; the first failure is the one shown.
  page.fail = function (text) {
    if (page.failed) return;
    page.failed = true;
    for (const id of ["screen", "view", "frame", "thrusters"]) document.getElementById(id).hidden = true;
    say(text, "failed");
    console.error(text);
  };

  // A failure that a late first frame undoes gives the picture back.
  page.unfail = function () {
    page.failed = false;
    for (const id of ["screen", "view", "frame"]) document.getElementById(id).hidden = false;
  };

  // The loading line goes with the first frame, unless a failure took its place.
  page.shownFirst = function () {
    if (!page.failed) status.hidden = true;
    page.showFocus();
  };

  page.end = function () {
    page.ended = true;
    say("The game has ended.", "ended");
    document.getElementById("cover").hidden = false;
    focusLine.hidden = true;
    document.getElementById("thrusters").hidden = true;
  };

  again.addEventListener("click", () => window.location.reload());

  // --- Focus: the keys reach the game only while the page has it ---

  page.showFocus = function () {
    focusLine.textContent = page.touch ? "Tap to play" : "Click to play";
    focusLine.hidden = document.hasFocus() || page.failed || page.ended;
  };
  window.addEventListener("focus", page.showFocus);
  window.addEventListener("blur", page.showFocus);
  document.addEventListener("visibilitychange", page.showFocus);
  document.addEventListener("mousedown", () => {
    window.focus();
    page.showFocus();
  });
  window.focus();
})();
