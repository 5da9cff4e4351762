// What the page shows before there is a workspace to look at: the sign-in
// card, the introduction for someone in no workspace, and the join form that
// the introduction and the overview both carry.
import { useLanguage } from "../i18n/LanguageProvider";
import { invitationTokenFromText } from "./screen-model";
import type { TeamPageModel } from "./use-team-page";

export function JoinForm({ page }: { page: TeamPageModel }) {
  const { t } = useLanguage();
  const { busy, joinText, setJoinText, join } = page;
  return (
    <form
      className="team-join"
      onSubmit={(e) => {
        e.preventDefault();
        void join(invitationTokenFromText(joinText));
      }}
    >
      <label>
        {t("team.join.tokenLabel")}
        <input
          type="password"
          autoComplete="off"
          placeholder={t("team.join.tokenPlaceholder")}
          value={joinText}
          onChange={(e) => setJoinText(e.target.value)}
        />
      </label>
      <button type="submit" disabled={busy || joinText.trim() === ""}>
        {t("team.join.action")}
      </button>
    </form>
  );
}

export function SignedOutCard({ openAccount }: { openAccount(): void }) {
  const { t } = useLanguage();
  return (
    <section className="team-card">
      <h2>{t("mac.team.empty.signedOut.title")}</h2>
      <p>{t("mac.team.empty.signedOut.detail")}</p>
      <button type="button" onClick={openAccount}>
        {t("mac.team.empty.signedOut.action")}
      </button>
    </section>
  );
}

export function TeamIntroduction({ page }: { page: TeamPageModel }) {
  const { t } = useLanguage();
  return (
    <>
      <section className="team-card">
        <h2>{t("team.intro.title")}</h2>
        <p>{t("team.intro.subtitle")}</p>
        <ul>
          {(["dictionary", "snippets", "control"] as const).map((b) => (
            <li key={b}>
              <strong>{t(`team.intro.benefit.${b}.title`)}</strong> {t(`team.intro.benefit.${b}.detail`)}
            </li>
          ))}
        </ul>
      </section>
      <section className="team-card">
        <h2>{t("team.start.title")}</h2>
        <p>{t("team.start.subtitle")}</p>
        <h3>{t("team.start.join.title")}</h3>
        <p>{t("team.start.join.detail")}</p>
        <JoinForm page={page} />
      </section>
    </>
  );
}
