// The overlay window's page: follows the native side's state events, drags
// its window and sends the two buttons' actions to the main page.
import { translate } from "../i18n/translate";
import { emit, getCurrentWindow, listen } from "../shell";
import { applyOverlayState, initialViewState, listeningContent, phaseView, readStartValues, type OverlayViewState } from "./view";

export interface OverlayPage {
  render(state: OverlayViewState): void;
}

export function startOverlayPage(doc: Document = document, t = (key: string) => translate(key)): OverlayPage {
  const root = doc.getElementById("overlay");
  const chrome = root?.querySelector<HTMLElement>("[data-chrome]");
  if (!root || !chrome) throw new Error("Overlay Tovrelin introuvable.");
  root.setAttribute("aria-label", t("overlay.status.listening"));
  for (const action of ["stop", "cancel"] as const) root.querySelector(`[data-action="${action}"]`)?.setAttribute("aria-label", t(`overlay.action.${action}`));

  const render = (state: OverlayViewState) => {
    root.className = ["overlay", `overlay--${state.style}`, `overlay--phase-${state.phase}`]
      .concat(state.phase === "weakSignal" || state.phase === "failed" ? ["overlay--alert"] : [])
      .join(" ");
    root.dataset.style = state.style;
    root.dataset.phase = state.phase;
    root.style.setProperty("--level", String(Math.min(1, Math.max(0, state.level))));
    if (state.phase === "listening") {
      root.setAttribute("aria-label", t("overlay.status.listening"));
      chrome.innerHTML = listeningContent(state, t);
      return;
    }
    const view = phaseView(state, t, root.clientWidth, root.clientHeight);
    root.setAttribute("aria-label", view.label);
    chrome.innerHTML = view.markup;
  };

  root.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !(event.target instanceof Element) || event.target.closest("[data-no-drag]")) return;
    event.preventDefault();
    void getCurrentWindow()
      .startDragging()
      .catch(() => undefined);
  });
  root.addEventListener("click", (event) => {
    const button = event.target instanceof Element ? event.target.closest("[data-action]") : null;
    const action = button?.getAttribute("data-action");
    if (action === "stop" || action === "cancel") void emit("overlay-action", { action }).catch(() => undefined);
  });

  render(readStartValues(doc.defaultView?.location.search ?? "", initialViewState()));
  void listen("overlay-state", (event) => render(applyOverlayState(event.payload as unknown as Record<string, unknown>))).catch(() => undefined);
  return { render };
}
