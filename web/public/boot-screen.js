// Gives the page's own loading screen the language the root will start in:
// the stored interface language, else French for a French system, else
// English (as main.tsx decides). Then starts the application's code, named
// by the built page, once that screen has painted.
(function () {
  var screen = document.getElementById("boot-screen");
  if (!screen) return;
  var stored;
  try {
    stored = window.localStorage.getItem("tovrelin.interfaceLanguage");
  } catch (e) {
    stored = null;
  }
  var system = (navigator.language || "en").toLowerCase().split(/[-_]/)[0];
  var language = stored === "fr" || stored === "en" ? stored : system === "fr" ? "fr" : "en";
  if (language === "fr") {
    screen.setAttribute("aria-label", screen.getAttribute("data-label-fr"));
    var text = screen.querySelector(".loading-text");
    if (text) text.textContent = text.getAttribute("data-text-fr");
  }
})();
(function () {
  var entry = document.querySelector('meta[name="tovrelin-application"]');
  if (!entry) return;
  var started = false;
  function start() {
    if (started) return;
    started = true;
    var script = document.createElement("script");
    script.type = "module";
    script.crossOrigin = "";
    script.src = entry.getAttribute("content");
    document.head.appendChild(script);
  }
  // A task queued from the frame's callback runs once that frame is painted.
  window.requestAnimationFrame(function () {
    setTimeout(start, 0);
  });
  // A page that paints no frame (its window not shown) starts all the same.
  setTimeout(start, 250);
})();
