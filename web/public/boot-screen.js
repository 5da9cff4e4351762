// Gives the page's own loading screen the language the root will start in:
// the stored interface language, else French for a French system, else
// English (as main.tsx decides).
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
  if (language !== "fr") return;
  screen.setAttribute("aria-label", screen.getAttribute("data-label-fr"));
  var text = screen.querySelector(".loading-text");
  if (text) text.textContent = text.getAttribute("data-text-fr");
})();
