// The overlay page's entry. Its frame is in overlay.html; the overlay feature
// animates it. The buttons are labelled in the webview's language.
import "./overlay.css";
import { translate } from "./i18n/translate";
import { startShell } from "./shell";

startShell();
const frame = document.getElementById("overlay");
frame?.querySelector('[data-action="stop"]')?.setAttribute("aria-label", translate("overlay.action.stop"));
frame?.querySelector('[data-action="cancel"]')?.setAttribute("aria-label", translate("overlay.action.cancel"));
