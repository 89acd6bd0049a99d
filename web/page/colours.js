// The colour-blind-safe colours: a toggle beside Fullscreen, the address
// parameter colours=colour-blind (for links and portals) and the choice
// remembered on this device. The game takes it as its --colour-blind
// argument: at the start, and restated as the toggle changes, which the game
// follows from its next frame, touch buttons and all.
(function () {
  "use strict";
  const page = window.skarvelPage;
  const toggle = document.getElementById("colours");
  const OPTION = "--colour-blind";
  const KEY = "skarvel.colours";  // the only thing the page stores
  const SAFE = "colour-blind", STANDARD = "standard";

  // A frame sandboxed without allow-same-origin throws at the very mention
  // of localStorage: the choice then lasts as long as the page.
  function stored() {
    try {
      return window.localStorage.getItem(KEY);
    } catch (e) {
      return null;
    }
  }
  function store(value) {
    try {
      window.localStorage.setItem(KEY, value);
    } catch (e) {
      // Not remembered, but still in force.
    }
  }

  const asked = new URLSearchParams(window.location.search).get("colours");
  let safe = (asked === SAFE || asked === STANDARD ? asked : stored()) === SAFE;

  function apply() {
    toggle.setAttribute("aria-pressed", String(safe));
    page.arguments = safe ? [OPTION] : [];
    // Read by skarvel.js as it starts; once it runs, restated to the game.
    if (window.Module) {
      window.Module.arguments = page.arguments;
      window.Module.restatedArguments = page.arguments.slice();
    }
  }

  toggle.addEventListener("click", () => {
    safe = !safe;
    store(safe ? SAFE : STANDARD);
    apply();
  });
  apply();
  // Not over a full-screen picture, where Fullscreen's own control is gone too.
  const update = () => {
    toggle.hidden = !!document.fullscreenElement;
    page.layout();
  };
  document.addEventListener("fullscreenchange", update);
  update();
})();
