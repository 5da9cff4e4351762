// The overview tab: the workspace with its shared counts and the last
// personal sync, then the join form for another workspace.
import { useLanguage } from "../i18n/LanguageProvider";
import { teamRoleLabel } from "./policy";
import type { TeamCategory } from "./screen-model";
import type { Loadable, TeamSnapshot } from "./snapshot";
import { JoinForm } from "./TeamStart";
import type { TeamPageModel } from "./use-team-page";

export function OverviewPanel({ page, snapshot }: { page: TeamPageModel; snapshot: TeamSnapshot }) {
  const { t, language } = useLanguage();
  const { props, current, role, ws, setCategory } = page;
  const { memberships } = props;
  const s = snapshot;
  const count = (r: Loadable<unknown[]>) => (r.status === "ready" ? r.data.length : 0);
  const words = count(s.dictionary);
  const texts = count(s.snippets);
  const people = Math.max(1, count(s.members));
  const pending = s.invitations.status === "ready" ? s.invitations.data.filter((i) => i.acceptedAt === null).length : 0;
  const peopleText = people === 1 ? t("team.home.count.people.one") : t("team.home.count.people.many", { count: people });
  const membersText =
    pending === 0
      ? peopleText
      : pending === 1
        ? t("team.home.count.pending.one", { people: peopleText })
        : t("team.home.count.pending", { people: peopleText, count: pending });
  const row = (label: string, value: string, to: TeamCategory) => (
    <div className="team-row">
      <span>{label}</span>
      <span>{value}</span>
      <button type="button" onClick={() => setCategory(to)}>
        {t("team.home.action.see")}
      </button>
    </div>
  );
  return (
    <>
      <section className="team-card">
        <h2>{current!.name || t("team.category.overview")}</h2>
        <p>{t("team.home.subtitle", { role: teamRoleLabel(t, role!).toLowerCase() })}</p>
        {memberships.length > 1 && (
          <select aria-label={t("team.activeWorkspace.picker")} value={ws!} onChange={(e) => props.selectWorkspace(e.target.value)}>
            {memberships.map((m) => (
              <option key={m.workspaceId} value={m.workspaceId}>
                {m.name}
              </option>
            ))}
          </select>
        )}
        {row(
          t("team.home.row.dictionary"),
          words === 0 ? t("team.home.noneYet") : words === 1 ? t("team.home.count.words.one") : t("team.home.count.words.many", { count: words }),
          "resources",
        )}
        {row(
          t("team.home.row.snippets"),
          texts === 0 ? t("team.home.noneYet") : texts === 1 ? t("team.home.count.texts.one") : t("team.home.count.texts.many", { count: texts }),
          "resources",
        )}
        {row(t("team.home.row.members"), membersText, "members")}
        <footer>
          <span>{props.lastSyncedAt ? t("team.sync.last", { date: new Date(props.lastSyncedAt).toLocaleString(language) }) : t("team.sync.never")}</span>
          <button type="button" disabled={props.syncing} onClick={props.syncNow}>
            {t("team.sync.action")}
          </button>
        </footer>
      </section>
      <section className="team-card">
        <h2>{t("team.join.title")}</h2>
        <p>{t("team.join.subtitle")}</p>
        <JoinForm page={page} />
      </section>
    </>
  );
}
