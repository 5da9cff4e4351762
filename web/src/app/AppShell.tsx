// The application shell: sidebar, window band, page header and page body.
import { type CSSProperties, type ReactNode, Suspense, useEffect, useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import type { FrameMetrics } from "../layout/frame-metrics";
import type { DictationReadiness } from "../readiness/model";
import type { InterfaceLanguage, Theme } from "../library/settings";
import type { LibraryPagePorts } from "../dictionary/page-ports";
import type { HistoryActions } from "../history/actions";
// The home page draws with the library and activity pages' style sheets, so
// they stay in the start bundle, in their order, while those pages' code loads
// on first visit.
import "../dictionary/library-pages.css";
import "../history/history.css";
import { HomePage, type HomePageProps } from "../home/HomePage";
import "../insights/insights.css";
import type { FileTranscriptionScreen } from "../file-transcription/use-file-transcription";
import { Icon } from "../ui/Icon";
import type { Backup } from "../library/backup";
import type { Library } from "../library/library";
import { PAGE_INFO, type Page } from "../ui/navigation";
import type { WindowControlsPort } from "../shell/ports";
import { PagePlaceholder } from "../ui/screens";
import { errorText } from "../ui/error-text";
import { DictionaryScreen, HistoryScreen, InsightsScreen, QuickTextsScreen, TranscribeFileScreen } from "./lazy-screens";
import { Sidebar } from "./Sidebar";
import type { MetricEvent } from "../metrics/model";
import { WindowControls } from "../ui/WindowControls";
import { WorkspaceTabs } from "../ui/WorkspaceTabs";

const NO_EVENTS: readonly MetricEvent[] = [];

export interface AppShellProps {
  library: Library;
  page: Page;
  metrics: FrameMetrics;
  network: "online" | "offline";
  readiness: DictationReadiness;
  fileTranscription: FileTranscriptionScreen;
  libraryPages: LibraryPagePorts;
  // The product events the insights' technical details read.
  metricEvents?: readonly MetricEvent[];
  history: { audioFiles: ReadonlySet<string>; actions: HistoryActions; backup: Backup | null };
  home: Omit<HomePageProps, "library" | "readiness" | "workspace" | "onOpenActivity">;
  // The settings page, built by the root that owns what it changes.
  settingsScreen?: ReactNode;
  // Pages built by the root from screens loaded on first visit (see
  // lazy-screens.ts); a page listed here replaces the shell's own body.
  screens?: Partial<Record<Page, ReactNode>>;
  // Opens the Activity page's History tab with the focus in its search field.
  historySearch?: { request: number; onFocused(): void };
  // The meetings page's header button: opens the capture sheet.
  meetingCapture?: { disabled: boolean; open(): void };
  // Shown at the top of the main region (the maker's announcement).
  notice?: ReactNode;
  // The update flow: its label while it runs; no `onCheck`, no updater.
  update?: { checking: boolean; label: string; onCheck?: () => void };
  windowPort: WindowControlsPort;
  onNavigate(page: Page): void;
  onOpenSettingsAt(category: string): void;
  onToggleSidebar(): void;
  onOpenPalette(): void;
  onTheme(theme: Theme): void;
  onInterfaceLanguage(language: InterfaceLanguage): void;
}

export function AppShell(props: AppShellProps) {
  const { t } = useLanguage();
  const { library, page, metrics } = props;
  const info = PAGE_INFO[page];
  // The header's add button opens the page's own sheet.
  const [addRequest, setAddRequest] = useState(0);
  // The Activity page's tab, kept here so that other pages can open it on one.
  const [activityTab, setActivityTab] = useState<"history" | "insights">("history");
  const searchRequest = props.historySearch?.request ?? 0;
  useEffect(() => {
    if (searchRequest) setActivityTab("history");
  }, [searchRequest]);
  const style = {
    "--sidebar-width": `${metrics.sidebarWidth}px`,
    "--content-column": `${metrics.pageMaxWidth}px`,
    "--workspace-column": `${metrics.contentMaxWidth}px`,
    "--page-inset-x": `${metrics.pageInsetX}px`,
    "--page-inset-y": `${metrics.pageInsetY}px`,
    "--page-title-size": `${metrics.pageTitleSize}px`,
    "--record-size": `${metrics.recordingButtonSize}px`,
  } as CSSProperties;

  return (
    <div
      className="app-shell"
      data-sidebar={metrics.sidebarExpanded ? "expanded" : "rail"}
      data-size-class={metrics.sizeClass}
      data-condensed={metrics.condensedHeight ? "true" : "false"}
      style={style}
    >
      <a className="skip-link" href="#contenu">
        {t("app.action.skipToContent")}
      </a>
      <Sidebar
        page={page}
        expanded={metrics.sidebarExpanded}
        canToggle={metrics.sidebarCanExpand && metrics.sizeClass !== "compact"}
        settings={library.settings}
        onNavigate={props.onNavigate}
        onToggle={props.onToggleSidebar}
        onOpenPalette={props.onOpenPalette}
        onTheme={props.onTheme}
        onInterfaceLanguage={props.onInterfaceLanguage}
      />
      <main id="contenu" className="main-region" tabIndex={-1}>
        {props.network === "offline" && (
          <div className="offline-band" role="status">
            <Icon name="warning" />
            <div>
              <strong>{t("state.offline.title")}</strong>
              <span>{t("state.offline.description")}</span>
            </div>
          </div>
        )}
        {props.notice}
        <div className="window-band" data-drag-region="">
          <div className="window-band-start" data-drag-region="" />
          {library.session && (
            <button type="button" className="account-badge" title={t("account.action.manage")} onClick={() => props.onOpenSettingsAt("account")}>
              <Icon name="dot" className="account-dot" />
              <span>{library.session.email}</span>
            </button>
          )}
          <button
            type="button"
            className="band-button"
            disabled={!props.update?.onCheck || props.update.checking}
            title={t("action.button.checkUpdates")}
            onClick={() => props.update?.onCheck?.()}
          >
            <Icon name="download" />
            <span>{props.update?.checking ? props.update.label : t("action.button.checkUpdates")}</span>
          </button>
          <WindowControls port={props.windowPort} />
        </div>
        <div className="page">
          {page !== "home" && (
            <header className="page-header">
              <span className="page-header-icon">
                <Icon name={info.icon} />
              </span>
              <div className="page-header-text">
                <h1 className="page-title">{t(info.titleKey)}</h1>
                <p className="page-subtitle">{t(info.subtitleKey)}</p>
              </div>
              <PageActions page={page} onNavigate={props.onNavigate} onAdd={() => setAddRequest((n) => n + 1)} meetingCapture={props.meetingCapture} />
              {page === "settings" && <div id="page-header-actions" className="page-actions" />}
            </header>
          )}
          {page === "settings" && props.settingsScreen ? (
            <Suspense fallback={<PageLoading />}>{props.settingsScreen}</Suspense>
          ) : props.screens?.[page] ? (
            <Suspense fallback={<PageLoading />}>{props.screens[page]}</Suspense>
          ) : (
            <PageBody
              page={page}
              readiness={props.readiness}
              fileTranscription={props.fileTranscription}
              libraryPages={props.libraryPages}
              metricEvents={props.metricEvents}
              history={props.history}
              home={props.home}
              metrics={metrics}
              activityTab={activityTab}
              onActivityTab={setActivityTab}
              addRequest={addRequest}
              onNavigate={props.onNavigate}
              historySearch={props.historySearch}
            />
          )}
        </div>
      </main>
    </div>
  );
}

// Shown while a page's code loads on its first visit.
function PageLoading() {
  const { t } = useLanguage();
  return <div className="page-loading" role="status" aria-label={t("app.loading.label")} />;
}

function PageActions({
  page,
  onNavigate,
  onAdd,
  meetingCapture,
}: {
  page: Page;
  onNavigate(page: Page): void;
  onAdd(): void;
  meetingCapture?: { disabled: boolean; open(): void };
}) {
  const { t } = useLanguage();
  switch (page) {
    case "meetings":
      return (
        <div className="page-actions">
          <button type="button" className="secondary" onClick={() => onNavigate("transcribeFile")}>
            <Icon name="download" /> {t("nav.section.transcribeFile")}
          </button>
          <button type="button" className="primary" disabled={!meetingCapture || meetingCapture.disabled} onClick={() => meetingCapture?.open()}>
            {t("meetings.capture.title")}
          </button>
        </div>
      );
    case "dictionary":
      return (
        <div className="page-actions">
          <button type="button" className="primary" onClick={onAdd}>
            <Icon name="plus" /> {t("dictionary.empty.action")}
          </button>
        </div>
      );
    case "quickTexts":
      return (
        <div className="page-actions">
          <button type="button" className="primary" onClick={onAdd}>
            <Icon name="plus" /> {t("quickTexts.action.new")}
          </button>
        </div>
      );
    case "transcribeFile":
      return (
        <div className="page-actions">
          <button type="button" className="secondary" onClick={() => onNavigate("meetings")}>
            <Icon name="waveform" /> {t("nav.section.meetings")}
          </button>
        </div>
      );
    default:
      return null;
  }
}

// The shell's own pages; all but the home page load on their first visit.
function PageBody(props: Parameters<typeof PageContent>[0]) {
  return (
    <Suspense fallback={<PageLoading />}>
      <PageContent {...props} />
    </Suspense>
  );
}

function PageContent({
  page,
  readiness,
  fileTranscription,
  libraryPages,
  metricEvents,
  history,
  home,
  metrics,
  activityTab,
  onActivityTab,
  addRequest,
  onNavigate,
  historySearch,
}: {
  page: Page;
  readiness: DictationReadiness;
  fileTranscription: FileTranscriptionScreen;
  libraryPages: LibraryPagePorts;
  metricEvents?: readonly MetricEvent[];
  history: AppShellProps["history"];
  home: AppShellProps["home"];
  metrics: FrameMetrics;
  activityTab: "history" | "insights";
  onActivityTab(tab: "history" | "insights"): void;
  addRequest: number;
  onNavigate(page: Page): void;
  historySearch?: AppShellProps["historySearch"];
}) {
  const { t } = useLanguage();
  const info = PAGE_INFO[page];
  if (page === "home") {
    return (
      <HomePage
        {...home}
        library={libraryPages.library}
        readiness={readiness}
        workspace={{ width: metrics.workspaceWidth, height: window.innerHeight - 44 }}
        onOpenActivity={(tab) => {
          onActivityTab(tab);
          onNavigate("activity");
        }}
      />
    );
  }
  if (page === "activity") {
    const tabs = [
      { id: "history", label: t("nav.section.history") },
      { id: "insights", label: t("nav.section.insights") },
    ];
    return (
      <WorkspaceTabs
        name="activity"
        label={t("nav.tabs.activity")}
        tabs={tabs}
        active={activityTab}
        onChange={(tab) => onActivityTab(tab === "insights" ? "insights" : "history")}
      >
        <Suspense fallback={<PageLoading />}>
          {activityTab === "history" ? (
            <HistoryScreen
              library={libraryPages.library}
              audioFiles={history.audioFiles}
              actions={history.actions}
              now={() => new Date()}
              onOpenHome={() => onNavigate("home")}
              onError={libraryPages.notice}
              errorText={(error) => errorText(error, t)}
              backup={history.backup}
              searchFocusRequest={historySearch?.request}
              onSearchFocused={historySearch?.onFocused}
            />
          ) : (
            <InsightsScreen
              history={libraryPages.library.history}
              metricEvents={metricEvents ?? NO_EVENTS}
              now={new Date()}
              onOpenHome={() => onNavigate("home")}
            />
          )}
        </Suspense>
      </WorkspaceTabs>
    );
  }
  if (page === "transcribeFile") return <TranscribeFileScreen {...fileTranscription} />;
  if (page === "dictionary") return <DictionaryScreen ports={libraryPages} addRequest={addRequest} />;
  if (page === "quickTexts") return <QuickTextsScreen ports={libraryPages} addRequest={addRequest} />;
  return <PagePlaceholder icon={info.icon} title={t(info.titleKey)} />;
}
