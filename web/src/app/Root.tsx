// The main page's root: composes the library, the account, the dictation and
// the native side's ports, and hands the frame what its screens need.
import { Suspense, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { DictationControls } from "../dictation/controls";
import { useLanguage } from "../i18n/LanguageProvider";
import { computeFrameMetrics } from "../layout/frame-metrics";
import { useWindowSize } from "../layout/use-window-size";
import { type DictationReadiness, readinessMessageKey, computeDictationReadiness, initialReadiness } from "../readiness/model";
import { errorText } from "../ui/error-text";
import type { MicrophoneTestBridge } from "../settings/microphone-test";
import { type SignalListen, subscribeSignal } from "../dictation/signal-binding";
import { COMMAND_SPECS, type CommandKey } from "../shell";
import type { InterfaceLanguage, Theme } from "../library/settings";
import { applyTheme } from "../theme/theme";
import { useFileTranscription } from "../file-transcription/use-file-transcription";
import { historyActions } from "../history/actions";
import { writingService } from "../dictation/writing";
import { useWhisperInstall } from "../local-engine/use-whisper-install";
import { useMeetingUnderWay } from "../meetings/use-capture-activity";
import { RetentionPanel } from "../meetings/RetentionPanel";
import { useMeetings } from "./use-meetings";
import { useMeetingSharing } from "./use-meeting-sharing";
import { MeetingsScreen } from "./lazy-screens";
import { systemLanguageTags } from "../library/languages";
import { AppShell } from "./AppShell";
import { AccountDataCard, AccountSection, BackupCard, LocalEngineSettings, SettingsScreen } from "./lazy-screens";
import { useAudioFiles } from "./use-audio-files";
import { useDeveloperBridge } from "./use-developer-bridge";
import { useHost } from "./use-host";
import { useLaunchAtLogin } from "./use-launch-at-login";
import { type SyncRecorder, useLibrary } from "./use-library";
import { useAutomaticSync, usePersonalSyncEngine } from "./use-personal-sync";
import { useNavigation } from "./use-navigation";
import { useSettingsPushes } from "./use-settings-pushes";
import { type DictationDriver, useTray } from "./use-tray";
import { useTriggers } from "./use-triggers";
import type { LibraryPagePorts } from "../dictionary/page-ports";
import type { RootPorts } from "./ports";
import { isNotAvailable } from "../shell/ports";
import { LoadingScreen } from "../ui/screens";
import { PasswordRecoveryScreen } from "../account/PasswordRecoveryScreen";
import { SignInScreen } from "../account/SignInScreen";
import { deviceUsedBefore } from "../account/sign-in-model";
import { useAccount } from "./use-account";
import { useBackup } from "./use-backup";
import { useConnectors } from "./use-connectors";
import { accountTabPorts } from "./account-tabs";
import { Toast } from "../ui/Toast";
import { restoreUndo } from "../library/undo";
import { useDictationController } from "./use-dictation";
import { useDiagnostics } from "./use-diagnostics";
import { useAnnouncements } from "./use-announcements";
import { AnnouncementNotice } from "../announcements/AnnouncementNotice";
import { DiagnosticsScreen, OnboardingScreen } from "./lazy-screens";
import { onboardingInputs, tourVariant, useOnboarding } from "./use-onboarding";
import { shortcutDisplayText } from "../shortcuts/vocabulary";
import { useToast } from "../ui/use-toast";
import { PaletteScreen, ScratchpadScreen, ToneScreen, TransformsScreen } from "./lazy-screens";
import { usePalette } from "./use-palette";
import { useScratchpad } from "./use-scratchpad";
import { useQuitFlush } from "./use-quit-flush";
import { useUpdateFlow } from "../updates/use-update-flow";
import { useRootTransforms } from "./use-transforms";
import { useWorkspaceContextInstance } from "../team/use-workspace-context";
import { canAdministerTeam, cloudAllowed } from "../team/policy";
import { useWorkspace, workspaceReaders } from "./use-workspace";
import { useTeamScreen } from "./use-team-screen";
import { TeamScreen } from "./lazy-screens";
import { useMetrics } from "./use-metrics";
import { onboardingOutcome } from "../metrics/model";
import { journalAdd, summarizeError } from "../diagnostics/journal";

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

const WALL_CLOCK = { now: () => Date.now() };

export function Root({ ports, dictation: dictationOverride, onInterfaceLanguage, onLinuxHost, sync: syncOverride, wrapControls }: RootProps) {
  const { t, language } = useLanguage();
  const tRef = useRef(t);
  tRef.current = t;

  const { toast, showToast, offerUndo, takeUndo, pendingUndo, dismiss } = useToast();
  const { native, journal } = ports;
  const personalSync = usePersonalSyncEngine();
  const { library, libraryRef, loaded, commitLibrary, stageLibrary, flushStaged, updateSettings } = useLibrary({
    ports,
    sync: syncOverride ?? personalSync.engine,
    showToast,
    tRef,
  });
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

  const workspaceContext = useWorkspaceContextInstance();
  const readers = useMemo(() => workspaceReaders(workspaceContext), [workspaceContext]);
  const account = useAccount({
    ports,
    library: () => libraryRef.current,
    updateLibrary: commitLibrary,
    t: () => tRef.current,
    showToast,
    // The team page shows the invitation's question.
    onInvitation: () => setPage("team"),
    workspace: readers,
  });
  const workspace = useWorkspace({
    context: workspaceContext,
    client: account.client,
    memberships: account.memberships,
    library,
    libraryRef,
    loaded,
    commitLibrary,
  });
  personalSync.binding.current = {
    // A note being typed is recorded first, so that a sync run neither merges
    // over it nor writes it without its own change.
    library: () => {
      void flushStaged();
      return libraryRef.current;
    },
    commitLibrary,
    client: () => account.client,
    policy: () => workspaceContext.current().effectivePolicy,
    t: () => tRef.current,
    showToast,
    native,
  };
  const setPersonalSyncEnabled = useAutomaticSync(personalSync.engine, library.session?.email ?? null, library.settings.personalSyncEnabled, loaded);
  const teamScreen = useTeamScreen({
    ports,
    library,
    libraryRef,
    loaded,
    account,
    context: workspaceContext,
    view: workspace.view,
    teamClient: workspace.teamClient,
    personalSync: personalSync.engine,
    syncing: personalSync.syncing,
    t,
    language,
    openAccount: () => openSettingsAt("account"),
  });
  const productMetrics = useMetrics({
    open: ports.metrics,
    report: (label, error) => journalAdd("app", label, summarizeError(error)),
    productMetricsEnabled: library.settings.productMetricsSharingEnabled,
    aggregatedTelemetryEnabled: library.settings.aggregatedTelemetryEnabled,
    policyAllows: workspace.accountPolicy.aggregateMetricsAllowed,
    signedIn: library.session !== null,
    request: account.client?.request ?? null,
    workspaceId: library.personalSync.workspaceId,
  });
  const recordMetric = productMetrics.record;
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
    failureMetric: () => recordMetric("error", { outcome: "engine_install" }),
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
    const theme = library.settings.theme;
    // "auto" already follows the desktop, whose widgets match it.
    if (ports.window.insideShell) ports.window.setWidgetTheme?.(theme === "auto" ? null : theme).catch(() => undefined);
    return applyTheme(theme);
  }, [loaded, library.settings.theme, ports.window]);
  useEffect(() => {
    onInterfaceLanguage(library.settings.interfaceLanguage);
  }, [library.settings.interfaceLanguage, onInterfaceLanguage]);

  const { audioFiles, forgetAudio } = useAudioFiles({ library, libraryRef, loaded, native, journal, showToast, tRef });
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
          writingService({
            client: () => accountClientRef.current,
            signedIn: () => libraryRef.current.session !== null,
            allowsCloud: () => !readers.cloudBlocked(),
          }).polish({
            ...request,
            instruction: null,
          }),
        preferredStyle: () => libraryRef.current.settings.preferredStyle,
        notice: showToast,
        t: (key, params) => tRef.current(key, params),
        errorText: (error) => errorText(error, tRef.current),
        forgetAudio,
      }),
    [commitLibrary, native, ports.dialogs, showToast, forgetAudio, libraryRef, readers],
  );

  const setLaunchAtLogin = useLaunchAtLogin({ libraryRef, loaded, native, journal, updateSettings, showToast, tRef });

  const onboarding = useOnboarding();
  const announcements = useAnnouncements(loaded ? library.settings.backendUrl : null, ports.account.fetch);
  const diagnostics = useDiagnostics({ native, backendUrl: () => libraryRef.current.settings.backendUrl, showToast, t: () => tRef.current });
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
    dictationCheck: diagnostics.setDictationCheck,
    policy: readers.dictationPolicy,
    workspaceId: readers.workspaceId,
    sharedResources: () => workspaceContext.current().shared,
    recordMetric,
  });
  const controls = useMemo(() => (wrapControls ? wrapControls(controller) : controller), [controller, wrapControls]);
  const dictation: DictationDriver = dictationOverride ?? {
    recording: dictationView.recording,
    busy: dictationView.busy,
    toggle: () => controls.toggleDictation(),
    cancel: () => controls.cancelDictation(),
  };
  const transforms = useRootTransforms({
    library,
    libraryRef,
    commitLibrary,
    page,
    scratchpad,
    transcript: dictationView.transcript,
    controller,
    account,
    native,
    showToast,
    openSettingsAt,
    navigateTo,
    tRef,
  });
  const triggers = useTriggers({
    controls,
    events: ports.events,
    native,
    journal,
    libraryRef,
    showToast,
    navigateTo,
    openSettingsAt,
    tRef,
    transform: transforms.shortcutCall,
  });

  // The tray's commands and menu.
  recordingRef.current = dictation.recording;
  const meetings = useMeetings({ opener: ports.meetings, events: ports.events, tRef });
  const meetingActive = useMeetingUnderWay(ports.meetingCapture ?? meetings.controller);
  useTray({
    events: ports.events,
    native,
    journal,
    library,
    libraryRef,
    loaded,
    dictation,
    meetingActive,
    commitLibrary,
    navigateTo,
    showToast,
    callQuietly,
    t,
    tRef,
  });

  useQuitFlush({ events: ports.events, native, journal, flush: scratchpad.flush });
  const noUpdater = useMemo(
    () => ({ check: async () => null, downloadAndInstall: async () => undefined, close: async () => null, restart: async () => undefined }),
    [],
  );
  const updates = useUpdateFlow({ updater: ports.updater ?? noUpdater, tRef, showToast, flushBeforeRestart: scratchpad.flush });
  const onCheckUpdate = ports.updater ? updates.run : undefined;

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
  const meetingSharing = useMeetingSharing({
    native,
    client: account.client,
    cloudConsent: s.cloudTranscriptionConsent,
    cloudDisabledByOrganization: !cloudAllowed(workspace.view.effectivePolicy),
    workspaceId: readers.workspaceId,
  });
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
  readinessRef.current = readiness;

  // The palette's code loads on its first opening, and stays for its closing.
  const [paletteLoaded, setPaletteLoaded] = useState(false);
  if (paletteOpen && !paletteLoaded) setPaletteLoaded(true);
  const palette = usePalette({
    open: paletteOpen,
    setOpen: setPaletteOpen,
    library,
    page,
    openNoteId: scratchpad.openId,
    transcript: dictationView.transcript,
    recording: dictation.recording,
    canStart: readiness.canStart,
    blockedReasonKey: readinessMessageKey(readiness),
    toggleDictation: () => controls.toggleDictation(),
    reinsertLast: () => controller.reinsertLastDictation(),
    copyText: (text) => native.copyText({ text }),
    navigateTo,
    runCommand: transforms.runCommand,
    showToast,
    tRef,
  });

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
  const connectors = useConnectors(native, page === "settings");
  const accountTabs = accountTabPorts({
    native,
    journal,
    dialogs: ports.dialogs,
    account,
    openUrl: (url) => ports.account.openUrl(url),
    libraryRef,
    commitLibrary,
    updateSettings,
    showToast,
    clearTranscript: () => controller.showTranscript(""),
    tRef,
    usage: productMetrics.usage,
  });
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
      overrides={workspace.overrides}
      canAdministerTeam={canAdministerTeam(workspace.view.role)}
      connectors={connectors}
      accountPolicy={workspace.accountPolicy}
      accountTab={{
        ...accountTabs.account,
        onCheckUpdate,
        checkingUpdate: updates.checking,
        ...(updates.checking ? { updateLabel: updates.label } : {}),
        onReplayOnboarding: onboarding.replay,
        syncing: personalSync.syncing,
        onSetPersonalSync: (on) => void setPersonalSyncEnabled(on),
        onSyncNow: () => void personalSync.engine.syncNow(),
        accountData: <AccountDataCard busy={account.busy} exportAccount={() => void account.exportAccount()} removeAccount={account.removeAccount} />,
        backup: <BackupCard backup={backup} />,
      }}
      privacyTab={{
        ...accountTabs.privacy,
        meetingRetention: (
          <RetentionPanel
            policy={meetings.retentionPolicy}
            disabled={meetings.unavailable || !meetings.opened || meetings.recording || meetings.finalizing}
            onChange={meetings.changeRetention}
            impact={meetings.retentionImpact}
            status={meetings.message}
          />
        ),
      }}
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
        onDownloadDiagnostics={diagnostics.downloadFromSignIn}
        deviceUsedBefore={deviceUsedBefore(library)}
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
  else if (onboarding.shows(s)) {
    const tour = onboardingInputs({ library, whisper: whisperInstall, inputDevices, readiness, recording: dictation.recording, t });
    screen = (
      <Suspense fallback={<LoadingScreen port={ports.window} />}>
        <OnboardingScreen
          {...tour}
          port={ports.window}
          shortcut={shortcutDisplayText(s.shortcut, language)}
          shortcutRegistered={shortcutCheck.state === "ok"}
          email={library.session?.email ?? null}
          onSignOut={() => void account.signOut()}
          captureBusy={dictation.recording || meetingActive}
          microphoneBridge={microphoneTestBridge}
          onOpenMicrophoneSettings={() => void openMicrophoneSettings(platform === "linux", ports, showToast, tRef.current)}
          engine={{ ...tour.engine, supported: capabilities?.localWhisper ?? false }}
          onInstallEngine={() => void whisperFlow.install(tourVariant(whisper?.variant))}
          trial={{
            label: t(dictation.recording ? "home.record.stop" : "home.record.start"),
            enabled: tour.trialEnabled,
            disabledReason: tour.trialDisabledReason,
            recording: dictation.recording,
            toggle: () => controls.toggleDictation(),
          }}
          cloudConsent={s.cloudTranscriptionConsent}
          onCloudConsent={(cloudTranscriptionConsent) => updateSettings({ cloudTranscriptionConsent })}
          onStepReached={(step) => recordMetric("onboardingStep", { outcome: onboardingOutcome(step, "reached") }, true)}
          onFinish={() => {
            recordMetric("onboardingStep", { outcome: onboardingOutcome("cloudOption", "completed") }, true);
            onboarding.endReplay();
            void updateSettings({ onboardingCompletedVersion: 1 });
          }}
        />
      </Suspense>
    );
  } else {
    inShell = true;
    screen = (
      <AppShell
        library={library}
        page={page}
        update={{ checking: updates.checking, label: updates.label, onCheck: onCheckUpdate }}
        metrics={metrics}
        network={network}
        readiness={readiness}
        fileTranscription={fileTranscription}
        libraryPages={libraryPages}
        metricEvents={productMetrics.events}
        history={{ audioFiles, actions: { ...history, openInScratchpad: scratchpad.openFromHistory }, backup }}
        historySearch={palette.historySearch}
        screens={{
          team: <TeamScreen {...teamScreen} />,
          diagnostics: (
            <DiagnosticsScreen
              shortcutCheck={shortcutCheck}
              dictationCheck={diagnostics.dictationCheck}
              sessionEmail={library.session?.email ?? null}
              autoInsert={s.autoInsert}
              whisperModel={whisper}
              onManageWhisper={() => openSettingsAt("advanced")}
              onReport={diagnostics.onReport}
              onDownloadLogs={diagnostics.onDownloadLogs}
            />
          ),
          scratchpad: (
            <ScratchpadScreen notes={library.notes} actions={scratchpad} running={transforms.running} onRewrite={(action) => transforms.runCommand(action)} />
          ),
          transforms: <TransformsScreen {...transforms.pageProps} />,
          tone: (
            <ToneScreen
              library={library}
              // The workspace policy comes with team workspaces; nothing is forbidden until then.
              policy={{ disableAutoTone: false, disableCloudTranscription: false }}
              target={controller.target}
              commit={libraryPages.commit}
              notice={showToast}
              uuid={() => crypto.randomUUID()}
              onOpenTransforms={() => navigateTo("transforms")}
            />
          ),
          meetings: (
            <MeetingsScreen
              meetings={meetings.meetings}
              recording={meetings.recording}
              finalizing={meetings.finalizing}
              recordingSource={meetings.recordingSource}
              unavailable={meetings.unavailable || !meetings.opened}
              message={meetings.message}
              diarizationError={meetings.controller?.lastDiarizationError ?? null}
              captureFailure={meetings.controller?.lastCaptureFailure ?? null}
              capabilities={{
                microphoneCapture: capabilities?.microphoneCapture ?? false,
                systemAudioCapture: capabilities?.systemAudioCapture ?? false,
                meetingDiarization: capabilities?.meetingDiarization ?? false,
              }}
              localModelReady={whisper?.state === "ready"}
              sheetOpen={meetings.sheetOpen}
              onSheetOpen={meetings.setSheetOpen}
              onStart={meetings.start}
              onStop={meetings.stop}
              onCancel={meetings.cancel}
              onRename={meetings.renameSpeaker}
              onDeleteAudio={meetings.deleteAudio}
              onCopy={async (text) => void (await native.copyText({ text }))}
              calendarSource={meetings.calendarSource}
              calendarMessage={meetings.calendarMessage}
              onImportCalendar={meetings.importCalendar}
              onClearCalendar={meetings.clearCalendar}
              sharing={meetingSharing}
            />
          ),
        }}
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
        meetingCapture={{ disabled: meetings.recording || meetings.finalizing, open: () => meetings.setSheetOpen(true) }}
        notice={
          <AnnouncementNotice announcement={announcements.announcement} onOpen={(url) => void ports.account.openUrl(url)} onDismiss={announcements.dismiss} />
        }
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
      {inShell && paletteLoaded && (
        <Suspense fallback={null}>
          <PaletteScreen {...palette.props} />
        </Suspense>
      )}
    </>
  );
}

// The microphone's settings: the privacy page on the other desktop host; on
// Linux the desktop's sound settings, or where to find them when none is
// installed.
async function openMicrophoneSettings(linux: boolean, ports: RootPorts, showToast: (text: string) => void, t: (key: string) => string): Promise<void> {
  try {
    if (!linux) return await ports.account.openUrl("ms-settings:privacy-microphone");
    if ((await ports.native.openSoundSettings()) === "noHandler") showToast(t("onboarding.permissionRow.windows.openSettings.missing"));
  } catch (error) {
    ports.journal.error("open_sound_settings", error);
    showToast(t("app.error.openLinkShort"));
  }
}
