// The main page's root: composes the providers (library, account, dictation,
// native ports), the feature services over them, and the frame that builds
// its pages from the feature table.
import { Suspense, useState } from "react";
import type { DictationControls } from "../dictation/controls";
import { computeFrameMetrics } from "../layout/frame-metrics";
import { useWindowSize } from "../layout/use-window-size";
import type { InterfaceLanguage } from "../library/settings";
import { readinessMessageKey } from "../readiness/model";
import { Toast } from "../ui/Toast";
import { AnnouncementNotice } from "../announcements/AnnouncementNotice";
import { AppShell } from "./AppShell";
import { useFeatureServices } from "./feature-services";
import { FEATURES, PALETTE_PAGES } from "./features";
import { gateScreen } from "./gate-screens";
import { PaletteScreen } from "./lazy-screens";
import type { RootPorts } from "./ports";
import { useAccountProvider } from "./providers/account";
import { useDictationProvider } from "./providers/dictation";
import { useLibraryProvider } from "./providers/library";
import { useNativeProvider } from "./providers/native";
import type { RootScope } from "./root-scope";
import type { SyncRecorder } from "./use-library";
import { useNavigation } from "./use-navigation";
import { usePalette } from "../palette/use-palette";
import { useScratchpad } from "../scratchpad/use-scratchpad";
import type { DictationDriver } from "./use-tray";

export type { DictationDriver, SyncRecorder };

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

export function Root({ ports, dictation: dictationOverride, onInterfaceLanguage, onLinuxHost, sync, wrapControls }: RootProps) {
  const lib = useLibraryProvider({ ports, sync, onInterfaceLanguage });
  const { library, libraryRef, commitLibrary, stageLibrary, flushStaged, showToast, tRef } = lib;
  const { page, setPage, sidebarPreference, paletteOpen, setPaletteOpen, settingsRequest, navigateTo, openSettingsAt, toggleSidebar } = useNavigation();
  const scratchpad = useScratchpad({
    libraryRef,
    commitLibrary,
    stageLibrary,
    flushStaged,
    copyText: (text) => ports.native.copyText({ text }),
    showToast,
    navigateTo,
    tRef,
  });
  const acct = useAccountProvider({ ports, lib, setPage, openSettingsAt });
  const dictation = useDictationProvider({ ports, lib, acct, override: dictationOverride, wrapControls });
  const services = useFeatureServices({ ports, lib, acct, dictation, scratchpad, page, navigateTo, openSettingsAt });
  const host = useNativeProvider({ ports, lib, dictation, services, scratchpad, navigateTo, openSettingsAt, onLinuxHost });
  const { controller, controls, driver } = dictation;

  // The palette's code loads on its first opening, and stays for its closing.
  const [paletteLoaded, setPaletteLoaded] = useState(false);
  if (paletteOpen && !paletteLoaded) setPaletteLoaded(true);
  const palette = usePalette({
    open: paletteOpen,
    setOpen: setPaletteOpen,
    pages: PALETTE_PAGES,
    library,
    page,
    openNoteId: scratchpad.openId,
    transcript: dictation.view.transcript,
    recording: driver.recording,
    canStart: host.readiness.canStart,
    blockedReasonKey: readinessMessageKey(host.readiness),
    toggleDictation: () => controls.toggleDictation(),
    reinsertLast: () => controller.reinsertLastDictation(),
    copyText: (text) => ports.native.copyText({ text }),
    navigateTo,
    runCommand: services.transforms.runCommand,
    showToast,
    tRef,
  });

  const size = useWindowSize();
  const metrics = computeFrameMetrics(size.width, size.height, sidebarPreference);

  const scope: RootScope = {
    ports,
    lib,
    acct,
    dictation,
    host,
    services,
    scratchpad,
    settingsRequest,
    navigateTo,
    openSettingsAt,
    historySearch: palette.historySearch,
  };
  const gate = gateScreen(scope);
  const { updates, announcements } = services;
  return (
    <>
      {gate ?? (
        <AppShell
          library={library}
          page={page}
          update={{ checking: updates.checking, label: updates.label, onCheck: services.onCheckUpdate }}
          metrics={metrics}
          network={host.network}
          features={FEATURES}
          scope={scope}
          notice={
            <AnnouncementNotice announcement={announcements.announcement} onOpen={(url) => void ports.account.openUrl(url)} onDismiss={announcements.dismiss} />
          }
          windowPort={ports.window}
          onNavigate={navigateTo}
          onOpenSettingsAt={openSettingsAt}
          onToggleSidebar={toggleSidebar}
          onOpenPalette={() => setPaletteOpen(true)}
          onTheme={lib.onTheme}
          onInterfaceLanguage={(interfaceLanguage) => lib.updateSettings({ interfaceLanguage })}
        />
      )}
      <Toast toast={lib.toasts.toast} onUndo={lib.onUndo} onDismiss={lib.toasts.dismiss} />
      {!gate && paletteLoaded && (
        <Suspense fallback={null}>
          <PaletteScreen {...palette.props} />
        </Suspense>
      )}
    </>
  );
}
