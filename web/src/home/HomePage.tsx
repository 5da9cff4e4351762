// The home dashboard: greeting and dictate button, the activity summary, the
// latest dictations or the first steps, the side panel, the system status,
// the dictation controls and the transcript card.
import { useEffect, useMemo, useState } from "react";
import { Icon } from "../ui/Icon";
import type { Library } from "../library/library";
import type { CommandPreview } from "../dictation/controls";
import { useLanguage } from "../i18n/LanguageProvider";
import { whisperStatusText } from "../local-engine/install-flow";
import { OTHERS_ID, applicationShares, summarizeRecentActivity } from "../insights/statistics";
import { LANGUAGE_CHOICES, LANGUAGES, languageDisplayName, languageLabelKey, primarySubtag } from "../library/languages";
import { type Settings, WRITING_STYLES, WRITING_STYLE_KEYS } from "../library/settings";
import { parseShortcut, shortcutDisplayText, keyDisplayText } from "../shortcuts/vocabulary";
import { isReadinessStatus } from "../readiness/model";
import { showsHomeCover } from "./cover";
import { HomeCover } from "./HomeCover";
import type { HomePageProps } from "./page-props";
import { greetingKey, homeDashboardLayout, howToKeys, isBlank, presenceLabel, recentTimeLabel } from "./model";
import "./home.css";

export type { HomePageProps };

const TRANSLATION_TARGETS = ["fr-FR", "en-US", "es-ES", "de-DE", "it-IT", "pt-BR"] as const;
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

function Controls(props: HomePageProps & { optionsOpen: boolean; onOptions(): void }) {
  const { t } = useLanguage();
  const s = props.library.settings;
  const optionsOpen = props.optionsOpen;
  return (
    <>
      <div className="home-controls">
        <label className="home-select">
          {s.language === "system" || s.language === "auto" ? (
            <Icon name="globe" />
          ) : (
            <span className="home-badge">{primarySubtag(s.language).toUpperCase()}</span>
          )}
          <select aria-label={t("settings.language.label")} value={s.language} onChange={(e) => props.onSettings({ language: e.target.value })}>
            {LANGUAGE_CHOICES.map((c) => (
              <option key={c.value} value={c.value}>
                {languageLabelKey(c.value) ? t(languageLabelKey(c.value)!) : c.name}
              </option>
            ))}
          </select>
        </label>
        <select
          aria-label={t("modes.field.style")}
          value={s.preferredStyle}
          onChange={(e) => props.onSettings({ preferredStyle: e.target.value as Settings["preferredStyle"] })}
        >
          {WRITING_STYLES.map((style, i) => (
            <option key={style} value={style}>
              {t(WRITING_STYLE_KEYS[i]!)}
            </option>
          ))}
        </select>
        <select
          aria-label={t("home.insertion.label")}
          title={t(s.autoInsert ? "home.insertion.hintInsert" : "home.insertion.hintCopy")}
          value={s.autoInsert ? "direct" : "copie"}
          onChange={(e) => props.onSettings({ autoInsert: e.target.value === "direct" })}
        >
          <option value="direct">{t("home.insertion.direct")}</option>
          <option value="copie">{t("action.button.copy")}</option>
        </select>
        <button type="button" className="secondary" aria-expanded={optionsOpen} onClick={props.onOptions}>
          {t("home.action.options")}
        </button>
      </div>
      {optionsOpen && (
        <div className="content-card home-options">
          <label className="toggle-line">
            <input type="checkbox" checked={s.saveToNotes} onChange={(e) => props.onSettings({ saveToNotes: e.target.checked })} />{" "}
            {t("home.option.saveToScratchpad")}
          </label>
          <label className="toggle-line">
            <input type="checkbox" checked={s.liveTranslation} onChange={(e) => props.onSettings({ liveTranslation: e.target.checked })} />{" "}
            {t("settings.translation.live")}
          </label>
          {s.liveTranslation && (
            <select
              aria-label={t("home.option.translationLanguage")}
              value={s.translationLanguage}
              onChange={(e) => props.onSettings({ translationLanguage: e.target.value as Settings["translationLanguage"] })}
            >
              {TRANSLATION_TARGETS.map((code) => (
                <option key={code} value={code}>{`${t("home.option.translateTo")} ${translationName(code)}`}</option>
              ))}
            </select>
          )}
        </div>
      )}
    </>
  );
}

function translationName(code: string): string {
  return (
    LANGUAGES.find((l) => l.code === code)?.name ??
    LANGUAGES.find((l) => primarySubtag(l.code) === primarySubtag(code))?.name ??
    languageDisplayName(code) ??
    code
  );
}

function SystemStatus({ library, readiness, whisper, whisperSupported }: HomePageProps) {
  const { t } = useLanguage();
  const engine = library.settings.asrEngine;
  const engineKey = engine === "local" ? "settings.engine.local" : engine === "cloud" ? "settings.engine.cloud" : "settings.engine.cloudThenLocal";
  const microphone =
    readiness.state === "checking"
      ? t("home.readiness.checking")
      : readiness.blocker === "microphone"
        ? t("home.readiness.microphoneUnavailable")
        : t("home.presence.ready");
  const model =
    engine === "cloud" ? "hidden" : whisper === null ? "unknown" : whisper.state === "ready" ? "ready" : engine === "local" ? "blocking" : "degraded";
  return (
    <section className="home-system" aria-label={t("home.system.title")}>
      <span className="home-status-chip">
        <strong>{t("home.system.engine")}</strong> {t(engineKey)}
      </span>
      <span className="home-status-chip" data-alert={readiness.blocker === "microphone" ? "true" : undefined}>
        <strong>{t("settings.summary.microphone")}</strong> {microphone}
      </span>
      {whisperSupported && model !== "hidden" && (
        <span className="home-status-chip" data-state={model}>
          <Icon name={model === "ready" ? "dot" : model === "blocking" ? "warning" : "spinner"} />
          <strong>{t("home.system.model")}</strong>{" "}
          {whisper === null
            ? t("whisper.status.checking")
            : whisper.state === "ready"
              ? t("home.system.modelReady")
              : whisper.state === "missing"
                ? t("home.system.modelMissing")
                : whisperStatusText(whisper, t)}
          {model === "blocking" && <span className="home-status-line">{t("home.system.modelBlocking")}</span>}
          {model === "degraded" && <span className="home-status-line">{t("home.system.modelDegraded")}</span>}
        </span>
      )}
    </section>
  );
}

function ActivityHero({
  summary,
  chart,
  wide,
  onInsights,
}: {
  summary: ReturnType<typeof summarizeRecentActivity>;
  chart: boolean;
  wide: boolean;
  onInsights(): void;
}) {
  const { t, language } = useLanguage();
  const n = (v: number) => v.toLocaleString(language);
  const trend =
    summary.dictations === 0
      ? t("home.dashboard.stats.empty")
      : summary.trendPercent === null
        ? t("home.dashboard.activity.average", { count: n(summary.recentDailyAverage) })
        : summary.trendPercent > 0
          ? t("home.dashboard.activity.trendUp", { percent: n(summary.trendPercent) })
          : summary.trendPercent < 0
            ? t("home.dashboard.activity.trendDown", { percent: n(Math.abs(summary.trendPercent)) })
            : t("home.dashboard.activity.trendFlat");
  const saved = summary.minutesSaved;
  const savedText =
    saved < 1
      ? t("home.dashboard.stat.saved.lessThanMinute")
      : saved < 60
        ? t("home.dashboard.stat.saved.value", { count: n(saved) })
        : t("home.dashboard.stat.saved.hours", { hours: n(Math.floor(saved / 60)), minutes: n(saved % 60) });
  const days = (c: number) => t(new Intl.PluralRules(language).select(c) === "one" ? "insights.streak.daysOne" : "insights.streak.daysMany", { count: n(c) });
  const readouts =
    summary.dictations === 0
      ? [
          ["–", t("insights.hero.timeSaved.label")],
          ["–", t("insights.streak.current")],
          ["–", t("insights.stat.words")],
        ]
      : [
          [savedText, t("home.dashboard.stat.saved.short"), t("insights.metric.timeSavedHint")],
          [days(summary.streakDays), t("home.dashboard.stat.streak.label", { best: n(summary.longestStreak) })],
          summary.wordsPerMinute === null
            ? ["–", t("insights.hero.wpm.pending")]
            : [t("home.dashboard.stat.wpm.value", { count: n(summary.wordsPerMinute) }), t("home.dashboard.stat.wpm.label")],
          [n(summary.totalWords), t("home.dashboard.stat.total")],
        ];
  return (
    <section className="content-card home-hero">
      <div className="home-hero-top">
        <div>
          <p className="eyebrow">{t("home.dashboard.activity.period")}</p>
          <p className="home-hero-figure">
            <strong>{n(summary.recentWords)}</strong> {t("home.dashboard.activity.words")}
          </p>
          <p className="setting-hint">{trend}</p>
        </div>
        <button type="button" className="secondary" onClick={onInsights}>
          {t("nav.section.insights")}
        </button>
        {chart && (
          <div className="home-chart" aria-hidden="true">
            {summary.days.map((d) => (
              <span key={d.date} className="home-chart-day" data-recent={d.isRecent ? "true" : undefined}>
                {d.words > 0 ? (
                  <span className="home-chart-bar" style={{ height: `${Math.max(6, Math.round((d.words / summary.peak) * 100))}%` }} />
                ) : (
                  <span className="home-chart-zero" />
                )}
                {d.isToday && <span className="home-chart-today">{t("home.dashboard.activity.today")}</span>}
              </span>
            ))}
          </div>
        )}
      </div>
      <div className="home-readouts" data-row={wide ? "true" : undefined}>
        {readouts.map(([value, label, help]) => (
          <div key={label} className="home-readout" title={help}>
            <strong>{value}</strong>
            <span>{label}</span>
          </div>
        ))}
      </div>
    </section>
  );
}

function SidePanel({
  library,
  limit,
  days,
  activeDays,
  dictations,
}: {
  library: Library;
  limit: number;
  days: { date: number; words: number }[];
  activeDays: number;
  dictations: number;
}) {
  const { t, language } = useLanguage();
  const named = library.history.some((e) => typeof e.targetApplication === "string" && e.targetApplication !== "");
  if (named) {
    const rows = applicationShares(
      library.history,
      Math.min(4, limit - 1),
      { unknown: t("insights.apps.unknown"), others: t("insights.apps.others") },
      language,
    ).slice(0, limit);
    const most = Math.max(1, ...rows.map((r) => r.words));
    return (
      <aside className="content-card home-side">
        <h2 className="section-title">{t("insights.apps.topTitle")}</h2>
        <p className="setting-hint">{t("home.dashboard.apps.subtitle")}</p>
        <ul className="insights-share-rows">
          {rows.map((row) => (
            <li key={row.id}>
              {row.id === OTHERS_ID && <Icon name="dots" />}
              <div className="insights-share-body">
                <div className="insights-share-head">
                  <span>{row.name}</span>
                  <span>{row.percent} %</span>
                </div>
                <span className="insights-share-bar" style={{ width: `${Math.max(2, Math.round((row.words / most) * 100))}%` }} />
              </div>
            </li>
          ))}
        </ul>
      </aside>
    );
  }
  const best = days.reduce<{ date: number; words: number } | null>((b, d) => (d.words > 0 && (!b || d.words > b.words) ? d : b), null);
  return (
    <aside className="content-card home-side">
      <h2 className="section-title">{t("home.dashboard.records.title")}</h2>
      <p className="setting-hint">{t("home.dashboard.stats.subtitle")}</p>
      {best && (
        <p>
          {t("home.dashboard.records.bestDayValue", {
            count: best.words.toLocaleString(language),
            day: new Date(best.date).toLocaleDateString(language, { weekday: "short" }),
          })}
        </p>
      )}
      <p>
        <strong>{activeDays}</strong> {t("home.dashboard.records.activeDays")}
      </p>
      <p>
        <strong>{dictations}</strong> {t("home.dashboard.records.dictations")}
      </p>
    </aside>
  );
}

function CommandPreviewCard({ preview, onChoice }: { preview: CommandPreview; onChoice(choice: "insert" | "cancel"): void }) {
  const { t } = useLanguage();
  return (
    <section className="content-card home-command-preview" aria-labelledby="home-command-preview-title">
      <h2 id="home-command-preview-title" className="section-title">
        {t("home.commandPreview.title")}
      </h2>
      <p className="setting-hint">{t("home.commandPreview.before")}</p>
      <p data-testid="command-preview-original">{preview.original}</p>
      <p className="setting-hint">{t("home.commandPreview.after")}</p>
      <p data-testid="command-preview-transformed">{preview.transformed}</p>
      <div className="button-row">
        <button type="button" className="primary" onClick={() => onChoice("insert")}>
          {t("action.button.insert")}
        </button>
        <button type="button" className="secondary" onClick={() => onChoice("cancel")}>
          {t("action.button.cancel")}
        </button>
      </div>
    </section>
  );
}

function TranscriptCard(props: HomePageProps & { finalizing: boolean; shortcut: string; onBack(): void }) {
  const { t } = useLanguage();
  const { view, finalizing } = props;
  const busy = view.recording || finalizing;
  const seconds = Math.floor(view.elapsed);
  return (
    <section className="content-card home-transcript" aria-labelledby="home-transcript-title">
      <div className="home-panel-head">
        <h2 id="home-transcript-title" className="section-title">
          {t(finalizing ? "home.presence.finalizing" : view.recording ? "home.presence.listening" : "home.transcript.result")}
        </h2>
        {view.recording && (
          <span className="home-timer">{`${String(Math.floor(seconds / 60)).padStart(2, "0")}:${String(seconds % 60).padStart(2, "0")}`}</span>
        )}
      </div>
      <textarea
        value={view.transcript}
        readOnly={busy}
        aria-label={t("home.transcript.result")}
        placeholder={t(finalizing ? "home.transcript.waitingFinal" : "home.transcript.waitingSpeech")}
        onChange={(e) => props.onTranscript(e.target.value)}
      />
      <div className="settings-actions">
        {view.recording && (
          <button type="button" className="primary" onClick={props.onToggleDictation}>
            {t("home.transcript.stop")}
          </button>
        )}
        {!busy && (
          <>
            <button type="button" className="secondary" disabled={view.transcript === ""} onClick={() => props.onCopy(view.transcript)}>
              {t("action.button.copy")}
            </button>
            <button type="button" className="secondary" onClick={props.onBack}>
              {t("home.transcript.back")}
            </button>
          </>
        )}
        {busy && (
          <button type="button" className="link-button" title={t("home.action.cancelHint")} onClick={props.onCancelDictation}>
            {t("action.button.cancel")} <kbd>{t("shortcut.key.escape")}</kbd>
          </button>
        )}
        <kbd>{props.shortcut}</kbd>
      </div>
    </section>
  );
}
