// Paints the stored theme before the application's code runs, so the first
// frame already has the right colours. The application takes over once the
// library is loaded.
(function () {
  var stored;
  try {
    stored = window.localStorage.getItem("tovrelin.theme");
  } catch (e) {
    stored = null;
  }
  var preference = stored === "auto" || stored === "light" || stored === "dark" ? stored : "dark";
  var theme = preference;
  if (preference === "auto") {
    var light;
    try {
      light = window.matchMedia("(prefers-color-scheme: light)").matches;
    } catch (e) {
      light = false;
    }
    theme = light ? "light" : "dark";
  }
  document.documentElement.setAttribute("data-theme", theme);
})();
