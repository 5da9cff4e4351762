// The home dashboard: greeting and dictate button, the activity summary, the
// latest dictations or the first steps, the side panel, the system status,
// the dictation controls and the transcript card.
import { useEffect, useMemo, useState } from "react";
import { Icon } from "../ui/Icon";
import { useLanguage } from "../i18n/LanguageProvider";
import { summarizeRecentActivity } from "../insights/statistics";
import { parseShortcut, shortcutDisplayText, keyDisplayText } from "../shortcuts/vocabulary";
import { isReadinessStatus } from "../readiness/model";
import { showsHomeCover } from "./cover";
import { HomeCover } from "./HomeCover";
import type { HomePageProps } from "./page-props";
import { greetingKey, homeDashboardLayout, howToKeys, isBlank, presenceLabel, recentTimeLabel } from "./model";
import "./home.css";
import { ActivityHero, SidePanel } from "./HomeActivity";
import { Controls, SystemStatus } from "./HomeControls";
import { CommandPreviewCard, TranscriptCard } from "./HomeTranscript";

export type { HomePageProps };

const COPY_MARK_MS = 1600;

export function HomePage(props: HomePageProps) {
  const { t, language } = useLanguage();
  const { library, view, readiness } = props;
  const s = library.settings;
  const [dismissed, setDismissed] = useState<string | null>(null);
  const [copiedRow, setCopiedRow] = useState<string | null>(null);
  const [optionsOpen, setOptionsOpen] = useState(false);
  const finalizing = view.status === "state.dictation.finalizing";
  const transcriptShown = view.recording || finalizing || (view.transcript.trim() !== "" && view.transcript !== dismissed);
  const now = new Date();
  const summary = useMemo(() => summarizeRecentActivity(library.history, new Date()), [library.history]);
  const layout = homeDashboardLayout({
    width: props.workspace.width,
    height: props.workspace.height,
    blocker: readiness.blocker,
    transcriptShown,
    hasHistory: library.history.length > 0,
  });

  useEffect(() => {
    if (copiedRow === null) return;
    const timer = window.setTimeout(() => setCopiedRow(null), COPY_MARK_MS);
    return () => window.clearTimeout(timer);
  }, [copiedRow]);

  const display = language === "en" ? "en" : "fr";
  const shortcut = shortcutDisplayText(s.shortcut, display);
  const keys = (() => {
    const parsed = parseShortcut(s.shortcut);
    return [
      ...shortcutDisplayText({ modifiers: parsed.modifiers, keys: [] }, display).split("+").filter(Boolean),
      ...parsed.keys.map((k) => keyDisplayText(k, display)),
    ];
  })();
  const howTo = howToKeys(s.shortcutMode);
  const presence = presenceLabel({
    recording: view.recording,
    finalizing,
    status: view.status === "" || isReadinessStatus(view.status) ? "" : t(view.status),
    idleText: t("state.dictation.idle"),
    readiness,
    readinessMessage: props.readinessMessage,
    t,
  });
  const reason = finalizing ? t("home.trial.finalizingReason") : !view.recording && !readiness.canStart ? props.readinessMessage : null;
  const dictateLabel = t(view.recording ? "home.record.stop" : finalizing ? "home.trial.finalizing" : "home.trial.start");

  const cover =
    !transcriptShown &&
    showsHomeCover({ hasHistory: library.history.length > 0, width: props.workspace.width, height: props.workspace.height, blocker: readiness.blocker });
  const shared = (
    <>
      <SystemStatus {...props} />
      <Controls {...props} optionsOpen={optionsOpen} onOptions={() => setOptionsOpen(!optionsOpen)} />
      {view.commandPreview && <CommandPreviewCard preview={view.commandPreview} onChoice={(choice) => props.onCommandPreview?.(choice)} />}
    </>
  );
  if (cover)
    return (
      <div className="home" style={{ gap: layout.gap, paddingBlock: layout.verticalPadding }}>
        <HomeCover {...props} presence={presence} keys={keys} />
        {shared}
      </div>
    );

  return (
    <div className="home" style={{ gap: layout.gap, paddingBlock: layout.verticalPadding }}>
      <header className="home-header">
        <div>
          <p className="eyebrow home-chip" data-tone={view.recording ? "live" : readiness.canStart ? "ready" : "alert"}>
            {presence}
          </p>
          <h1 className="home-title">{t(greetingKey(now.getHours()))}</h1>
          <p className="home-howto">
            {t(howTo.before)}{" "}
            {keys.map((k) => (
              <kbd key={k}>{k}</kbd>
            ))}{" "}
            {t(howTo.after)}
          </p>
        </div>
        <button
          type="button"
          className="primary home-dictate"
          disabled={finalizing || (!view.recording && !readiness.canStart)}
          title={reason ?? undefined}
          aria-label={reason ? t("home.trial.unavailableLabel").replace("%1$@", dictateLabel).replace("%2$@", reason) : undefined}
          onClick={props.onToggleDictation}
        >
          <Icon name={view.recording ? "dot" : "mic"} /> {dictateLabel}
        </button>
      </header>

      {shared}

      {transcriptShown ? (
        <TranscriptCard {...props} finalizing={finalizing} shortcut={shortcut} onBack={() => setDismissed(view.transcript)} />
      ) : (
        <>
          {layout.showHero && (
            <ActivityHero
              summary={summary}
              chart={layout.heroChart}
              wide={layout.contentWidth - 40 >= 600}
              onInsights={() => props.onOpenActivity("insights")}
            />
          )}
          {layout.showColumns && (
            <div
              className="home-columns"
              style={{ height: layout.columnsHeight ?? undefined, gridTemplateColumns: layout.sideApps > 0 ? `1fr ${layout.sideWidth}px` : "1fr" }}
            >
              {library.history.length > 0 ? (
                <section className="content-card home-recent" aria-labelledby="home-recent-title">
                  <div className="home-panel-head">
                    <div>
                      <h2 id="home-recent-title" className="section-title">
                        {t("home.dashboard.recent.title")}
                      </h2>
                      <p className="setting-hint">{t("home.dashboard.recent.subtitle")}</p>
                    </div>
                    <button type="button" className="secondary" title={t("home.dashboard.recent.allHint")} onClick={() => props.onOpenActivity("history")}>
                      {t("home.dashboard.recent.all")}
                    </button>
                  </div>
                  <ul className="library-rows">
                    {library.history.slice(0, layout.recentRows).map((entry, index) => {
                      const blank = isBlank(entry);
                      return (
                        <li key={entry.id} className="library-row home-recent-row">
                          <span className="home-recent-time">{recentTimeLabel(entry.date, now, language, t("history.day.yesterday"))}</span>
                          <span className="home-recent-text" data-muted={blank ? "true" : undefined}>
                            {blank ? t("home.dashboard.recent.failed") : entry.text.trim()}
                          </span>
                          {index === 0 && !blank && (
                            <button type="button" className="secondary" title={t("home.action.reinsertHint")} onClick={props.onReinsert}>
                              {t("home.action.reinsert")}
                            </button>
                          )}
                          <button
                            type="button"
                            className="secondary"
                            disabled={blank}
                            title={t("home.action.copyLastHint")}
                            onClick={() => {
                              props.onCopy(entry.text);
                              setCopiedRow(entry.id);
                            }}
                          >
                            {copiedRow === entry.id ? t("home.dashboard.copied") : t("action.button.copy")}
                          </button>
                          {!blank && (
                            <button
                              type="button"
                              className="icon-button"
                              aria-label={t("home.dashboard.recent.edit")}
                              title={t("home.dashboard.recent.edit")}
                              onClick={() => {
                                // Asked again for a result put away before, the card shows.
                                setDismissed(null);
                                props.onTranscript(entry.text);
                              }}
                            >
                              <Icon name="pencil" />
                            </button>
                          )}
                        </li>
                      );
                    })}
                  </ul>
                </section>
              ) : (
                <section className="content-card home-steps" aria-labelledby="home-steps-title">
                  <h2 id="home-steps-title" className="section-title">
                    {t("home.dashboard.first.title")}
                  </h2>
                  <p className="setting-hint">{t("home.dashboard.first.subtitle")}</p>
                  <h3>{t("home.howto.title")}</h3>
                  <ol className="home-steps-list" data-row={layout.contentWidth >= 640 ? "true" : undefined}>
                    <li>{t("home.howto.step1")}</li>
                    <li>{t(s.shortcutMode === "toggle" ? "home.howto.step2.toggle" : "home.howto.step2.hold").replace("%1$@", shortcut)}</li>
                    <li>{t(s.shortcutMode === "toggle" ? "home.howto.step3.toggle" : "home.howto.step3.hold").replace("%1$@", shortcut)}</li>
                  </ol>
                </section>
              )}
              {layout.sideApps > 0 && (
                <SidePanel library={library} limit={layout.sideApps} days={summary.days} activeDays={summary.activeDays} dictations={summary.dictations} />
              )}
            </div>
          )}
        </>
      )}
    </div>
  );
}
