// The feature table: one line a page. The frame builds each page's body and
// its header's actions from here; a page's code loads on its first visit
// (lazy-screens.ts). The sidebar's and the palette's page list, its icons and
// texts stay in ui/navigation.ts, which the features below app/ also read.
import { type ReactNode, Suspense } from "react";
import { HomePage } from "../home/HomePage";
import { useLanguage } from "../i18n/LanguageProvider";
import { readinessMessageKey } from "../readiness/model";
import { Icon } from "../ui/Icon";
import type { Page } from "../ui/navigation";
import { WorkspaceTabs } from "../ui/WorkspaceTabs";
import { errorText } from "../ui/error-text";
import type { MetricEvent } from "../metrics/model";
import {
  DiagnosticsScreen,
  DictionaryScreen,
  HistoryScreen,
  InsightsScreen,
  MeetingsScreen,
  QuickTextsScreen,
  ScratchpadScreen,
  TeamScreen,
  ToneScreen,
  TranscribeFileScreen,
  TransformsScreen,
} from "./lazy-screens";
import type { FrameState, RootScope } from "./root-scope";
import { settingsPage } from "./settings-page";

export interface Feature {
  page: Page;
  screen(scope: RootScope, frame: FrameState): ReactNode;
  // The page header's buttons.
  actions?(scope: RootScope, frame: FrameState): ReactNode;
}

const NO_EVENTS: readonly MetricEvent[] = [];

export const FEATURES: readonly Feature[] = [
  { page: "home", screen: homeScreen },
  { page: "meetings", screen: meetingsScreen, actions: (scope) => <MeetingsActions scope={scope} /> },
  {
    page: "dictionary",
    screen: ({ lib }, frame) => <DictionaryScreen ports={lib.libraryPages} addRequest={frame.addRequest} />,
    actions: (_scope, frame) => <AddAction label="dictionary.empty.action" onAdd={frame.onAdd} />,
  },
  {
    page: "quickTexts",
    screen: ({ lib }, frame) => <QuickTextsScreen ports={lib.libraryPages} addRequest={frame.addRequest} />,
    actions: (_scope, frame) => <AddAction label="quickTexts.action.new" onAdd={frame.onAdd} />,
  },
  { page: "tone", screen: toneScreen },
  { page: "transforms", screen: ({ services }) => <TransformsScreen {...services.transforms.pageProps} /> },
  {
    page: "scratchpad",
    screen: ({ lib, scratchpad, services }) => (
      <ScratchpadScreen
        notes={lib.library.notes}
        actions={scratchpad}
        running={services.transforms.running}
        onRewrite={(action) => services.transforms.runCommand(action)}
      />
    ),
  },
  { page: "settings", screen: settingsPage },
  { page: "activity", screen: (scope, frame) => <ActivityScreen scope={scope} frame={frame} /> },
  {
    page: "transcribeFile",
    screen: ({ dictation }) => <TranscribeFileScreen {...dictation.fileTranscription} />,
    actions: (scope) => <TranscribeFileActions scope={scope} />,
  },
  { page: "team", screen: ({ acct }) => <TeamScreen {...acct.teamScreen} /> },
  { page: "diagnostics", screen: diagnosticsScreen },
];

function homeScreen({ ports, lib, dictation, host, services, navigateTo }: RootScope, frame: FrameState) {
  const { native } = ports;
  const { controller, controls } = dictation;
  const { showToast, tRef, t } = lib;
  return (
    <HomePage
      view={dictation.view}
      readinessMessage={t(readinessMessageKey(host.readiness))}
      whisper={dictation.whisper}
      whisperSupported={host.capabilities?.localWhisper ?? false}
      platform={host.platform}
      onToggleDictation={() => controls.toggleDictation()}
      onCancelDictation={() => controls.cancelDictation()}
      onReinsert={() => controller.reinsertLastDictation()}
      onCopy={(text) =>
        void native.copyText({ text }).then(
          () => showToast(tRef.current("app.toast.textCopied")),
          (e: unknown) => showToast(errorText(e, tRef.current)),
        )
      }
      onDeleteEntry={(entry) => void services.history.remove(entry)}
      onTranscript={(text) => controller.showTranscript(text)}
      onCommandPreview={(choice) => void (choice === "insert" ? controller.insertCommandPreview() : controller.cancelCommandPreview())}
      onSettings={lib.updateSettings}
      library={lib.libraryPages.library}
      readiness={host.readiness}
      workspace={{ width: frame.workspaceWidth, height: window.innerHeight - 44 }}
      onOpenActivity={(tab) => {
        frame.onActivityTab(tab);
        navigateTo("activity");
      }}
    />
  );
}

function ActivityScreen({ scope, frame }: { scope: RootScope; frame: FrameState }) {
  const { t } = useLanguage();
  const { lib, services, acct, scratchpad, navigateTo, historySearch } = scope;
  const library = lib.libraryPages.library;
  const tabs = [
    { id: "history", label: t("nav.section.history") },
    { id: "insights", label: t("nav.section.insights") },
  ];
  return (
    <WorkspaceTabs
      name="activity"
      label={t("nav.tabs.activity")}
      tabs={tabs}
      active={frame.activityTab}
      onChange={(tab) => frame.onActivityTab(tab === "insights" ? "insights" : "history")}
    >
      <Suspense fallback={frame.loading}>
        {frame.activityTab === "history" ? (
          <HistoryScreen
            library={library}
            audioFiles={services.audioFiles}
            actions={{ ...services.history, openInScratchpad: scratchpad.openFromHistory }}
            now={() => new Date()}
            onOpenHome={() => navigateTo("home")}
            onError={lib.libraryPages.notice}
            errorText={(error) => errorText(error, t)}
            backup={acct.backup}
            searchFocusRequest={historySearch.request}
            onSearchFocused={historySearch.onFocused}
          />
        ) : (
          <InsightsScreen
            history={library.history}
            metricEvents={acct.productMetrics.events ?? NO_EVENTS}
            now={new Date()}
            onOpenHome={() => navigateTo("home")}
          />
        )}
      </Suspense>
    </WorkspaceTabs>
  );
}

function toneScreen({ lib, dictation, navigateTo }: RootScope) {
  return (
    <ToneScreen
      library={lib.library}
      // The workspace policy comes with team workspaces; nothing is forbidden until then.
      policy={{ disableAutoTone: false, disableCloudTranscription: false }}
      target={dictation.controller.target}
      commit={lib.libraryPages.commit}
      notice={lib.showToast}
      uuid={() => crypto.randomUUID()}
      onOpenTransforms={() => navigateTo("transforms")}
    />
  );
}

function meetingsScreen({ ports, dictation, host, services }: RootScope) {
  const { meetings, meetingSharing } = services;
  const { capabilities } = host;
  return (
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
      localModelReady={dictation.whisper?.state === "ready"}
      sheetOpen={meetings.sheetOpen}
      onSheetOpen={meetings.setSheetOpen}
      onStart={meetings.start}
      onStop={meetings.stop}
      onCancel={meetings.cancel}
      onRename={meetings.renameSpeaker}
      onDeleteAudio={meetings.deleteAudio}
      onCopy={async (text) => void (await ports.native.copyText({ text }))}
      calendarSource={meetings.calendarSource}
      calendarMessage={meetings.calendarMessage}
      onImportCalendar={meetings.importCalendar}
      onClearCalendar={meetings.clearCalendar}
      sharing={meetingSharing}
    />
  );
}

function diagnosticsScreen({ lib, dictation, host, openSettingsAt }: RootScope) {
  const { diagnostics } = dictation;
  return (
    <DiagnosticsScreen
      shortcutCheck={host.shortcutCheck}
      dictationCheck={diagnostics.dictationCheck}
      sessionEmail={lib.library.session?.email ?? null}
      autoInsert={lib.library.settings.autoInsert}
      whisperModel={dictation.whisper}
      onManageWhisper={() => openSettingsAt("advanced")}
      onReport={diagnostics.onReport}
      onDownloadLogs={diagnostics.onDownloadLogs}
    />
  );
}

function MeetingsActions({ scope }: { scope: RootScope }) {
  const { t } = useLanguage();
  const { meetings } = scope.services;
  return (
    <div className="page-actions">
      <button type="button" className="secondary" onClick={() => scope.navigateTo("transcribeFile")}>
        <Icon name="download" /> {t("nav.section.transcribeFile")}
      </button>
      <button type="button" className="primary" disabled={meetings.recording || meetings.finalizing} onClick={() => meetings.setSheetOpen(true)}>
        {t("meetings.capture.title")}
      </button>
    </div>
  );
}

function TranscribeFileActions({ scope }: { scope: RootScope }) {
  const { t } = useLanguage();
  return (
    <div className="page-actions">
      <button type="button" className="secondary" onClick={() => scope.navigateTo("meetings")}>
        <Icon name="waveform" /> {t("nav.section.meetings")}
      </button>
    </div>
  );
}

function AddAction({ label, onAdd }: { label: string; onAdd(): void }) {
  const { t } = useLanguage();
  return (
    <div className="page-actions">
      <button type="button" className="primary" onClick={onAdd}>
        <Icon name="plus" /> {t(label)}
      </button>
    </div>
  );
}
