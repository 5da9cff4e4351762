// The workspace's usage for administrators: its figures, the members ranked
// by dictations, the daily activity and the CSV export. The page only says
// why when the policy hides it or is not known yet.
import { useLanguage } from "../i18n/LanguageProvider";
import { SettingsSection } from "../ui/blocks";
import { ResourceState } from "./ResourceState";
import { usageRanking } from "./screen-model";
import type { TeamSnapshot } from "./snapshot";
import type { TeamPageModel } from "./use-team-page";

export function UsageSection({ page, snapshot }: { page: TeamPageModel; snapshot: TeamSnapshot }) {
  const { t, language } = useLanguage();
  const { props, busy, exportUsage, reload } = page;
  const s = snapshot;
  return s.usage.status === "skipped" ? (
    <p>{t(s.usage.reason === "policy" ? "team.usage.hiddenByPolicy" : "team.usage.awaitingPolicy")}</p>
  ) : (
    <SettingsSection anchor="team-usage" icon="chart" title={t("team.usage.panelTitle")} subtitle={t("team.usage.subtitle")}>
      {s.usage.status === "ready" && (
        <button type="button" disabled={busy} onClick={() => void exportUsage()}>
          {t("team.usage.exportCSV")}
        </button>
      )}
      <ResourceState
        resource={s.usage}
        reload={reload}
        ready={(usage) => {
          const ranking = usageRanking(usage.members, props.accountEmail);
          return (
            <>
              <dl className="team-figures">
                <dt>{usage.dictationCount.toLocaleString(language)}</dt>
                <dd>{t("team.usage.metric.dictations")}</dd>
                <dt>{t("team.usage.hours", { hours: (usage.durationMilliseconds / 3_600_000).toFixed(1) })}</dt>
                <dd>{t("team.usage.metric.duration")}</dd>
                <dt>{usage.insertionCount.toLocaleString(language)}</dt>
                <dd>{t("team.usage.metric.insertions")}</dd>
                <dt>{`${usage.activeMemberCount}/${usage.memberCount}`}</dt>
                <dd>{t("team.usage.metric.activeMembers")}</dd>
              </dl>
              {ranking.length === 0 ? (
                <p>{t("team.usage.empty")}</p>
              ) : (
                <ol>
                  {ranking.map((r) => (
                    <li key={r.member.userId}>
                      {`${r.rank}. ${r.displayName}`}
                      {r.isCurrentMember ? t("team.usage.currentMemberSuffix") : ""}
                      <small>
                        {[t("team.usage.memberDictations", { count: r.member.dictations }), r.member.costCenter ?? t("team.usage.noCostCenter")].join(" · ")}
                      </small>
                    </li>
                  ))}
                </ol>
              )}
              {usage.days.length > 0 && (
                <>
                  <h3>{t("team.usage.dailyActivity")}</h3>
                  <ul>
                    {usage.days.map((d) => (
                      <li key={d.day}>{t("team.usage.dayHelp", { day: d.day, count: d.dictations })}</li>
                    ))}
                  </ul>
                </>
              )}
            </>
          );
        }}
      />
    </SettingsSection>
  );
}
