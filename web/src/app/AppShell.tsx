// The application shell: sidebar, window band, page header and page body.
import { type CSSProperties, type ReactNode, Suspense, useEffect, useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import type { FrameMetrics } from "../layout/frame-metrics";
import type { InterfaceLanguage, Theme } from "../library/settings";
// The home page draws with the library and activity pages' style sheets, so
// they stay in the start bundle, in their order, while those pages' code loads
// on first visit.
import "../dictionary/library-pages.css";
import "../history/history.css";
import "../insights/insights.css";
import { Icon } from "../ui/Icon";
import type { Library } from "../library/library";
import type { Page } from "../ui/navigation";
import type { WindowControlsPort } from "../shell/ports";
import type { Feature } from "./features";
import type { FrameState, RootScope } from "./root-scope";
import { Sidebar } from "./Sidebar";
import { WindowControls } from "../ui/WindowControls";

export interface AppShellProps {
  library: Library;
  page: Page;
  metrics: FrameMetrics;
  network: "online" | "offline";
  // The pages, one entry a page, and what they are built over.
  features: readonly Feature[];
  scope: RootScope;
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
  // The header's add button opens the page's own sheet.
  const [addRequest, setAddRequest] = useState(0);
  // The Activity page's tab, kept here so that other pages can open it on one.
  const [activityTab, setActivityTab] = useState<"history" | "insights">("history");
  const searchRequest = props.scope.historySearch.request;
  useEffect(() => {
    if (searchRequest) setActivityTab("history");
  }, [searchRequest]);
  // The table holds a line for every page (its test says so).
  const feature = props.features.find((entry) => entry.page === page)!;
  const info = feature.nav;
  const frame: FrameState = {
    addRequest,
    onAdd: () => setAddRequest((n) => n + 1),
    activityTab,
    onActivityTab: setActivityTab,
    workspaceWidth: metrics.workspaceWidth,
    loading: <PageLoading />,
  };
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
        features={props.features}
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
              {feature.actions?.(props.scope, frame)}
              {page === "settings" && <div id="page-header-actions" className="page-actions" />}
            </header>
          )}
          <Suspense fallback={<PageLoading />}>{feature.screen(props.scope, frame)}</Suspense>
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
