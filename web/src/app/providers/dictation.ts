// The dictation provider: the local speech engine's install state, the file
// transcription over it, the diagnostics' dictation check, and the dictation
// controller with the driver that the tray, the triggers and the pages use.
import { useCallback, useMemo, useRef } from "react";
import { useFileTranscription } from "../../file-transcription/use-file-transcription";
import type { DictationControls } from "../../dictation/controls";
import { useWhisperInstall } from "../../local-engine/use-whisper-install";
import { systemLanguageTags } from "../../library/languages";
import { type DictationReadiness, initialReadiness } from "../../readiness/model";
import type { RootPorts } from "../ports";
import { useDiagnostics } from "../../diagnostics/use-diagnostics";
import { useDictationController } from "../use-dictation";
import type { DictationDriver } from "../use-tray";
import type { AccountScope } from "./account";
import type { LibraryScope } from "./library";

const WALL_CLOCK = { now: () => Date.now() };

export function useDictationProvider({
  ports,
  lib,
  acct,
  override,
  wrapControls,
}: {
  ports: RootPorts;
  lib: LibraryScope;
  acct: AccountScope;
  // Replaces the controller's own driver of the tray (tests).
  override?: DictationDriver;
  // Wraps the dictation controller that the triggers drive.
  wrapControls?: (controls: DictationControls) => DictationControls;
}) {
  const { libraryRef, commitLibrary, tRef, showToast } = lib;
  const { native, journal } = ports;
  const { readers, workspaceContext, recordMetric, account } = acct;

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
    failureMetric: () => recordMetric("error", { outcome: "engine_install" }),
  });
  const whisper = whisperInstall.whisperModel;

  const onFileListenFailed = useCallback((error: unknown) => journal.error("file-transcription-progress", error), [journal]);
  const fileTranscription = useFileTranscription({
    native,
    events: ports.events,
    dialogs: ports.dialogs,
    whisperState: whisper?.state ?? null,
    t: lib.t,
    onListenFailed: onFileListenFailed,
  });

  const diagnostics = useDiagnostics({ native, backendUrl: () => libraryRef.current.settings.backendUrl, showToast, t: () => tRef.current });
  // Computed once the host's capabilities are known (see the native provider).
  const readinessRef = useRef<DictationReadiness>(initialReadiness);
  const whisperRef = useRef(whisper);
  whisperRef.current = whisper;
  const { controller, view } = useDictationController(ports, {
    library: () => libraryRef.current,
    updateLibrary: (change) => commitLibrary(change(libraryRef.current)),
    readiness: () => readinessRef.current,
    engineReady: () => whisperRef.current?.state === "ready",
    t: () => tRef.current,
    notice: showToast,
    // The cloud route asks the web service through the signed-in account's client.
    webService: () => account.client,
    dictationCheck: diagnostics.setDictationCheck,
    policy: readers.dictationPolicy,
    workspaceId: readers.workspaceId,
    sharedResources: () => workspaceContext.current().shared,
    recordMetric,
  });
  const controls = useMemo(() => (wrapControls ? wrapControls(controller) : controller), [controller, wrapControls]);
  const driver: DictationDriver = override ?? {
    recording: view.recording,
    busy: view.busy,
    toggle: () => controls.toggleDictation(),
    cancel: () => controls.cancelDictation(),
  };
  recordingRef.current = driver.recording;

  return { whisperInstall, whisperFlow, whisper, fileTranscription, diagnostics, readinessRef, controller, controls, view, driver };
}

export type DictationScope = ReturnType<typeof useDictationProvider>;
