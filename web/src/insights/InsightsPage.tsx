// The insights tab: readings, the days with their streaks and calendar,
// where and for what the words go, the last 7 days, and folded away the
// engines, the latency percentiles against their budgets and the activation
// milestones of this device.
import { useMemo } from "react";
import { Icon } from "../ui/Icon";
import type { HistoryEntry } from "../library/library";
import { applicationCategory } from "../dictation-context/styles";
import { withoutExe, applicationNameOf } from "../history/model";
import { useLanguage } from "../i18n/LanguageProvider";
import { SettingsFold } from "../ui/blocks";
import {
  OTHERS_ID,
  type ShareRow,
  addDays,
  calendarLevel,
  computeInsightStats,
  countWords,
  dayOf,
  enginePerformance,
  formatClock,
  shareRows,
  timeSavedMinutes,
} from "./statistics";
import type { MetricEvent } from "../metrics/model";
import { FINAL_RESULT_BUDGET_MS, FIRST_RESULT_BUDGET_MS, activationSummary, latencySummary } from "../metrics/summaries";
import { onboardingSteps, stepTitleKey } from "../onboarding/model";
import "./insights.css";

const CALENDAR_WEEKS = 26;

export interface InsightsPageProps {
  history: readonly HistoryEntry[];
  metricEvents: readonly MetricEvent[];
  now: Date;
  onOpenHome(): void;
}

export function InsightsPage({ history, metricEvents, now, onOpenHome }: InsightsPageProps) {
  const { t, language } = useLanguage();
  const today = dayOf(now);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- recounted when the day changes, not at every new `now`
  const stats = useMemo(() => computeInsightStats(history, now), [history, today]);
  const number = (n: number) => n.toLocaleString();
  const days = (count: number) =>
    t(new Intl.PluralRules(language).select(count) === "one" ? "insights.streak.daysOne" : "insights.streak.daysMany", { count: String(count) });

  const dated = useMemo(() => history.filter((e) => !Number.isNaN(Date.parse(e.date))), [history]);
  const appRows = useMemo(() => {
    const items = dated.map((e) => {
      const name = applicationNameOf(e);
      return { id: name, name: name === "" ? t("insights.apps.unknown") : withoutExe(name), words: countWords(e.text) };
    });
    return shareRows(items, stats.totalWords, 5, t("insights.apps.others"), language);
  }, [dated, stats.totalWords, t, language]);
  const usageRows = useMemo(() => {
    const items = dated.map((e) => {
      const category = applicationCategory(applicationNameOf(e));
      const name =
        category === "messaging" ? t("insights.usage.messaging") : category === "other" ? t("insights.apps.others") : t(`settings.autoTone.${category}`);
      return { id: category, name, words: countWords(e.text) };
    });
    return shareRows(items, stats.totalWords, 7, t("insights.apps.others"), language);
  }, [dated, stats.totalWords, t, language]);
  const performance = useMemo(
    () =>
      enginePerformance(
        dated
          .filter((e) => typeof e.provider === "string" && typeof e.duration === "number" && e.duration > 0)
          .map((e) => ({
            engine: e.provider as string,
            durationMilliseconds: e.duration * 1000,
            firstResultMilliseconds: typeof e.firstResultMilliseconds === "number" ? e.firstResultMilliseconds : null,
            date: new Date(e.date),
          })),
        language,
      ),
    [dated, language],
  );

  const latency = useMemo(() => latencySummary(metricEvents), [metricEvents]);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- recounted when the events change, not at every new `now`
  const activation = useMemo(() => activationSummary(metricEvents, now.getTime()), [metricEvents]);

  if (history.length === 0 && activation.dictations === 0) {
    return (
      <div className="empty-state">
        <Icon name="chart" />
        <p className="empty-title">{t("insights.empty.text")}</p>
        <p className="empty-detail">{t("insights.empty.hint")}</p>
        <button type="button" className="primary" onClick={onOpenHome}>
          {t("insights.action.start")}
        </button>
      </div>
    );
  }

  const saved = timeSavedMinutes(stats.totalWords, stats.spokenSeconds);
  const monday = addDays(today, -((now.getDay() + 6) % 7));
  const firstDay = addDays(monday, -7 * (CALENDAR_WEEKS - 1));
  const lastSeven = Array.from({ length: 7 }, (_, i) => addDays(today, i - 6)).map((day) => ({ day, words: stats.wordsByDay.get(day) ?? 0 }));
  const weekPeak = Math.max(1, ...lastSeven.map((d) => d.words));
  const longDate = (day: number) => new Date(day).toLocaleDateString(language, { weekday: "long", day: "numeric", month: "long", year: "numeric" });

  return (
    <div className="insights">
      <div className="insights-readings">
        <Reading label={t("insights.stat.words")} value={number(stats.totalWords)} hint={t("insights.hero.words.hint")} />
        <Reading
          label={t("insights.hero.wpm.label")}
          value={stats.wordsPerMinute === null ? "—" : number(stats.wordsPerMinute)}
          hint={t(stats.wordsPerMinute === null ? "insights.hero.wpm.pending" : "insights.hero.wpm.hint")}
        />
        <Reading
          label={t("insights.hero.timeSaved.label")}
          value={saved < 1 ? t("insights.hero.timeSaved.lessThanOne") : t("insights.duration.minutes", { count: number(saved) })}
          hint={t("insights.hero.timeSaved.hint")}
        />
        <Reading label={t("insights.hero.cleaned.label")} value={number(stats.cleanedTexts)} hint={t("insights.hero.cleaned.hint")} />
      </div>

      <section className="content-card insights-days" aria-labelledby="insights-days-title">
        <h2 id="insights-days-title" className="section-title">
          {t("insights.calendar.title")}
        </h2>
        <p className="setting-hint">{t("insights.calendar.subtitle")}</p>
        <div className="insights-streaks">
          <div>
            <strong data-emphasis={stats.currentStreak > 0 ? "true" : undefined}>{days(stats.currentStreak)}</strong>
            <span>{t("insights.streak.current")}</span>
          </div>
          <div>
            <strong>{days(stats.longestStreak)}</strong>
            <span>{t("insights.streak.best")}</span>
          </div>
          <div>
            <strong>{days(stats.activeDays)}</strong>
            <span>{t("insights.streak.activeDays")}</span>
          </div>
        </div>
        <p>{t(stats.dictatedToday ? "insights.streak.doneToday" : stats.currentStreak > 0 ? "insights.streak.keepGoing" : "insights.streak.startOver")}</p>
        <div className="insights-calendar" role="group" aria-label={t("insights.calendar.aria", { weeks: String(CALENDAR_WEEKS) })}>
          {Array.from({ length: CALENDAR_WEEKS }, (_, week) => {
            const start = addDays(firstDay, week * 7);
            const column = Array.from({ length: 7 }, (_, d) => addDays(start, d));
            const first = column.find((day) => new Date(day).getDate() === 1);
            const month = week === 0 ? (first ?? start) : first;
            return (
              <div key={start} className="insights-week">
                <span className="insights-month">{month === undefined ? "" : new Date(month).toLocaleDateString(language, { month: "short" })}</span>
                {column.map((day) => {
                  if (day > today) return <span key={day} className="insights-cell" data-future="true" aria-hidden="true" />;
                  const words = stats.wordsByDay.get(day) ?? 0;
                  const tip = t("insights.calendar.cellAria", { day: longDate(day), count: number(words) });
                  return (
                    <span
                      key={day}
                      className="insights-cell"
                      data-level={calendarLevel(stats, day)}
                      data-today={day === today ? "true" : undefined}
                      title={tip}
                      aria-label={words > 0 ? tip : undefined}
                      role={words > 0 ? "img" : undefined}
                    />
                  );
                })}
              </div>
            );
          })}
        </div>
        <div className="insights-legend" aria-hidden="true">
          <span>{t("insights.calendar.less")}</span>
          {[0, 1, 2, 3, 4].map((level) => (
            <span key={level} className="insights-cell" data-level={level} />
          ))}
          <span>{t("insights.calendar.more")}</span>
        </div>
      </section>

      <div className="insights-shares">
        <SharePanel title={t("insights.apps.topTitle")} subtitle={t("insights.apps.topSubtitle")} rows={appRows} lead />
        <SharePanel title={t("insights.usage.title")} subtitle={t("insights.usage.subtitle")} rows={usageRows} />
      </div>

      <section className="content-card" aria-labelledby="insights-week-title">
        <h2 id="insights-week-title" className="section-title">
          {t("insights.week.rhythmTitle")}
        </h2>
        <p className="setting-hint">{t("insights.week.rhythmSubtitle")}</p>
        <div className="insights-bars" role="group" aria-label={t("insights.week.aria")}>
          {lastSeven.map(({ day, words }) => {
            const weekday = new Date(day).toLocaleDateString(language, { weekday: "short" });
            return (
              <div key={day} className="insights-bar" title={t("insights.week.dayWordsAria", { day: weekday, count: number(words) })}>
                <span
                  className="insights-bar-fill"
                  data-empty={words === 0 ? "true" : undefined}
                  style={{ height: `${Math.round((words / weekPeak) * 100)}%` }}
                />
                <span className="insights-bar-words">{number(words)}</span>
                <span className="insights-bar-day">{weekday}</span>
              </div>
            );
          })}
        </div>
      </section>

      <p className="privacy-note">{t("insights.privacy.localOnly")}</p>

      <SettingsFold label={t("insights.detail.title")} hint={t("insights.detail.subtitle")}>
        {(!performance.isEmpty || latency.samples > 0) && (
          <section className="content-card" aria-labelledby="insights-performance-title">
            <h3 id="insights-performance-title">{t("insights.performance.title")}</h3>
            <p className="setting-hint">{t("insights.performance.subtitle")}</p>
            {performance.engines.map((engine) => (
              <p key={engine.engine} className="insights-engine">
                <strong>
                  {engine.engine === "cloudStreaming"
                    ? t("insights.engine.cloud")
                    : engine.engine === "localWhisper"
                      ? t("whisper.panel.title")
                      : engine.engine}
                </strong>{" "}
                <span>{number(engine.dictations)}</span>
                {" · "}
                {t("insights.engine.averageDuration", { duration: formatClock(Math.round(engine.averageDurationMilliseconds / 1000)) })}
                {engine.medianFirstResultMilliseconds !== null && t("insights.engine.medianLatency", { latency: number(engine.medianFirstResultMilliseconds) })}
              </p>
            ))}
            {performance.peakHours.length > 0 && (
              <p>
                <strong>{t("insights.peak.title")}</strong>{" "}
                {performance.peakHours
                  .slice(0, 3)
                  .map((hour) => t("insights.peak.hour", { hour: String(hour) }))
                  .join(" · ")}
                <span className="setting-hint"> {t("insights.peak.hint")}</span>
              </p>
            )}
            {latency.samples > 0 && (
              <dl className="insights-facts">
                <LatencyFact label={t("insights.latency.first")} value={latency.firstResultP95} budget={FIRST_RESULT_BUDGET_MS} />
                <LatencyFact label={t("insights.latency.final")} value={latency.finalResultP95} budget={FINAL_RESULT_BUDGET_MS} />
                <Fact
                  label={t("insights.latency.title")}
                  value={t(latency.samples === 1 ? "insights.latency.samplesOne" : "insights.latency.samplesMany", { count: number(latency.samples) })}
                  hint={t("insights.latency.hint")}
                />
              </dl>
            )}
          </section>
        )}
        <ActivationCard activation={activation} stepName={(step) => (onboardingSteps.some((s) => s === step) ? t(stepTitleKey(step)) : step)} />
      </SettingsFold>
    </div>
  );
}

type Tone = "ok" | "warning" | "error";

function Fact({ label, value, tone, hint }: { label: string; value: string; tone?: Tone; hint: string }) {
  return (
    <div className="insights-fact">
      <dt>{label}</dt>
      <dd>
        <strong data-tone={tone}>{value}</strong>
        <span className="setting-hint">{hint}</span>
      </dd>
    </div>
  );
}

function LatencyFact({ label, value, budget }: { label: string; value: number | null; budget: number }) {
  const { t } = useLanguage();
  return (
    <Fact
      label={label}
      value={value === null ? t("insights.latency.pending") : t("insights.latency.value", { latency: value.toLocaleString() })}
      tone={value !== null && value > budget ? "error" : "ok"}
      hint={t("insights.latency.budget", { budget: String(budget) })}
    />
  );
}

function ActivationCard({ activation: a, stepName }: { activation: ReturnType<typeof activationSummary>; stepName(step: string): string }) {
  const { t } = useLanguage();
  const yesNo = (yes: boolean) => ({ value: t(yes ? "insights.activation.granted" : "insights.activation.missing"), tone: (yes ? "ok" : "warning") as Tone });
  const done = (yes: boolean) => ({ value: t(yes ? "insights.activation.granted" : "insights.activation.pending"), tone: (yes ? "ok" : "warning") as Tone });
  const domains = Object.entries(a.errorsByDomain)
    .map(([domain, count]) => `${domain} ×${count}`)
    .join(" · ");
  const abandoned = a.onboardingAbandonedStep;
  return (
    <section className="content-card" aria-labelledby="insights-activation-title">
      <h3 id="insights-activation-title">{t("insights.activation.title")}</h3>
      <p className="setting-hint">{t("insights.activation.hint")}</p>
      <dl className="insights-facts">
        <Fact label={t("insights.activation.microphone")} {...yesNo(a.microphonePermissionGranted)} hint={t("insights.activation.permissionsHint")} />
        <Fact label={t("insights.activation.accessibility")} {...yesNo(a.accessibilityPermissionGranted)} hint={t("insights.activation.accessibilityHint")} />
        <Fact
          label={t("insights.activation.firstDictation")}
          {...done(a.firstDictationCompleted)}
          hint={t("insights.activation.dictationsHint", { count: a.dictations.toLocaleString() })}
        />
        <Fact
          label={t("insights.activation.firstInsertion")}
          {...done(a.firstInsertionCompleted)}
          hint={t("insights.activation.insertionsHint", { count: a.successfulInsertions.toLocaleString() })}
        />
        <Fact
          label={t("insights.activation.timeToValue")}
          value={a.timeToFirstInsertionSeconds === null ? t("insights.activation.pending") : formatClock(a.timeToFirstInsertionSeconds)}
          tone={a.timeToFirstInsertionSeconds === null ? "warning" : "ok"}
          hint={t("insights.activation.timeToValueHint")}
        />
        <Fact
          label={t("insights.activation.errors")}
          value={a.errorCount.toLocaleString()}
          tone={a.errorCount === 0 ? "ok" : undefined}
          hint={a.errorCount === 0 ? t("insights.activation.errorsNone") : t("insights.activation.errorsDomains", { domains })}
        />
        <Fact
          label={t("insights.activation.onboarding")}
          value={
            a.onboardingCompleted
              ? t("insights.activation.onboardingDone")
              : abandoned !== null
                ? t("insights.activation.onboardingLeft", { step: stepName(abandoned) })
                : t("insights.activation.pending")
          }
          tone={a.onboardingCompleted ? "ok" : "warning"}
          hint={t("insights.activation.onboardingHint")}
        />
      </dl>
      <p className="setting-hint">{t("insights.activation.localOnly")}</p>
    </section>
  );
}

function Reading({ label, value, hint }: { label: string; value: string; hint: string }) {
  return (
    <div className="content-card insights-reading">
      <span className="insights-reading-label">{label}</span>
      <strong className="insights-reading-value">{value}</strong>
      <span className="setting-hint">{hint}</span>
    </div>
  );
}

function SharePanel({ title, subtitle, rows, lead = false }: { title: string; subtitle: string; rows: ShareRow[]; lead?: boolean }) {
  const { t } = useLanguage();
  const most = Math.max(1, ...rows.map((r) => r.words));
  return (
    <section className="content-card insights-share" aria-label={title}>
      <h2 className="section-title">{title}</h2>
      <p className="setting-hint">{subtitle}</p>
      <ul className="insights-share-rows">
        {rows.map((row) => (
          <li key={row.id}>
            {lead && (
              <span className="history-glyph" aria-hidden="true">
                {row.id === OTHERS_ID ? <Icon name="dots" /> : [...row.name][0]?.toUpperCase()}
              </span>
            )}
            <div className="insights-share-body">
              <div className="insights-share-head">
                <span>{row.name}</span>
                <span>{t("insights.share.value", { words: row.words.toLocaleString(), percent: String(row.percent) })}</span>
              </div>
              <span className="insights-share-bar" style={{ width: `max(6px, ${(row.words / most) * 100}%)` }} />
            </div>
          </li>
        ))}
      </ul>
    </section>
  );
}
