// The Fullscreen control, where the browser has the API and the page is
// allowed it.
(function () {
  "use strict";
  const page = window.skarvelPage;
  const fullscreen = document.getElementById("fullscreen");
  const root = document.documentElement;
  // Asked first, the policy keeps a frame not allowed fullscreen from
  // logging a policy failure where the API itself is read.
  const policy = document.permissionsPolicy || document.featurePolicy;
  const allowed = !policy || policy.allowsFeature("fullscreen");
  if (!allowed || !document.fullscreenEnabled || !root.requestFullscreen) return;
  const update = () => {
    fullscreen.hidden = !!document.fullscreenElement;
    page.layout();
  };
  document.addEventListener("fullscreenchange", update);
  update();
  fullscreen.addEventListener("click", () => {
    root.requestFullscreen().catch((e) => console.warn("no fullscreen: " + e.message));
  });
})();
