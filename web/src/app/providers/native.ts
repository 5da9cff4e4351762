// The native ports provider: what the native side pushes and is asked about
// around the page's screens — the triggers, the tray, the quit handshake, the
// host's capabilities and devices, the settings pushed to it, the editor
// bridge — and the dictation's readiness over them.
import { useEffect, useMemo } from "react";
import { type SignalListen, subscribeSignal } from "../../dictation/signal-binding";
import { type DictationReadiness, computeDictationReadiness, initialReadiness } from "../../readiness/model";
import type { MicrophoneTestBridge } from "../../settings/microphone-test";
import type { Page } from "../../ui/navigation";
import { errorText } from "../../ui/error-text";
import type { FeatureServices } from "../feature-services";
import type { RootPorts } from "../ports";
import { useDeveloperBridge } from "../use-developer-bridge";
import { useHost } from "../use-host";
import { useLaunchAtLogin } from "../use-launch-at-login";
import { useQuitFlush } from "../use-quit-flush";
import type { Scratchpad } from "../../scratchpad/use-scratchpad";
import { useSettingsPushes } from "../use-settings-pushes";
import { useTray } from "../use-tray";
import { useTriggers } from "../use-triggers";
import type { DictationScope } from "./dictation";
import type { LibraryScope } from "./library";

export function useNativeProvider({
  ports,
  lib,
  dictation,
  services,
  scratchpad,
  navigateTo,
  openSettingsAt,
  onLinuxHost,
}: {
  ports: RootPorts;
  lib: LibraryScope;
  dictation: DictationScope;
  services: FeatureServices;
  scratchpad: Scratchpad;
  navigateTo(page: Page): void;
  openSettingsAt(category?: string): void;
  onLinuxHost(linux: boolean): void;
}) {
  const { library, libraryRef, loaded, commitLibrary, updateSettings, showToast, callQuietly, t, tRef, language } = lib;
  const { native, journal } = ports;
  const { whisper, whisperInstall } = dictation;

  const setLaunchAtLogin = useLaunchAtLogin({ libraryRef, loaded, native, journal, updateSettings, showToast, tRef });
  const triggers = useTriggers({
    controls: dictation.controls,
    events: ports.events,
    native,
    journal,
    libraryRef,
    showToast,
    navigateTo,
    openSettingsAt,
    tRef,
    transform: services.transforms.shortcutCall,
  });

  // The tray's commands and menu.
  useTray({
    events: ports.events,
    native,
    journal,
    library,
    libraryRef,
    loaded,
    dictation: dictation.driver,
    meetingActive: services.meetingActive,
    commitLibrary,
    navigateTo,
    showToast,
    callQuietly,
    t,
    tRef,
  });

  useQuitFlush({ events: ports.events, native, journal, flush: scratchpad.flush });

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
  }, [ports.events, journal, showToast, tRef]);

  const s = library.settings;
  // What the host offers, asked once the listeners above are in place.
  const { capabilities, microphone, inputDevices, listDevices, network } = useHost({ native, journal, onLinuxHost });
  const platform = capabilities?.platform ?? "windows";
  const { trialRegisterShortcuts, shortcutCheck } = useSettingsPushes({
    library,
    libraryRef,
    loaded,
    platform,
    native,
    journal,
    triggers,
    showToast,
    callQuietly,
    language,
    tRef,
  });
  // The editor bridge, read while developer mode and the context switch are both on.
  const developerBridge = useDeveloperBridge({
    native,
    journal,
    bridgeOn: loaded && library.settings.developerMode && library.settings.developerContextEnabled,
  });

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
  dictation.readinessRef.current = readiness;

  return {
    setLaunchAtLogin,
    capabilities,
    inputDevices,
    listDevices,
    network,
    platform,
    trialRegisterShortcuts,
    shortcutCheck,
    developerBridge,
    microphoneTestBridge,
    readiness,
  };
}

export type NativeScope = ReturnType<typeof useNativeProvider>;
