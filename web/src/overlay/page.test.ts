import { beforeEach, describe, expect, it, vi } from "vitest";

const shell = vi.hoisted(() => ({
  emit: vi.fn(async () => undefined),
  startDragging: vi.fn(async () => undefined),
  listen: vi.fn(async () => () => undefined),
}));
vi.mock("../shell", () => ({
  emit: shell.emit,
  listen: shell.listen,
  getCurrentWindow: () => ({ startDragging: shell.startDragging }),
}));

import { startOverlayPage } from "./page";
import { OVERLAY_STRINGS } from "./strings";
import { PHASES, STYLES, initialViewState } from "./view";

const MARKUP = `<div id="overlay" class="overlay overlay--discret" data-style="discret">
  <div class="overlay__chrome" data-chrome></div>
  <div class="overlay__actions" data-no-drag><button data-action="stop"><svg><rect/></svg></button><button data-action="cancel"></button></div>
</div>`;

describe("overlay page", () => {
  beforeEach(() => {
    document.body.innerHTML = MARKUP;
    vi.clearAllMocks();
  });

  it("fails without its root", () => {
    document.body.innerHTML = "";
    expect(() => startOverlayPage(document, (k) => k)).toThrow("Overlay Tovrelin introuvable.");
  });

  it("sets classes, data attributes and the level property", () => {
    const page = startOverlayPage(document, (k) => k);
    page.render({ ...initialViewState(), style: "halo", phase: "failed", level: 3 });
    const root = document.getElementById("overlay")!;
    expect(root.className).toBe("overlay overlay--halo overlay--phase-failed overlay--alert");
    expect(root.dataset.style).toBe("halo");
    expect(root.style.getPropertyValue("--level")).toBe("1");
    expect(shell.listen).toHaveBeenCalledWith("overlay-state", expect.any(Function));
  });

  it("drags from the chrome, never from a button, and sends the buttons' actions", () => {
    startOverlayPage(document, (k) => k);
    const chrome = document.querySelector("[data-chrome]")!;
    chrome.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0 }));
    expect(shell.startDragging).toHaveBeenCalledTimes(1);
    const icon = document.querySelector('[data-action="stop"] rect')!;
    icon.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0 }));
    chrome.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 2 }));
    expect(shell.startDragging).toHaveBeenCalledTimes(1);
    icon.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    (document.querySelector('[data-action="cancel"]') as HTMLElement).click();
    chrome.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    expect(shell.emit.mock.calls).toEqual([
      ["overlay-action", { action: "stop" }],
      ["overlay-action", { action: "cancel" }],
    ]);
  });

  // The window ships only its own keys: a text asked outside them would show
  // as its bare key.
  it("asks only for texts its window ships, in both languages", () => {
    const asked = new Set<string>();
    const page = startOverlayPage(document, (key) => {
      asked.add(key);
      return key;
    });
    for (const style of STYLES) for (const phase of PHASES) page.render({ ...initialViewState(), style, phase, shortcut: "Ctrl+Espace" });
    const outside = [...asked].filter((key) => !Object.hasOwn(OVERLAY_STRINGS.fr, key) || !Object.hasOwn(OVERLAY_STRINGS.en, key));
    expect(outside).toEqual([]);
    expect(asked.size).toBeGreaterThan(5);
  });
});
