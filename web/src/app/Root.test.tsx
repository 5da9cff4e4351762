import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { recordedControls } from "../dictation/recorded-controls";
import { LanguageProvider } from "../i18n/LanguageProvider";
import { type InterfaceLanguage, defaultSettings } from "../library/settings";
import { type FakeNative, fakeNative } from "./fake-ports";
import type { Library } from "../library/library";
import { Root } from "./Root";

const SESSION = { accessToken: "a", refreshToken: "r", email: "camille@exemple.fr" };
const onboarded = { settings: { onboardingCompletedVersion: 1 } };

function mount(native: FakeNative, width = 1280, height = 800, requests?: string[]) {
  Object.assign(window, { innerWidth: width, innerHeight: height });
  const wrap = requests ? (inner: Parameters<typeof recordedControls>[0]) => recordedControls(inner, (r) => requests.push(r)) : undefined;
  return render(
    <LanguageProvider setting="fr">
      <Root ports={native.ports} onInterfaceLanguage={() => undefined} onLinuxHost={() => undefined} wrapControls={wrap} />
    </LanguageProvider>,
  );
}

const lastWritten = (native: FakeNative) => native.file.written.at(-1) as Library;

beforeEach(() => localStorage.clear());
afterEach(() => document.documentElement.removeAttribute("data-theme"));

describe("Root start-up", () => {
  it("loads the library first and pushes the loaded settings once, in order", async () => {
    const native = fakeNative({
      stored: {
        settings: {
          onboardingCompletedVersion: 1,
          overlayStyle: "halo",
          mouseTriggerEnabled: true,
          microphoneOrder: ["USB"],
          scratchpadShortcuts: ["Ctrl+Alt+N"],
        },
      },
      session: SESSION,
      answers: {
        runtime_capabilities: {
          platform: "linux",
          microphoneCapture: true,
          cloudCapture: true,
          localWhisper: true,
          globalShortcuts: true,
          meetingDiarization: false,
          systemAudioCapture: true,
        },
        list_input_devices: [{ id: "USB", name: "USB" }],
        whisper_model_status: { state: "ready" },
      },
    });
    mount(native);
    await screen.findByText("Dictée intelligente");
    await waitFor(() => expect(native.log).toContain("set_microphone_order"));

    expect(native.log).toEqual([
      "store:read",
      "whisper_model_status",
      "listen:whisper-install-progress",
      "listen:file-transcription-progress",
      "listen:transcription-partial",
      "listen:transcription-final",
      "listen:dictation-state",
      "listen:microphone-capture-failed",
      "listen:global-shortcut",
      "listen:mouse-trigger",
      "listen:command-escape",
      "listen:overlay-action",
      "listen:dictation-signal",
      "listen:tray-command",
      "listen:quit-requested",
      "listen:output-mute-failed",
      "list_input_devices",
      "runtime_capabilities",
      "load_session",
      "store:write",
      "purge_dictation_audio",
      "launch_at_login_enabled",
      "set_tray_menu",
      "register_shortcuts",
      "set_overlay_style",
      "set_mouse_trigger",
      "set_microphone_order",
    ]);
    const args = Object.fromEntries(native.calls.map((c) => [c.command, c.args]));
    expect(args.set_overlay_style).toEqual({ style: "halo" });
    expect(args.set_mouse_trigger).toEqual({ enabled: true, button: 2 });
    expect(args.set_microphone_order).toEqual({ ids: ["USB"] });
    expect(args.register_shortcuts).toMatchObject({ dictation: ["Alt+Space"], scratchpad: ["Ctrl+Alt+N"], transforms: [], mode: "toggle" });
    expect(args.purge_dictation_audio).toEqual({ maxAgeSeconds: 0 });
    expect(args.set_tray_menu).toMatchObject({ model: { signedIn: true, activity: "idle", labels: { quit: "Quitter Tovrelin" } } });
    expect(screen.getByText("Prêt à dicter")).toBeInTheDocument();
  });

  it("stays usable when no native feature answers", async () => {
    const native = fakeNative({ stored: onboarded, session: SESSION });
    mount(native);
    // Without a device list the microphone counts as missing, which outranks the rest.
    expect(await screen.findByText("Aucun microphone disponible : la dictée est impossible.")).toBeInTheDocument();
    expect(screen.getByRole("navigation", { name: "Navigation" })).toBeInTheDocument();
    // A feature that is not built is journaled, not shown.
    expect(screen.queryByRole("status", { name: undefined })).toBeNull();
    await waitFor(() => expect(native.journal.map(([context]) => context)).toEqual(expect.arrayContaining(["runtime_capabilities", "set_overlay_style"])));
  });

  it("shows the sign-in screen without a session", async () => {
    const native = fakeNative({ stored: onboarded });
    mount(native);
    expect(await screen.findByRole("heading", { name: "Bon retour sur Tovrelin" })).toBeInTheDocument();
    expect(screen.getByRole("tab", { name: "Créer un compte" })).toBeInTheDocument();
  });

  it("sets an unreadable library aside before writing and says so", async () => {
    const native = fakeNative({ unreadable: true, session: SESSION });
    mount(native);
    expect(await screen.findByText(/Votre bibliothèque était illisible : elle a été mise de côté sous le nom library-illisible-/)).toBeInTheDocument();
    expect(native.log.indexOf("store:setAside")).toBeLessThan(native.log.indexOf("store:write"));
  });

  it("shows a failed write once and journals every one", async () => {
    const native = fakeNative({ stored: onboarded, session: SESSION });
    native.file.failWrites = true;
    mount(native);
    expect(await screen.findByText("Vos modifications n’ont pas pu être enregistrées : Impossible de remplacer le fichier : disque plein")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("radio", { name: "Thème clair" }));
    await waitFor(() => expect(native.journal.filter(([c]) => c === "Écriture de la bibliothèque")).toHaveLength(2));
    expect(screen.getAllByText(/Vos modifications n’ont pas pu être enregistrées/)).toHaveLength(1);
  });
});

describe("Root frame", () => {
  it("saves a theme change and mirrors it for the next start's first frame", async () => {
    const native = fakeNative({ stored: onboarded, session: SESSION });
    mount(native);
    fireEvent.click(await screen.findByRole("radio", { name: "Thème clair" }));
    await waitFor(() => expect(lastWritten(native).settings.theme).toBe("light"));
    expect(lastWritten(native).session).toBeNull();
    expect(localStorage.getItem("tovrelin.theme")).toBe("light");
    expect(document.documentElement.dataset.theme).toBe("light");
  });

  it("navigates by keyboard and highlights the right page", async () => {
    const native = fakeNative({ stored: onboarded, session: SESSION });
    mount(native);
    await screen.findByText("Dictée intelligente");
    fireEvent.keyDown(window, { key: "3", ctrlKey: true });
    expect(screen.getByRole("heading", { level: 1, name: "Dictionnaire" })).toBeInTheDocument();
    fireEvent.keyDown(window, { key: ",", ctrlKey: true });
    expect(screen.getByRole("heading", { level: 1, name: "Réglages" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /Réglages/ })).toHaveAttribute("aria-current", "page");
    fireEvent.click(screen.getByRole("button", { name: /camille@exemple.fr/ }));
    expect(screen.getByRole("heading", { level: 1, name: "Réglages" })).toBeInTheDocument();
  });

  it.each([
    ["a rail stored in local storage", "rail", 1280, "rail", false],
    ["a window too narrow to expand", null, 1099, "rail", true],
    ["the default", null, 1280, "expanded", false],
  ])("lays out the sidebar for %s", async (_label, stored, width, expected, tooSmall) => {
    if (stored) localStorage.setItem("tovrelin.sidebar.expanded", stored);
    const native = fakeNative({ stored: onboarded, session: SESSION });
    const { container } = mount(native, width);
    await screen.findByRole("navigation", { name: "Navigation" });
    expect(container.querySelector(".app-shell")).toHaveAttribute("data-sidebar", expected);
    const toggle = container.querySelector(".sidebar-toggle")!;
    expect(toggle.getAttribute("aria-disabled") === "true").toBe(tooSmall);
    if (tooSmall) expect(toggle).toHaveAttribute("title", "Agrandissez la fenêtre pour déployer la navigation.");
  });

  it("flips and stores the sidebar preference with Ctrl+Shift+S", async () => {
    const native = fakeNative({ stored: onboarded, session: SESSION });
    const { container } = mount(native);
    await screen.findByRole("navigation", { name: "Navigation" });
    fireEvent.keyDown(window, { key: "S", ctrlKey: true, shiftKey: true });
    expect(container.querySelector(".app-shell")).toHaveAttribute("data-sidebar", "rail");
    expect(localStorage.getItem("tovrelin.sidebar.expanded")).toBe("rail");
  });

  it("applies tray commands to the settings and copies the last transcript", async () => {
    const native = fakeNative({
      stored: { ...onboarded, history: [{ id: "1", date: "2026-03-05T14:07:09Z", text: "Bonjour", duration: 2 }] },
      session: SESSION,
      answers: { copy_text: null, set_tray_menu: null },
    });
    mount(native);
    await screen.findByText("Dictée intelligente");
    await waitFor(() => expect(native.listeners.has("tray-command")).toBe(true));
    act(() => native.emit("tray-command", { command: "setAutoInsert", value: false }));
    await waitFor(() => expect(lastWritten(native).settings.autoInsert).toBe(false));
    await waitFor(() => expect(native.calls.filter((c) => c.command === "set_tray_menu").at(-1)?.args).toMatchObject({ model: { autoInsert: false } }));
    act(() => native.emit("tray-command", { command: "setAutoInsert", value: "false" }));
    act(() => native.emit("tray-command", { command: "copyLast" }));
    expect(await screen.findByText("Texte copié.")).toBeInTheDocument();
    expect(native.calls.find((c) => c.command === "copy_text")?.args).toEqual({ text: "Bonjour" });
  });

  it("hands the tray's dictation commands to the controller, cancelling only while recording", async () => {
    const native = fakeNative({ stored: onboarded, session: SESSION, answers: { set_tray_menu: null } });
    const driver = { recording: false, toggle: vi.fn(), cancel: vi.fn() };
    Object.assign(window, { innerWidth: 1280, innerHeight: 800 });
    const view = render(
      <LanguageProvider setting="fr">
        <Root ports={native.ports} dictation={driver} onInterfaceLanguage={() => undefined} onLinuxHost={() => undefined} />
      </LanguageProvider>,
    );
    await screen.findByText("Dictée intelligente");
    await waitFor(() => expect(native.listeners.has("tray-command")).toBe(true));
    act(() => native.emit("tray-command", { command: "cancelDictation" }));
    act(() => native.emit("tray-command", { command: "toggleDictation" }));
    expect(driver.cancel).not.toHaveBeenCalled();
    expect(driver.toggle).toHaveBeenCalledTimes(1);
    const recording = { ...driver, recording: true };
    view.rerender(
      <LanguageProvider setting="fr">
        <Root ports={native.ports} dictation={recording} onInterfaceLanguage={() => undefined} onLinuxHost={() => undefined} />
      </LanguageProvider>,
    );
    await waitFor(() => expect(native.calls.filter((c) => c.command === "set_tray_menu").at(-1)?.args).toMatchObject({ model: { activity: "dictation" } }));
    act(() => native.emit("tray-command", { command: "cancelDictation" }));
    expect(driver.cancel).toHaveBeenCalledTimes(1);
  });

  it("shows a notice when the speakers could not be turned back on", async () => {
    const native = fakeNative({ stored: onboarded, session: SESSION });
    mount(native);
    await screen.findByText("Dictée intelligente");
    await waitFor(() => expect(native.listeners.has("output-mute-failed")).toBe(true));
    act(() =>
      native.emit("output-mute-failed", {
        code: "outputMuteFailed",
        message: "Impossible de couper le son de sortie.",
        detail: "pa_context_get_sink_info_by_name: No such entity",
      }),
    );
    expect(await screen.findByText(/son de sortie/)).toBeInTheDocument();
    expect(native.journal.some(([context]) => context === "output-mute-failed")).toBe(true);
  });

  it("calls the window operations from its buttons", async () => {
    const native = fakeNative({ stored: onboarded, session: SESSION });
    mount(native);
    await screen.findByText("Dictée intelligente");
    fireEvent.click(screen.getByRole("button", { name: "Réduire la fenêtre" }));
    fireEvent.click(screen.getByRole("button", { name: "Agrandir la fenêtre" }));
    fireEvent.click(screen.getByRole("button", { name: "Fermer la fenêtre" }));
    expect(native.log.filter((l) => l.startsWith("window:"))).toEqual(["window:minimize", "window:toggleMaximize", "window:close"]);
  });

  it("walks a new account through the seven steps of the tour into the shell", async () => {
    const native = fakeNative({ stored: { settings: defaultSettings() }, session: SESSION });
    mount(native);
    // The tour's code arrives on its first showing.
    const heading = await screen.findByRole("heading", { level: 1, name: /./ }, { timeout: 10_000 });
    // The step takes the focus in an effect, which can run a moment after the heading is in the page.
    await waitFor(() => expect(heading).toHaveFocus());
    for (let step = 1; step < 7; step += 1) {
      const primary = await screen.findByText(`Étape ${step} sur 7`);
      expect(primary).toBeInTheDocument();
      fireEvent.click(screen.getByRole("button", { name: /Commencer|Continuer|Passer l’essai/ }));
    }
    await screen.findByText("Étape 7 sur 7");
    fireEvent.click(await screen.findByRole("button", { name: "Terminer" }));
    expect(await screen.findByText("Dictée intelligente")).toBeInTheDocument();
    await waitFor(() => expect(lastWritten(native).settings.onboardingCompletedVersion).toBe(1));
  });
});

describe("Root restart", () => {
  async function finishTour() {
    for (let step = 1; step < 7; step += 1) {
      await screen.findByText(`Étape ${step} sur 7`, undefined, { timeout: 10_000 });
      fireEvent.click(screen.getByRole("button", { name: /Commencer|Continuer|Passer l’essai/ }));
    }
    fireEvent.click(await screen.findByRole("button", { name: "Terminer" }));
  }

  // The second start reads only what the first one wrote; the session comes
  // back from the keyring, as in the program.
  it.each([
    [
      "the theme chosen in the sidebar paints the frame",
      onboarded,
      async () => fireEvent.click(await screen.findByRole("radio", { name: "Thème clair" })),
      (stored: Library) => stored.settings.theme === "light",
      async () => {
        expect(await screen.findByRole("radio", { name: "Thème clair" })).toHaveAttribute("aria-checked", "true");
        expect(document.documentElement.dataset.theme).toBe("light");
      },
    ],
    [
      "the finished tour opens the frame, not the tour",
      { settings: defaultSettings() },
      finishTour,
      (stored: Library) => stored.settings.onboardingCompletedVersion === 1,
      async () => {
        expect(await screen.findByRole("navigation", { name: "Navigation" })).toBeInTheDocument();
        expect(screen.queryByText(/Étape \d sur 7/)).toBeNull();
      },
    ],
  ])("after a restart, %s", async (_name, stored, change, written, afterRestart) => {
    const first = fakeNative({ stored, session: SESSION });
    const view = mount(first);
    await change();
    await waitFor(() => expect(written(lastWritten(first))).toBe(true));
    view.unmount();
    document.documentElement.removeAttribute("data-theme");
    // The first frame's mirror is not what is checked here.
    localStorage.clear();

    mount(fakeNative({ stored: lastWritten(first), session: SESSION }));
    await afterRestart();
  });
});

describe("Root language", () => {
  // The page's own wiring: the provider's inputs are state the root reports into.
  function Page({ native, onLinuxHost }: { native: FakeNative; onLinuxHost(linux: boolean): void }) {
    const [setting, setSetting] = useState<InterfaceLanguage>("fr");
    const [linuxHost, setLinuxHost] = useState(false);
    return (
      <LanguageProvider setting={setting} linuxHost={linuxHost}>
        <Root
          ports={native.ports}
          onInterfaceLanguage={setSetting}
          onLinuxHost={(linux) => {
            onLinuxHost(linux);
            setLinuxHost(linux);
          }}
        />
      </LanguageProvider>
    );
  }

  it("re-renders the page in the loaded interface language and reports the native host", async () => {
    const native = fakeNative({
      stored: { settings: { onboardingCompletedVersion: 1, interfaceLanguage: "en" } },
      session: SESSION,
      answers: { runtime_capabilities: { platform: "linux", localWhisper: false, cloudCapture: false } },
    });
    const onLinuxHost = vi.fn();
    render(<Page native={native} onLinuxHost={onLinuxHost} />);
    expect(await screen.findByText("Smart dictation")).toBeInTheDocument();
    expect(screen.queryByText("Dictée intelligente")).toBeNull();
    await waitFor(() => expect(onLinuxHost).toHaveBeenCalledWith(true));
  });

  it.each([
    ["opens the sound settings an application offers", "opened", null],
    ["says where to look when no sound settings application is installed", "noHandler", "Aucune application de réglages du son n’est installée"],
    ["shows the opener's failure", () => Promise.reject({ code: "unknown", message: "GIO" }), "Impossible d’ouvrir ce lien."],
  ])("on Linux the tour's microphone settings button %s", async (_name, answer, toast) => {
    const opened: string[] = [];
    const native = fakeNative({
      stored: { settings: { ...defaultSettings(), interfaceLanguage: "fr" } },
      session: SESSION,
      answers: { runtime_capabilities: { platform: "linux", localWhisper: false, cloudCapture: false }, open_sound_settings: answer },
      account: { openUrl: async (url) => void opened.push(url) },
    });
    render(<Page native={native} onLinuxHost={() => undefined} />);
    fireEvent.click(await screen.findByRole("button", { name: "Commencer" }, { timeout: 10_000 }));
    fireEvent.click(await screen.findByRole("button", { name: "Continuer" }));
    fireEvent.click(await screen.findByRole("button", { name: "Ouvrir les paramètres Linux" }));
    await waitFor(() => expect(native.log).toContain("open_sound_settings"));
    if (toast) expect(await screen.findByText(new RegExp(toast))).toBeInTheDocument();
    else expect(screen.queryByText(/Aucune application de réglages|Impossible d’ouvrir/)).toBeNull();
    expect(opened).toEqual([]);
  });

  it("leaves the host's wording alone when the native side cannot say", async () => {
    const native = fakeNative({ stored: { settings: { onboardingCompletedVersion: 1, interfaceLanguage: "fr" } }, session: SESSION });
    const onLinuxHost = vi.fn();
    render(<Page native={native} onLinuxHost={onLinuxHost} />);
    await screen.findByText("Dictée intelligente");
    await waitFor(() => expect(native.journal.map(([context]) => context)).toContain("runtime_capabilities"));
    expect(onLinuxHost).not.toHaveBeenCalled();
  });
});

describe("Root palette", () => {
  it("opens the palette with Ctrl+K, goes to a page typed without accents, and closes with Escape", async () => {
    const native = fakeNative({ stored: onboarded, session: SESSION });
    mount(native);
    await screen.findByText("Dictée intelligente");
    fireEvent.keyDown(window, { key: "k", ctrlKey: true });
    const field = await screen.findByRole("combobox", { name: "Rechercher une page ou une action" });
    fireEvent.change(field, { target: { value: "reglages" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(await screen.findByRole("heading", { level: 1, name: "Réglages" })).toBeInTheDocument();
    const dialog = field.closest("dialog")!;
    await waitFor(() => expect(dialog).not.toHaveAttribute("open"));
    fireEvent.keyDown(window, { key: "k", ctrlKey: true });
    await waitFor(() => expect(dialog).toHaveAttribute("open"));
    expect(field).toHaveValue("");
    dialog.dispatchEvent(new Event("cancel", { cancelable: true }));
    await waitFor(() => expect(dialog).not.toHaveAttribute("open"));
  });

  it.each([
    ["a copy says so", () => null, "Texte copié."],
    ["a failed copy shows its error", () => Promise.reject({ code: "clipboardFailed", message: "Presse-papiers indisponible" }), "Presse-papiers indisponible"],
  ])("copies the last dictation from the palette: %s", async (_case, answer, toast) => {
    const native = fakeNative({
      stored: { ...onboarded, history: [{ id: "h1", date: "2026-03-05T10:00:00.000Z", text: "Dernière dictée", duration: 1 }] },
      session: SESSION,
      answers: { copy_text: answer },
    });
    mount(native);
    await screen.findByText("Dictée intelligente");
    fireEvent.keyDown(window, { key: "k", ctrlKey: true });
    fireEvent.click(await screen.findByRole("option", { name: /Copier la dernière dictée/ }));
    expect(await screen.findByText(toast)).toBeInTheDocument();
    expect(native.calls.find((c) => c.command === "copy_text")?.args).toEqual({ text: "Dernière dictée" });
  });

  it("takes the native side's web service as the settings' service address, whatever the store held", async () => {
    const native = fakeNative({ stored: { settings: { onboardingCompletedVersion: 1, backendUrl: "https://elsewhere.example" } }, session: SESSION });
    mount(native);
    await screen.findByText("Dictée intelligente");
    await waitFor(() => expect(native.log).toContain("store:write"));
    expect(lastWritten(native).settings.backendUrl).toBe("https://service.test");
  });
});

describe("Root triggers", () => {
  it("registers the stored shortcuts and hands their events to the press machine", async () => {
    const native = fakeNative({
      stored: { settings: { onboardingCompletedVersion: 1, shortcut: "maj+ctrl+f9", shortcutMode: "holdOrDoubleTap" } },
      session: SESSION,
      answers: { register_shortcuts: null },
    });
    const requests: string[] = [];
    mount(native, 1280, 800, requests);
    await waitFor(() =>
      expect(native.calls.find((c) => c.command === "register_shortcuts")?.args).toMatchObject({ dictation: ["Ctrl+Shift+F9"], mode: "hold" }),
    );
    act(() => native.emit("global-shortcut", { phase: "pressed", mode: "hold", slot: "dictation" }));
    act(() => native.emit("mouse-trigger", { phase: "pressed" }));
    act(() => native.emit("overlay-action", { action: "cancel" }));
    expect(requests).toEqual(["toggleDictation", "cancelDictation"]);
  });

  it("dictates from a held shortcut into the focused field and records it in the history", async () => {
    const native = fakeNative({
      stored: { settings: { onboardingCompletedVersion: 1, shortcutMode: "hold", liveInsertionEnabled: false, language: "fr-FR" } },
      session: SESSION,
      answers: {
        register_shortcuts: null,
        runtime_capabilities: {
          platform: "linux",
          microphoneCapture: true,
          cloudCapture: false,
          localWhisper: true,
          globalShortcuts: true,
          meetingDiarization: false,
          systemAudioCapture: true,
        },
        list_input_devices: [{ id: "USB", name: "USB" }],
        whisper_model_status: { state: "ready" },
        focused_application: { name: "Notes" },
        capture_field_context: { prefix: "", suffix: "", selection: null, isSecure: false, fieldKind: "textField", urlHost: null },
        start_dictation: { name: "Notes" },
        stop_dictation: "Bonjour à tous.",
        insert_text: { code: "pasted", target: null, processId: null },
        cancel_dictation: null,
      },
    });
    mount(native);
    await waitFor(() => expect(native.log).toContain("register_shortcuts"));
    await waitFor(() => expect(native.log).toContain("list_input_devices"));
    await screen.findByText("Dictée intelligente");
    act(() => native.emit("global-shortcut", { phase: "pressed", mode: "hold", slot: "dictation" }));
    await waitFor(() => expect(native.log).toContain("start_dictation"));
    act(() => native.emit("global-shortcut", { phase: "released", mode: "hold", slot: "dictation" }));
    await waitFor(() =>
      expect(native.calls.find((c) => c.command === "insert_text")?.args).toEqual({ text: "Bonjour à tous.", restoreClipboard: true, snippetMarkup: null }),
    );
    await waitFor(() =>
      expect(lastWritten(native).history[0]).toMatchObject({ text: "Bonjour à tous.", insertionResultCode: "pasted", provider: "localWhisper" }),
    );
  });

  it("shows a refused registration as a notice", async () => {
    const native = fakeNative({
      stored: onboarded,
      session: SESSION,
      answers: {
        register_shortcuts: () => {
          throw { code: "shortcutStartFailed", message: "Impossible", detail: "Alt+Space est déjà pris" };
        },
      },
    });
    mount(native);
    expect(
      await screen.findByText("Ce raccourci n’a pas pu être activé : Impossible de démarrer le raccourci global : Alt+Space est déjà pris"),
    ).toBeInTheDocument();
  });
});

describe("Root launch at login", () => {
  const caps = {
    platform: "linux",
    microphoneCapture: true,
    cloudCapture: true,
    localWhisper: true,
    globalShortcuts: true,
    meetingDiarization: false,
    systemAudioCapture: true,
  };

  it("follows the system's answer at start without a toast", async () => {
    const native = fakeNative({
      stored: { settings: { onboardingCompletedVersion: 1, launchAtLogin: false } },
      session: SESSION,
      answers: { launch_at_login_enabled: true },
    });
    mount(native);
    await waitFor(() => expect(lastWritten(native)?.settings.launchAtLogin).toBe(true));
    expect(screen.queryByText("Démarrage automatique activé.")).toBeNull();
  });

  it("switches it from the general tab, shows the native text and asks the system again", async () => {
    let registered = false;
    const native = fakeNative({
      stored: onboarded,
      session: SESSION,
      answers: {
        runtime_capabilities: caps,
        launch_at_login_enabled: () => registered,
        set_launch_at_login: (args: Record<string, unknown>) => {
          registered = args.enabled === true;
          return registered ? "Démarrage automatique activé." : "Démarrage automatique désactivé.";
        },
      },
    });
    mount(native);
    await screen.findByText("Dictée intelligente");
    fireEvent.keyDown(window, { key: ",", ctrlKey: true });
    const toggle = await screen.findByRole("checkbox", { name: "Lancer Tovrelin à l’ouverture de session" });
    fireEvent.click(toggle);
    expect(await screen.findByText("Démarrage automatique activé.")).toBeInTheDocument();
    await waitFor(() => expect(native.log.filter((c) => c === "launch_at_login_enabled")).toHaveLength(2));
    expect(lastWritten(native).settings.launchAtLogin).toBe(true);
    expect(toggle).toBeChecked();
  });

  it("a refused switch says why and leaves the switch at the system's state", async () => {
    const native = fakeNative({
      stored: onboarded,
      session: SESSION,
      answers: {
        runtime_capabilities: caps,
        launch_at_login_enabled: false,
        set_launch_at_login: () => {
          throw { code: "launchAtLoginFailed", message: "Impossible d’activer le démarrage automatique.", detail: "open: Permission denied" };
        },
      },
    });
    mount(native);
    await screen.findByText("Dictée intelligente");
    fireEvent.keyDown(window, { key: ",", ctrlKey: true });
    const toggle = await screen.findByRole("checkbox", { name: "Lancer Tovrelin à l’ouverture de session" });
    fireEvent.click(toggle);
    expect(
      await screen.findByText(
        "Le lancement à l’ouverture de session n’a pas pu être changé : Impossible de changer le démarrage automatique : open: Permission denied",
      ),
    ).toBeInTheDocument();
    await waitFor(() => expect(native.log.filter((c) => c === "launch_at_login_enabled")).toHaveLength(2));
    expect(toggle).not.toBeChecked();
  });

  it("a refused trial registration registers the stored shortcuts whole again", async () => {
    const native = fakeNative({
      stored: { settings: { onboardingCompletedVersion: 1 }, customTransforms: [] },
      session: SESSION,
      answers: {
        runtime_capabilities: caps,
        launch_at_login_enabled: false,
        register_shortcuts: (args: Record<string, unknown>) => {
          if ((args.dictation as string[])[0] === "Ctrl+Shift+D") throw { code: "shortcutInvalid", message: "Raccourci refusé.", detail: "BadAccess" };
          return null;
        },
      },
    });
    mount(native);
    await screen.findByText("Dictée intelligente");
    await waitFor(() => expect(native.log).toContain("register_shortcuts"));
    fireEvent.keyDown(window, { key: ",", ctrlKey: true });
    const field = await screen.findByRole("textbox", { name: "Raccourci de dictée" });
    fireEvent.change(field, { target: { value: "Ctrl+Shift+D" } });
    fireEvent.keyDown(field, { key: "Enter" });
    await waitFor(() => expect(native.calls.filter((c) => c.command === "register_shortcuts")).toHaveLength(3));
    const registrations = native.calls.filter((c) => c.command === "register_shortcuts").map((c) => (c.args.dictation as string[])[0]);
    expect(registrations).toEqual(["Alt+Space", "Ctrl+Shift+D", "Alt+Space"]);
    expect(field).toHaveValue("Alt+Espace");
    expect(lastWritten(native)?.settings.shortcut ?? "Alt+Space").toBe("Alt+Space");
  });
});

describe("the history's library menu", () => {
  const entry = { id: "e1", date: new Date().toISOString(), text: "Bonjour à tous.", duration: 2 };
  const withFiles = (files: Map<string, string>) => ({
    write_text_file: ({ path, contents }: Record<string, unknown>) => void files.set(path as string, contents as string),
    read_text_file: ({ path }: Record<string, unknown>) => files.get(path as string),
    purge_dictation_audio: [],
  });
  const openMenuItem = async (label: string) => {
    fireEvent.click(await screen.findByRole("button", { name: "Importer ou exporter la bibliothèque" }));
    fireEvent.click(screen.getByRole("menuitem", { name: label }));
  };

  it("exports the library, then restores it after the question, with the safety copy first", async () => {
    const files = new Map<string, string>();
    const native = fakeNative({ stored: { ...onboarded, history: [entry] }, session: SESSION, answers: withFiles(files) });
    mount(native);
    fireEvent.click(await screen.findByRole("button", { name: "Tout voir" }));
    await screen.findByText("Bonjour à tous.");

    native.dialogAnswers.save.push("/backups/ma-sauvegarde.json");
    await openMenuItem("Exporter tout mon historique…");
    expect(await screen.findByRole("status", { name: "" })).toHaveTextContent("Sauvegarde enregistrée dans ma-sauvegarde.json.");
    expect(JSON.parse(files.get("/backups/ma-sauvegarde.json")!)).toMatchObject({ version: 1 });

    native.dialogAnswers.open.push("/backups/ma-sauvegarde.json");
    await openMenuItem("Importer un historique…");
    const question = await screen.findByRole("alertdialog", { name: "Remplacer votre bibliothèque ?" });
    expect(question).toHaveTextContent("Restaurer ma-sauvegarde.json remplace 1 dictées, 0 entrées de dictionnaire et 0 extraits");
    fireEvent.click(screen.getByRole("button", { name: "Remplacer ma bibliothèque" }));
    await waitFor(() =>
      expect(screen.getByRole("status", { name: "" })).toHaveTextContent(
        /^Sauvegarde restaurée\. Votre bibliothèque précédente a été enregistrée dans tovrelin-avant-restauration-[\d-]{19}\.json\.$/,
      ),
    );
    const safety = [...files.keys()].find((path) => path.startsWith("/data/Halvenor/tovrelin-avant-restauration-"));
    expect(safety).toBeDefined();
    expect(native.calls.filter((c) => c.command === "write_text_file").map((c) => c.args.path)).toEqual(["/backups/ma-sauvegarde.json", safety]);
    expect(lastWritten(native).history).toMatchObject([entry]);
  });
});
