// The feature table: one line a page. The frame builds from here each page's
// body and its header's actions, the sidebar's lists, the page keys and the
// palette's pages (in the table's order); a page's code loads on its first
// visit (lazy-screens.ts).
import { type ReactNode, Suspense } from "react";
import { HomePage } from "../home/HomePage";
import { useLanguage } from "../i18n/LanguageProvider";
import { readinessMessageKey } from "../readiness/model";
import { Icon, type IconName } from "../ui/Icon";
import type { Page, PageNav } from "../ui/navigation";
import { WorkspaceTabs } from "../ui/WorkspaceTabs";
import { errorText } from "../ui/error-text";
import type { MetricEvent } from "../metrics/model";
import type { PalettePage } from "../palette/model";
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
  nav: PageNav;
  screen(scope: RootScope, frame: FrameState): ReactNode;
  // The page header's buttons.
  actions?(scope: RootScope, frame: FrameState): ReactNode;
}

const NO_EVENTS: readonly MetricEvent[] = [];

export const FEATURES: readonly Feature[] = [
  { page: "home", nav: main("home", "grid", "nav.subtitle.home"), screen: homeScreen },
  {
    page: "meetings",
    nav: main("meetings", "waveform", "meetings.page.intro"),
    screen: meetingsScreen,
    actions: (scope) => <MeetingsActions scope={scope} />,
  },
  {
    page: "dictionary",
    nav: main("dictionary", "book", "dictionary.page.intro"),
    screen: ({ lib }, frame) => <DictionaryScreen ports={lib.libraryPages} addRequest={frame.addRequest} />,
    actions: (_scope, frame) => <AddAction label="dictionary.empty.action" onAdd={frame.onAdd} />,
  },
  {
    page: "quickTexts",
    nav: main("quickTexts", "command", "quickTexts.page.intro"),
    screen: ({ lib }, frame) => <QuickTextsScreen ports={lib.libraryPages} addRequest={frame.addRequest} />,
    actions: (_scope, frame) => <AddAction label="quickTexts.action.new" onAdd={frame.onAdd} />,
  },
  { page: "tone", nav: main("tone", "textcase", "tone.page.subtitle"), screen: toneScreen },
  {
    page: "transforms",
    nav: main("transforms", "wand", "transforms.page.subtitle"),
    screen: ({ services }) => <TransformsScreen {...services.transforms.pageProps} />,
  },
  {
    page: "scratchpad",
    nav: main("scratchpad", "document", "scratchpad.page.subtitle"),
    screen: ({ lib, scratchpad, services }) => (
      <ScratchpadScreen
        notes={lib.library.notes}
        actions={scratchpad}
        running={services.transforms.running}
        onRewrite={(action) => services.transforms.runCommand(action)}
      />
    ),
  },
  {
    page: "activity",
    nav: under("activity", "home", "clock", "nav.subtitle.activity"),
    screen: (scope, frame) => <ActivityScreen scope={scope} frame={frame} />,
  },
  {
    page: "transcribeFile",
    nav: under("transcribeFile", "meetings", "download", "file.page.intro"),
    screen: ({ dictation }) => <TranscribeFileScreen {...dictation.fileTranscription} />,
    actions: (scope) => <TranscribeFileActions scope={scope} />,
  },
  { page: "team", nav: under("team", "settings", "people", "team.page.subtitle"), screen: ({ acct }) => <TeamScreen {...acct.teamScreen} /> },
  { page: "diagnostics", nav: under("diagnostics", "settings", "stethoscope", "diagnostics.page.intro"), screen: diagnosticsScreen },
  { page: "settings", nav: tools("settings", "gear", "nav.subtitle.settings"), screen: settingsPage },
];

// The sidebar's numbered pages, in its order: Ctrl 1…9 reach them.
export const MAIN_PAGES: readonly Page[] = FEATURES.filter((feature) => feature.nav.place === "main").map((feature) => feature.page);

// The palette lists every page, in the table's order.
export const PALETTE_PAGES: readonly PalettePage[] = FEATURES.map(({ page, nav }) => ({ page, icon: nav.icon }));

// A page of the sidebar's numbered list; its highlight falls on itself.
function main(page: Page, icon: IconName, subtitleKey: string): PageNav {
  return { place: "main", parent: page, icon, titleKey: `nav.section.${page}`, subtitleKey };
}

function tools(page: Page, icon: IconName, subtitleKey: string): PageNav {
  return { ...main(page, icon, subtitleKey), place: "tools" };
}

// A page reached from `parent`, whose sidebar entry stays highlighted on it.
function under(page: Page, parent: Page, icon: IconName, subtitleKey: string): PageNav {
  return { place: "none", parent, icon, titleKey: `nav.section.${page}`, subtitleKey };
}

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

function toneScreen({ lib, acct, dictation, navigateTo }: RootScope) {
  return (
    <ToneScreen
      library={lib.library}
      policy={acct.workspace.view.effectivePolicy}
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
