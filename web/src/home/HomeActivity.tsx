// The home page's activity summary and its side panel of applications.
import { Icon } from "../ui/Icon";
import type { Library } from "../library/library";
import { useLanguage } from "../i18n/LanguageProvider";
import { OTHERS_ID, applicationShares, summarizeRecentActivity } from "../insights/statistics";

export function ActivityHero({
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

export function SidePanel({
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
