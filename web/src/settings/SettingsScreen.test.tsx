import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LanguageProvider } from "../i18n/LanguageProvider";
import type { MicrophoneTestBridge } from "./microphone-test";
import { type Settings, defaultSettings, normalizeSettings } from "../library/settings";
import { INITIAL_OPEN_REQUEST, type SettingsOpenRequest } from "./screen-model";
import { SettingsScreen, type SettingsScreenProps } from "./SettingsScreen";

function idleBridge() {
  const calls: string[] = [];
  const bridge: MicrophoneTestBridge = {
    start: async () => void calls.push("start"),
    stop: async () => void calls.push("stop"),
    subscribe: async () => {
      calls.push("subscribe");
      return () => calls.push("unsubscribe");
    },
  };
  return { bridge, calls };
}

function harness(options: { settings?: Settings; width?: number; openRequest?: SettingsOpenRequest; devices?: Array<{ id: string; name: string }> } = {}) {
  const update = vi.fn<(patch: Partial<Settings>) => void>();
  const status = vi.fn<(text: string) => void>();
  const register = vi.fn(async () => null);
  const mic = idleBridge();
  if (options.width !== undefined) {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({ width: options.width, height: 800 } as DOMRect);
  }
  const props = (settings: Settings, openRequest = options.openRequest ?? INITIAL_OPEN_REQUEST): SettingsScreenProps => ({
    openRequest,
    settings,
    customTransforms: [],
    update,
    updateStatus: status,
    platform: "linux",
    recording: false,
    inputDevices: options.devices ?? [{ id: "mic", name: "Micro USB" }],
    onRegisterShortcuts: register,
    onMicrophoneOrder: vi.fn(),
    onRefreshMicrophones: vi.fn(),
    onSetMouseTrigger: vi.fn(),
    onResetOverlayPosition: vi.fn(),
    onSetLaunchAtLogin: vi.fn(),
    microphoneTestBridge: mic.bridge,
    whisperSupported: true,
    developerBridgeLabel: "Pont éditeur inactif",
    developerBridgeFresh: false,
    onOpenSection: vi.fn(),
  });
  const settings = options.settings ?? defaultSettings();
  const view = render(
    <LanguageProvider setting="fr" linuxHost>
      <SettingsScreen {...props(settings)} />
    </LanguageProvider>,
  );
  const rerender = (next: Settings, openRequest?: SettingsOpenRequest) =>
    view.rerender(
      <LanguageProvider setting="fr" linuxHost>
        <SettingsScreen {...props(next, openRequest)} />
      </LanguageProvider>,
    );
  return { ...view, update, status, register, mic, rerender };
}

afterEach(() => vi.restoreAllMocks());

describe("settings layout", () => {
  it.each([
    [559, true],
    [560, false],
  ])("at %i px the compact picker replaces the rail: %s", (width, compact) => {
    const { container } = harness({ width });
    const surface = container.querySelector(".settings-surface")!;
    expect(surface.getAttribute("data-compact")).toBe(String(compact));
    expect(screen.queryByRole("tablist") === null).toBe(compact);
    expect(screen.queryByRole("combobox", { name: "Catégorie de réglages" }) !== null).toBe(compact);
  });
});

describe("settings search", () => {
  it("shows the panels for a query of only spaces", () => {
    harness();
    fireEvent.change(screen.getByRole("searchbox", { name: "Rechercher dans les réglages" }), { target: { value: "    " } });
    expect(screen.getByRole("tabpanel")).toBeInTheDocument();
  });

  it("opens a result of another category at its section heading with the query cleared", async () => {
    harness();
    const field = screen.getByRole("searchbox", { name: "Rechercher dans les réglages" });
    fireEvent.change(field, { target: { value: "secours micros" } });
    expect(screen.getByRole("status")).toHaveTextContent("1 réglage pour « secours micros »");
    fireEvent.click(screen.getByRole("button", { name: /Micros de secours/ }));
    await waitFor(() => expect(document.activeElement?.id).toBe("settings-anchor-microphones"));
    expect(field).toHaveValue("");
    expect(screen.getByRole("tab", { name: /Avancé/ })).toHaveAttribute("aria-selected", "true");
  });

  it("a new open request shows its category and clears the query", () => {
    const view = harness();
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "micro" } });
    view.rerender(defaultSettings(), { tab: null, nonce: 1 });
    expect(screen.getByRole("searchbox")).toHaveValue("");
    expect(screen.getByRole("tab", { name: /Général/ })).toHaveAttribute("aria-selected", "true");
    view.rerender(defaultSettings(), { tab: "advanced", nonce: 2 });
    expect(screen.getByRole("tab", { name: /Avancé/ })).toHaveAttribute("aria-selected", "true");
  });
});

describe("overlay gallery", () => {
  it("shows a legacy style as its successor and sends nothing when the current one is chosen again", () => {
    const view = harness({ settings: normalizeSettings({ overlayStyle: "neon" }) });
    fireEvent.click(screen.getByRole("button", { name: "Choisir un style" }));
    const tiles = Array.from(view.container.querySelectorAll<HTMLElement>(".overlay-style-tile"));
    expect(tiles).toHaveLength(15);
    const selected = tiles.filter((tile) => tile.getAttribute("aria-selected") === "true");
    expect(selected.map((tile) => tile.getAttribute("data-style"))).toEqual(["classic"]);
    fireEvent.click(selected[0]!);
    expect(view.update).not.toHaveBeenCalled();
    fireEvent.click(tiles.find((tile) => tile.getAttribute("data-style") === "halo")!);
    expect(view.update).toHaveBeenCalledWith({ overlayStyle: "halo" });
    const halo = view.container.querySelector<HTMLElement>(".overlay-mini--halo")!;
    expect([halo.style.width, halo.style.height, halo.dataset.shape]).toEqual(["48px", "48px", "circle"]);
    const column = view.container.querySelector<HTMLElement>(".overlay-mini--colonne")!;
    expect([column.style.width, column.style.height]).toEqual(["38px", "58px"]);
    expect(column.querySelector(".mini-bars--v")?.children).toHaveLength(5);
  });
});

describe("dictation shortcut field", () => {
  it("sends nothing for the stored combination written differently, and a trial for a new one", async () => {
    const view = harness();
    const field = screen.getByRole("textbox", { name: "Raccourci de dictée" });
    fireEvent.change(field, { target: { value: "alt + espace" } });
    fireEvent.blur(field);
    expect(view.register).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: "K" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(view.status).toHaveBeenLastCalledWith("« K » seul n’est pas un raccourci global : ajoutez Ctrl, Alt, Maj ou Super.");
    expect(field).toHaveValue("Alt+Espace");
    fireEvent.change(field, { target: { value: "ctrl+shift+d" } });
    fireEvent.keyDown(field, { key: "Enter" });
    await waitFor(() => expect(view.update).toHaveBeenCalledWith({ shortcut: "Ctrl+Shift+D" }));
    expect(view.register).toHaveBeenCalledWith(expect.objectContaining({ dictation: ["Ctrl+Shift+D"], mode: "toggle" }));
    expect(view.status).toHaveBeenLastCalledWith("Raccourci enregistré.");
  });
});

describe("microphone test block", () => {
  it("stops the native test when the page is left during a test", async () => {
    const view = harness();
    fireEvent.click(screen.getByRole("tab", { name: /Avancé/ }));
    fireEvent.click(screen.getByRole("button", { name: "Tester mon micro" }));
    await waitFor(() => expect(view.mic.calls).toEqual(["subscribe", "start"]));
    expect(screen.getByText("Parlez maintenant…")).toBeInTheDocument();
    act(() => view.unmount());
    expect(view.mic.calls).toEqual(["subscribe", "start", "unsubscribe", "stop"]);
  });
});
