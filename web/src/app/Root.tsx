// The main page's root: the one owner of the library, the current page and
// the toast, and the place where the frame meets the native side.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { DictationControls } from "../dictation/controls";
import { SignalWatchBinding } from "../dictation/signal-binding";
import { useLanguage } from "../i18n/LanguageProvider";
import { computeFrameMetrics } from "../layout/frame-metrics";
import { useWindowSize } from "../layout/use-window-size";
import {
  type DictationReadiness,
  readinessMessageKey,
  type MicrophoneAvailability,
  NO_CAPABILITIES,
  type RuntimeCapabilities,
  computeDictationReadiness,
  initialReadiness,
} from "../readiness/model";
import { errorText } from "../ui/error-text";
import type { MicrophoneTestBridge } from "../settings/microphone-test";
import { INITIAL_OPEN_REQUEST, type SettingsCategory, type SettingsOpenRequest, isSettingsCategory, nextOpenRequest } from "../settings/screen-model";
import { SettingsScreen } from "../settings/SettingsScreen";
import { type SignalListen, subscribeSignal } from "../dictation/signal-binding";
import { COMMAND_SPECS, type CommandKey } from "../shell";
import { type InterfaceLanguage, type Settings, type Theme, adoptServiceOrigin } from "../library/settings";
import {
  type ShortcutCheck,
  type ShortcutRegistration,
  SHORTCUT_CHECK_AT_START,
  registerShortcutsFromSettings,
  shortcutRegistration,
} from "../shortcuts/registration";
import { bindTriggers } from "../shortcuts/trigger-binding";
import { TriggerHandlers } from "../shortcuts/trigger-handlers";
import { applyTheme } from "../theme/theme";
import { type TrayModel, buildTrayModel, parseTrayCommand, trayCommandAction } from "../tray/model";
import { useFileTranscription } from "../file-transcription/use-file-transcription";
import { historyActions } from "../history/actions";
import { writingService } from "../dictation/writing";
import { LocalEngineSettings } from "../local-engine/LocalEngineSection";
import { useWhisperInstall } from "../local-engine/use-whisper-install";
import { useMeetingUnderWay } from "../meetings/use-capture-activity";
import { systemLanguageTags } from "../library/languages";
import { AppShell } from "./AppShell";
import { type Library, defaultLibrary } from "../library/library";
import { loadLibrary } from "../library/library-load";
import { LibraryStore } from "../library/library-store";
import type { LibraryPagePorts } from "../dictionary/page-ports";
import { type Page, keyIntent, readSidebarPreference, writeSidebarPreference } from "../ui/navigation";
import { audioPurge, settingsPushes } from "./native-pushes";
import type { RootPorts } from "./ports";
import { isNotAvailable } from "../shell/ports";
import { DEVELOPER_CONTEXT_POLL_MS, type DeveloperBridgeStatus, INACTIVE_BRIDGE, developerBridgeStatus } from "./developer-bridge";
import { LoadingScreen, OnboardingPlaceholder, PalettePlaceholder } from "../ui/screens";
import { AccountSection } from "../account/AccountCards";
import { PasswordRecoveryScreen } from "../account/PasswordRecoveryScreen";
import { SignInScreen } from "../account/SignInScreen";
import { useAccount } from "./use-account";
import { useBackup } from "./use-backup";
import { Toast } from "../ui/Toast";
import { restoreUndo } from "../library/undo";
import { useDictationController } from "./use-dictation";
import { useToast } from "../ui/use-toast";

// Personal sync's change recorder; until it is built a commit records nothing.
export interface SyncRecorder {
  record(previous: Library, next: Library): { library: Library; mutations: unknown[] };
}
const noSync: SyncRecorder = { record: (_previous, next) => ({ library: next, mutations: [] }) };

// The dictation controller's actions that the tray drives.
export interface DictationDriver {
  readonly recording: boolean;
  readonly busy?: boolean;
  toggle(): void;
  cancel(): void;
}

export interface RootProps {
  ports: RootPorts;
  // Replaces the controller's own driver of the tray (tests).
  dictation?: DictationDriver;
  onInterfaceLanguage(setting: InterfaceLanguage): void;
  // Told once the native side says whether it runs on Linux.
  onLinuxHost(linux: boolean): void;
  sync?: SyncRecorder;
  // Wraps the dictation controller that the triggers drive (the end-to-end
  // tests record its requests).
  wrapControls?: (controls: DictationControls) => DictationControls;
}

const WALL_CLOCK = { now: () => Date.now() };

function isCapabilities(value: unknown): value is RuntimeCapabilities {
  if (typeof value !== "object" || value === null) return false;
  const v = value as Record<string, unknown>;
  return typeof v.platform === "string" && typeof v.localWhisper === "boolean" && typeof v.cloudCapture === "boolean";
}

export function Root({ ports, dictation: dictationOverride, onInterfaceLanguage, onLinuxHost, sync = noSync, wrapControls }: RootProps) {
  const { t, language } = useLanguage();
  const tRef = useRef(t);
  tRef.current = t;

  const [library, setLibrary] = useState<Library>(defaultLibrary);
  const libraryRef = useRef(library);
  const [loaded, setLoaded] = useState(false);
  const [page, setPage] = useState<Page>("home");
  const [sidebarPreference, setSidebarPreference] = useState(readSidebarPreference);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [capabilities, setCapabilities] = useState<RuntimeCapabilities | null>(null);
  const [microphone, setMicrophone] = useState<MicrophoneAvailability>("checking");
  const [inputDevices, setInputDevices] = useState<Array<{ id: string; name: string }>>([]);
  const [settingsRequest, setSettingsRequest] = useState<SettingsOpenRequest>(INITIAL_OPEN_REQUEST);
  // Read by the diagnostics and onboarding screens once they are built.
  const [, setShortcutCheck] = useState<ShortcutCheck>(SHORTCUT_CHECK_AT_START);
  const [network, setNetwork] = useState<"online" | "offline">(() => (navigator.onLine === false ? "offline" : "online"));
  const { toast, showToast, offerUndo, takeUndo, pendingUndo, dismiss } = useToast();

  const { native, journal } = ports;

  // A failed write is shown once until a write succeeds again, and always journaled.
  const writeFailureShown = useRef(false);
  const store = useMemo(
    () =>
      new LibraryStore(ports.libraryFile, {
        setAside: (file) => showToast(tRef.current("app.toast.librarySetAside", { file })),
      }),
    [ports.libraryFile, showToast],
  );
  const writeLibrary = useCallback(
    (next: Library) =>
      store.write(next).then(
        () => {
          writeFailureShown.current = false;
        },
        (error: unknown) => {
          journal.error("Écriture de la bibliothèque", error);
          if (!writeFailureShown.current) {
            writeFailureShown.current = true;
            showToast(tRef.current("app.toast.libraryWriteFailed", { detail: errorText(error, tRef.current) }));
          }
          throw error;
        },
      ),
    [store, journal, showToast],
  );

  const commitLibrary = useCallback(
    (next: Library, withSync = true): Promise<void> => {
      const kept = withSync ? sync.record(libraryRef.current, next).library : next;
      libraryRef.current = kept;
      setLibrary(kept);
      return writeLibrary(kept);
    },
    [sync, writeLibrary],
  );

  const updateSettings = useCallback(
    (patch: Partial<Settings>) => {
      const current = libraryRef.current;
      // Already shown and journaled by the writer.
      commitLibrary({ ...current, settings: { ...current.settings, ...patch } }).catch(() => undefined);
    },
    [commitLibrary],
  );

  // Failures of the quiet commands that the user acts on become toasts; a
  // feature that is not built yet is only journaled.
  const callQuietly = useCallback(
    async (command: CommandKey, call: () => Promise<unknown>, report = false): Promise<void> => {
      try {
        await call();
      } catch (error) {
        if (report && !isNotAvailable(error)) showToast(errorText(error, tRef.current));
        else journal.error(COMMAND_SPECS[command].name, error);
      }
    },
    [journal, showToast],
  );

  // Load the library, then raise the loaded flag.
  const loadStarted = useRef(false);
  useEffect(() => {
    if (loadStarted.current) return;
    loadStarted.current = true;
    // The settings read from the store take the web service's origin, which
    // the native side hands over, as their service address.
    const origin = ports.account.serviceOrigin().then(adoptServiceOrigin, (error: unknown) => journal.error("service_origin", error));
    const read = async () => {
      try {
        return await store.read();
      } finally {
        await origin;
      }
    };
    // The start-up write goes through the same reporting as every other one.
    void loadLibrary({ store: { read, write: writeLibrary }, sessions: ports.sessions }).then(({ library: result, failure, sessionNotKept }) => {
      if (failure) journal.error("Chargement de la bibliothèque", failure);
      if (sessionNotKept !== undefined) {
        journal.error("store_session", sessionNotKept);
        showToast(tRef.current("account.toast.sessionNotKept", { detail: errorText(sessionNotKept, tRef.current) }));
      }
      libraryRef.current = result;
      setLibrary(result);
      setLoaded(true);
    });
  }, [store, writeLibrary, ports.sessions, ports.account, journal, showToast]);

  const account = useAccount({
    ports,
    library: () => libraryRef.current,
    updateLibrary: commitLibrary,
    t: () => tRef.current,
    showToast,
    // The team administration page that decides on invitations comes later.
    onInvitation: () => setPage("settings"),
  });
  const backup = useBackup({ ports, library: () => libraryRef.current, commit: (next) => commitLibrary(next), t });

  // The local speech engine: its status from the start, the progress events,
  // and the installation and removal.
  const recordingRef = useRef(false);
  const { state: whisperInstall, flow: whisperFlow } = useWhisperInstall({
    native,
    events: ports.events,
    journal,
    clock: WALL_CLOCK,
    settings: () => libraryRef.current.settings,
    recording: () => recordingRef.current,
    t: () => tRef.current,
    toast: showToast,
    confirm: (text) => window.confirm(text),
    browserLanguage: () => navigator.language,
    browserLanguages: systemLanguageTags,
  });
  const whisper = whisperInstall.whisperModel;

  const onFileListenFailed = useCallback((error: unknown) => journal.error("file-transcription-progress", error), [journal]);
  const fileTranscription = useFileTranscription({
    native,
    events: ports.events,
    dialogs: ports.dialogs,
    whisperState: whisper?.state ?? null,
    t,
    onListenFailed: onFileListenFailed,
  });

  // The theme once loaded; the interface language from the start.
  useLayoutEffect(() => {
    if (!loaded) return;
    return applyTheme(library.settings.theme);
  }, [loaded, library.settings.theme]);
  useEffect(() => {
    onInterfaceLanguage(library.settings.interfaceLanguage);
  }, [library.settings.interfaceLanguage, onInterfaceLanguage]);

  // Dictation audio kept no longer than the retention allows; the purge
  // answers the files that remain, which are the ones rows can play. It runs
  // again when an entry gains a recording.
  const retention = library.settings.dictationAudioRetention;
  const [audioFiles, setAudioFiles] = useState<ReadonlySet<string>>(() => new Set());
  const recordings = library.history.flatMap((e) => (typeof e.audioFile === "string" && e.audioFile !== "" ? [e.audioFile] : [])).join("\n");
  useEffect(() => {
    if (!loaded) return;
    let live = true;
    audioPurge(libraryRef.current)
      .send(native)
      .then(
        (names) => live && setAudioFiles(new Set(Array.isArray(names) ? names : [])),
        (error: unknown) => {
          if (!live) return;
          setAudioFiles(new Set());
          if (isNotAvailable(error)) journal.error("purge_dictation_audio", error);
          else showToast(errorText(error, tRef.current));
        },
      );
    return () => {
      live = false;
    };
  }, [loaded, retention, recordings, native, journal, showToast]);
  const forgetAudio = useCallback((name: string) => {
    setAudioFiles((files) => {
      const next = new Set(files);
      next.delete(name);
      return next;
    });
  }, []);
  const accountClientRef = useRef(account.client);
  accountClientRef.current = account.client;
  const history = useMemo(
    () =>
      historyActions({
        commit: (change) => commitLibrary(change(libraryRef.current)),
        native,
        dialogs: ports.dialogs,
        // The same writing call as the dictation's, over the account's client.
        polish: (request) =>
          writingService({ client: () => accountClientRef.current, signedIn: () => libraryRef.current.session !== null, allowsCloud: () => true }).polish({
            ...request,
            instruction: null,
          }),
        preferredStyle: () => libraryRef.current.settings.preferredStyle,
        notice: showToast,
        t: (key, params) => tRef.current(key, params),
        errorText: (error) => errorText(error, tRef.current),
        forgetAudio,
      }),
    [commitLibrary, native, ports.dialogs, showToast, forgetAudio],
  );

  // Launch at login follows the system: corrected from its answer once the
  // library is loaded and after every change.
  const reconcileLaunchAtLogin = useCallback(async () => {
    let enabled: unknown;
    try {
      enabled = await native.launchAtLoginEnabled();
    } catch (error) {
      journal.error("launch_at_login_enabled", error);
      return;
    }
    if (typeof enabled === "boolean" && enabled !== libraryRef.current.settings.launchAtLogin) updateSettings({ launchAtLogin: enabled });
  }, [native, journal, updateSettings]);
  useEffect(() => {
    if (loaded) void reconcileLaunchAtLogin();
  }, [loaded, reconcileLaunchAtLogin]);

  // Network state.
  useEffect(() => {
    const online = () => setNetwork("online");
    const offline = () => setNetwork("offline");
    window.addEventListener("online", online);
    window.addEventListener("offline", offline);
    return () => {
      window.removeEventListener("online", online);
      window.removeEventListener("offline", offline);
    };
  }, []);

  // Coming to the settings from another page opens them at their start.
  const pageRef = useRef(page);
  pageRef.current = page;
  const navigateTo = useCallback((target: Page) => {
    if (target === "settings" && pageRef.current !== "settings") setSettingsRequest((previous) => nextOpenRequest(previous, null));
    setPage(target);
  }, []);
  const openSettingsAt = useCallback((category?: string) => {
    const tab: SettingsCategory | null = isSettingsCategory(category) ? category : null;
    setSettingsRequest((previous) => nextOpenRequest(previous, tab));
    setPage("settings");
  }, []);
  const toggleSidebar = useCallback(() => {
    setSidebarPreference((expanded) => {
      writeSidebarPreference(!expanded);
      return !expanded;
    });
  }, []);

  // Keyboard shortcuts of the frame.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const intent = keyIntent(e);
      if (!intent) return;
      e.preventDefault();
      if (intent.kind === "palette") setPaletteOpen(true);
      else if (intent.kind === "page") {
        setPaletteOpen(false);
        navigateTo(intent.page);
      } else if (intent.kind === "sidebar") toggleSidebar();
      else navigateTo("settings");
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [navigateTo, toggleSidebar]);

  // The triggers of a dictation: shortcuts, mouse button, Escape, the
  // overlay's buttons and the signal watch.
  const quietly = useCallback(
    <T,>(command: CommandKey, call: Promise<T>): Promise<T | undefined> =>
      call.catch((error: unknown) => {
        journal.error(COMMAND_SPECS[command].name, error);
        return undefined;
      }),
    [journal],
  );
  const readinessRef = useRef<DictationReadiness>(initialReadiness);
  const whisperRef = useRef(whisper);
  whisperRef.current = whisper;
  const { controller, view: dictationView } = useDictationController(ports, {
    library: () => libraryRef.current,
    updateLibrary: (change) => commitLibrary(change(libraryRef.current)),
    readiness: () => readinessRef.current,
    engineReady: () => whisperRef.current?.state === "ready",
    t: () => tRef.current,
    notice: showToast,
    // The cloud route asks the web service through the signed-in account's client.
    webService: () => account.client,
  });
  const controls = useMemo(() => (wrapControls ? wrapControls(controller) : controller), [controller, wrapControls]);
  const dictation: DictationDriver = dictationOverride ?? {
    recording: dictationView.recording,
    busy: dictationView.busy,
    toggle: () => controls.toggleDictation(),
    cancel: () => controls.cancelDictation(),
  };
  const triggers = useMemo(
    () =>
      new TriggerHandlers({
        controls,
        clock: performance,
        t: (key, params) => tRef.current(key, params),
        shortcutMode: () => libraryRef.current.settings.shortcutMode,
        newestHistoryText: () => libraryRef.current.history[0]?.text ?? "",
        customTransforms: () => libraryRef.current.customTransforms,
        signedIn: () => libraryRef.current.session !== null,
        preferredStyle: () => libraryRef.current.settings.preferredStyle,
        commandPreviewLifetimeMinutes: () => libraryRef.current.settings.commandPreviewLifetimeMinutes,
        epochNow: () => Date.now(),
        copyText: (text) => native.copyText({ text }),
        setEscapeCancel: (active) => void quietly("setEscapeCancel", native.setEscapeCancel({ active })),
        captureSelection: async () => {
          const context = await quietly("captureFieldContext", native.captureFieldContext());
          return typeof context?.selection === "string" ? context.selection : null;
        },
        // The web service's client is not built yet: answered as the native
        // side answers a feature it does not have.
        transform: () => Promise.reject({ code: "unknown", message: "Cette fonction n’est pas encore disponible dans Tovrelin pour Linux." }),
        notice: showToast,
        openScratchpad: () => navigateTo("scratchpad"),
        openAccountSettings: () => openSettingsAt("account"),
      }),
    [controls, native, quietly, showToast, navigateTo, openSettingsAt],
  );
  const signal = useMemo(
    () =>
      new SignalWatchBinding({
        isRecording: () => controls.isRecording(),
        setOverlayPhase: (phase, message) => void quietly("setOverlayPhase", native.setOverlayPhase({ phase, message })),
        notice: showToast,
        stopDictation: () => controls.requestStop(),
        t: (key, params) => tRef.current(key, params),
      }),
    [controls, native, quietly, showToast],
  );
  useEffect(
    () => bindTriggers({ events: ports.events, handlers: triggers, signal, controls, onListenFailed: (event, error) => journal.error(event, error) }),
    [ports.events, triggers, signal, controls, journal],
  );

  // Tray commands, and the tray model once loaded.
  const dictationRef = useRef(dictation);
  dictationRef.current = dictation;
  recordingRef.current = dictation.recording;
  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let live = true;
    ports.events
      .listen("tray-command", (payload) => {
        const command = parseTrayCommand(payload);
        if (!command) return;
        const current = libraryRef.current;
        const driver = dictationRef.current;
        const action = trayCommandAction(command, { recording: driver.recording, newestText: current.history[0]?.text ?? "" });
        if (!action) return;
        if (action.kind === "settings") {
          commitLibrary({ ...current, settings: { ...current.settings, ...action.patch } }).catch(() => undefined);
        } else if (action.kind === "toggleDictation") {
          driver.toggle();
        } else if (action.kind === "cancelDictation") {
          driver.cancel();
        } else if (action.kind === "copyLast") {
          void native.copyText({ text: action.text }).then(
            () => showToast(tRef.current("app.toast.textCopied")),
            (e: unknown) => journal.error("copy_text", e),
          );
        } else {
          navigateTo("settings");
        }
      })
      .then(
        (stop) => (live ? (unlisten = stop) : stop()),
        (error: unknown) => journal.error("tray-command", error),
      );
    return () => {
      live = false;
      unlisten?.();
    };
  }, [ports.events, commitLibrary, native, journal, navigateTo, showToast]);

  // The speakers could not be turned back on after a dictation: say so.
  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let live = true;
    ports.events
      .listen("output-mute-failed", (payload) => {
        journal.error("output-mute-failed", payload);
        showToast(errorText(payload, tRef.current));
      })
      .then(
        (stop) => (live ? (unlisten = stop) : stop()),
        (error: unknown) => journal.error("output-mute-failed", error),
      );
    return () => {
      live = false;
      unlisten?.();
    };
  }, [ports.events, journal, showToast]);

  const s = library.settings;
  const meetingActive = useMeetingUnderWay(ports.meetingCapture);
  const trayModel = useMemo(
    () =>
      loaded
        ? buildTrayModel(
            {
              settings: s,
              signedIn: library.session !== null,
              recording: dictation.recording,
              meetingActive,
              busy: dictation.busy ?? false,
              hasTranscript: library.history.length > 0,
            },
            t,
          )
        : null,
    [loaded, s, library.session, library.history.length, dictation.recording, meetingActive, dictation.busy, t],
  );
  const trayJson = trayModel ? JSON.stringify(trayModel) : null;
  useEffect(() => {
    if (trayJson === null) return;
    const model = JSON.parse(trayJson) as TrayModel;
    void callQuietly("setTrayMenu", () => native.setTrayMenu({ model }));
  }, [trayJson, native, callQuietly]);

  // Shortcuts, overlay style, mouse trigger and microphone order, pushed once
  // the library is loaded and again when they change; the shortcuts also when
  // the host's platform is known. Nothing is pushed before the load, so that
  // the default combinations never take keys from other programs for a moment.
  const pushes = useMemo(() => (loaded ? settingsPushes(library) : []), [loaded, library]);
  const lastPushed = useRef(new Map<string, string>());
  const platform = capabilities?.platform ?? "windows";
  const registerAll = useCallback(
    (registration: ShortcutRegistration) =>
      registerShortcutsFromSettings(registration, {
        register: () => native.registerShortcuts(registration),
        resetPressMachine: () => triggers.pressMachine.reset(),
        setCheck: setShortcutCheck,
        notice: showToast,
        shouldNotify: (error) => {
          if (!isNotAvailable(error)) return true;
          journal.error("register_shortcuts", error);
          return false;
        },
        t: tRef.current,
        language,
      }),
    [native, triggers, showToast, journal, language],
  );
  useEffect(() => {
    for (const push of pushes) {
      const registering = push.command === "registerShortcuts";
      const json = JSON.stringify(push.args) + (registering ? platform : "");
      if (lastPushed.current.get(push.command) === json) continue;
      lastPushed.current.set(push.command, json);
      if (!registering) {
        void callQuietly(push.command, () => push.send(native), true);
        continue;
      }
      void registerAll(push.args as ShortcutRegistration);
    }
  }, [pushes, platform, native, callQuietly, registerAll]);

  // A settings editor's trial registration. The native side keeps the
  // previous set after a refusal; the stored set is registered whole again
  // all the same, so that a failed trial never leaves fewer shortcuts.
  const trialRegisterShortcuts = useCallback(
    async (registration: ShortcutRegistration) => {
      try {
        await native.registerShortcuts(registration);
      } catch (error) {
        const current = libraryRef.current;
        void registerAll(shortcutRegistration(current.settings, current.customTransforms));
        throw error;
      }
    },
    [native, registerAll],
  );

  // The input devices, at start and whenever the settings ask again.
  const listDevices = useCallback(() => {
    native.listInputDevices().then(
      (devices) => {
        const listed = Array.isArray(devices)
          ? devices.filter((d): d is { id: string; name: string } => typeof d?.id === "string" && typeof d?.name === "string")
          : [];
        setInputDevices(listed);
        setMicrophone(listed.length > 0 ? "available" : "unavailable");
      },
      (error: unknown) => {
        journal.error("list_input_devices", error);
        setInputDevices([]);
        setMicrophone("unavailable");
      },
    );
  }, [native, journal]);
  useEffect(() => listDevices(), [listDevices]);

  const setLaunchAtLogin = useCallback(
    async (on: boolean) => {
      try {
        const text = await native.setLaunchAtLogin({ enabled: on });
        updateSettings({ launchAtLogin: on });
        if (typeof text === "string") showToast(text);
      } catch (error) {
        showToast(tRef.current("settings.toast.launchAtLoginFailed", { detail: errorText(error, tRef.current) }));
      }
      await reconcileLaunchAtLogin();
    },
    [native, updateSettings, showToast, reconcileLaunchAtLogin],
  );

  // What this host can do.
  useEffect(() => {
    native.runtimeCapabilities().then(
      (answer) => {
        const caps = isCapabilities(answer) ? { ...NO_CAPABILITIES, ...answer } : NO_CAPABILITIES;
        onLinuxHost(caps.platform === "linux");
        setCapabilities(caps);
      },
      (error: unknown) => {
        journal.error("runtime_capabilities", error);
        setCapabilities(NO_CAPABILITIES);
      },
    );
  }, [native, journal, onLinuxHost]);

  // The editor bridge, read at once and every 15 s while developer mode and
  // the context switch are both on.
  const [developerBridge, setDeveloperBridge] = useState<DeveloperBridgeStatus>(INACTIVE_BRIDGE);
  const bridgeOn = loaded && library.settings.developerMode && library.settings.developerContextEnabled;
  useEffect(() => {
    if (!bridgeOn) {
      setDeveloperBridge(INACTIVE_BRIDGE);
      return;
    }
    let live = true;
    const read = () =>
      native.readDeveloperContext().then(
        (snapshot) => live && setDeveloperBridge(developerBridgeStatus(snapshot, Date.now())),
        (error: unknown) => {
          journal.error("read_developer_context", error);
          if (live) setDeveloperBridge(INACTIVE_BRIDGE);
        },
      );
    void read();
    const timer = setInterval(() => void read(), DEVELOPER_CONTEXT_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [bridgeOn, native, journal]);

  const microphoneTestBridge: MicrophoneTestBridge = useMemo(
    () => ({
      start: async () => {
        await native.startMicrophoneTest();
      },
      stop: async () => {
        await native.stopMicrophoneTest();
      },
      subscribe: (listener) => subscribeSignal(ports.events as unknown as SignalListen, listener),
    }),
    [native, ports.events],
  );

  const readiness: DictationReadiness = useMemo(
    () =>
      capabilities
        ? computeDictationReadiness({
            capabilities,
            microphone,
            engine: s.asrEngine,
            signedIn: library.session !== null,
            cloudConsent: s.cloudTranscriptionConsent,
            whisper,
            installingWhisper: whisperInstall.installingWhisper,
            network,
          })
        : initialReadiness,
    [capabilities, microphone, s.asrEngine, s.cloudTranscriptionConsent, library.session, whisper, whisperInstall.installingWhisper, network],
  );
  readinessRef.current = readiness;

  const size = useWindowSize();
  const metrics = computeFrameMetrics(size.width, size.height, sidebarPreference);

  const libraryPages: LibraryPagePorts = {
    library,
    commit: (change) => commitLibrary(change(libraryRef.current)),
    notice: showToast,
    offerUndo: (undo, text) => {
      offerUndo(undo);
      showToast(text);
    },
    dialogs: ports.dialogs,
    readTextFile: (path) => native.readTextFile({ path }),
    writeTextFile: (path, contents) => native.writeTextFile({ path, contents }).then(() => undefined),
    copyText: (text) => native.copyText({ text }).then(() => undefined),
    uuid: () => crypto.randomUUID(),
    now: () => new Date(),
  };

  const onUndo = (token: string) => {
    const undo = takeUndo(token);
    if (!undo) return;
    const outcome = restoreUndo(libraryRef.current, undo);
    if (!outcome.restored) {
      showToast(t(outcome.messageKey, outcome.params));
      return;
    }
    // A deletion made meanwhile keeps its own toast and undo.
    commitLibrary(outcome.library).then(
      () => {
        if (!pendingUndo()) showToast(tRef.current(outcome.messageKey));
      },
      () => undefined,
    );
  };
  const onTheme = (theme: Theme) => updateSettings({ theme });
  const pushQuietly = (command: CommandKey, call: () => Promise<unknown>) => void callQuietly(command, call, true);
  const settingsScreen = (
    <SettingsScreen
      openRequest={settingsRequest}
      settings={s}
      customTransforms={library.customTransforms}
      update={updateSettings}
      updateStatus={showToast}
      platform={platform}
      recording={dictation.recording}
      inputDevices={inputDevices}
      onRegisterShortcuts={trialRegisterShortcuts}
      onMicrophoneOrder={(ids) => pushQuietly("setMicrophoneOrder", () => native.setMicrophoneOrder({ ids }))}
      onRefreshMicrophones={listDevices}
      onSetMouseTrigger={(enabled, button) => pushQuietly("setMouseTrigger", () => native.setMouseTrigger({ enabled, button }))}
      onResetOverlayPosition={() => pushQuietly("resetOverlayPosition", () => native.resetOverlayPosition())}
      onSetLaunchAtLogin={(on) => void setLaunchAtLogin(on)}
      microphoneTestBridge={microphoneTestBridge}
      whisperSupported={capabilities?.localWhisper ?? false}
      localModelSection={
        <LocalEngineSettings
          {...whisperInstall}
          canInstallModel={readiness.canInstallModel}
          onInstallWhisper={(variant) => void whisperFlow.install(variant)}
          onRemoveWhisper={() => void whisperFlow.remove()}
          onOpenWhisperManager={() => void whisperFlow.openFolder()}
        />
      }
      developerBridgeLabel={developerBridge.label ?? t("settings.developer.bridgeInactive")}
      developerBridgeFresh={developerBridge.fresh}
      onOpenSection={navigateTo}
      accountSection={
        <AccountSection
          email={library.session?.email ?? ""}
          busy={account.busy}
          onSignOut={() => void account.signOut()}
          exportAccount={() => void account.exportAccount()}
          removeAccount={account.removeAccount}
          backup={backup}
        />
      }
    />
  );
  // A failure as shown to the user, also kept in the journal.
  const apiErrorText = (error: unknown) => {
    const text = errorText(error, t);
    journal.info?.("interface", `Message affiché : ${text}`);
    return text;
  };

  let screen;
  let inShell = false;
  if (!loaded) screen = <LoadingScreen port={ports.window} />;
  else if (!library.session)
    screen = (
      <SignInScreen
        port={ports.window}
        theme={s.theme}
        onTheme={onTheme}
        services={account.services}
        apiErrorText={apiErrorText}
        linkRefused={account.linkRefused}
        dismissLinkRefused={account.dismissLinkRefused}
        pendingInvitation={account.pendingInvitation !== null}
        openUrl={(url) => void ports.account.openUrl(url).catch(() => showToast(t("app.error.openLinkShort")))}
        officialOrigin={account.serviceOrigin}
      />
    );
  else if (account.recoveryPending)
    screen = (
      <PasswordRecoveryScreen
        port={ports.window}
        completePasswordRecovery={account.completePasswordRecovery}
        cancelPasswordRecovery={account.cancelPasswordRecovery}
        apiErrorText={apiErrorText}
      />
    );
  else if (!(Number.isFinite(s.onboardingCompletedVersion) && s.onboardingCompletedVersion >= 1))
    screen = <OnboardingPlaceholder port={ports.window} onFinish={() => updateSettings({ onboardingCompletedVersion: 1 })} />;
  else {
    inShell = true;
    screen = (
      <AppShell
        library={library}
        page={page}
        metrics={metrics}
        network={network}
        readiness={readiness}
        fileTranscription={fileTranscription}
        libraryPages={libraryPages}
        history={{ audioFiles, actions: history, backup }}
        home={{
          view: dictationView,
          readinessMessage: t(readinessMessageKey(readiness)),
          whisper,
          whisperSupported: capabilities?.localWhisper ?? false,
          platform,
          onToggleDictation: () => controls.toggleDictation(),
          onCancelDictation: () => controls.cancelDictation(),
          onReinsert: () => controller.reinsertLastDictation(),
          onCopy: (text) =>
            void native.copyText({ text }).then(
              () => showToast(tRef.current("app.toast.textCopied")),
              (e: unknown) => showToast(errorText(e, tRef.current)),
            ),
          onDeleteEntry: (entry) => void history.remove(entry),
          onTranscript: (text) => controller.showTranscript(text),
          onCommandPreview: (choice) => void (choice === "insert" ? controller.insertCommandPreview() : controller.cancelCommandPreview()),
          onSettings: updateSettings,
        }}
        settingsScreen={settingsScreen}
        windowPort={ports.window}
        onNavigate={navigateTo}
        onOpenSettingsAt={openSettingsAt}
        onToggleSidebar={toggleSidebar}
        onOpenPalette={() => setPaletteOpen(true)}
        onTheme={onTheme}
        onInterfaceLanguage={(interfaceLanguage) => updateSettings({ interfaceLanguage })}
      />
    );
  }

  return (
    <>
      {screen}
      <Toast toast={toast} onUndo={onUndo} onDismiss={dismiss} />
      {inShell && <PalettePlaceholder open={paletteOpen} onClose={() => setPaletteOpen(false)} />}
    </>
  );
}
