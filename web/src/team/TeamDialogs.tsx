// The page's dialog cards: the invitation a deep link brought, and the
// confirmations before a removal or before revoking the provisioning tokens.
import { useLanguage } from "../i18n/LanguageProvider";
import type { PendingRemoval, TeamPageModel } from "./use-team-page";

export function InvitationDialog({ page }: { page: TeamPageModel }) {
  const { t } = useLanguage();
  const { props, busy, setNotice, join } = page;
  const { client } = props;
  return (
    <section role="dialog" aria-label={t("team.invitation.confirm.generic")} className="team-card team-invitation">
      {/* A link can claim any workspace and issuer: the page names
          neither; the joined workspace is named from the account. */}
      <h2>{t("team.invitation.confirm.generic")}</h2>
      <p>{t("team.invitation.confirm.sharedLibrary")}</p>
      <button
        type="button"
        className="secondary"
        onClick={() => {
          setNotice({ kind: "info", text: t("team.message.invitationDeclined") });
          props.resolveInvitation();
        }}
      >
        {t("team.invitation.confirm.decline")}
      </button>
      <button
        type="button"
        disabled={busy || !client}
        onClick={() => {
          const token = props.pendingInvitation!.token;
          void join(token).then(() => props.resolveInvitation());
        }}
      >
        {t("team.invitation.confirm.accept")}
      </button>
    </section>
  );
}

export function RemovalDialog({ page, removal }: { page: TeamPageModel; removal: PendingRemoval }) {
  const { t } = useLanguage();
  const { busy, setRemoval, confirmRemoval } = page;
  return (
    <section
      role="dialog"
      aria-label={t(
        removal.kind === "member"
          ? "team.confirm.removeMemberTitle"
          : removal.kind === "term"
            ? "team.confirm.removeTermTitle"
            : "team.confirm.removeSnippetTitle",
      )}
      className="team-card"
    >
      <h2>
        {t(
          removal.kind === "member"
            ? "team.confirm.removeMemberTitle"
            : removal.kind === "term"
              ? "team.confirm.removeTermTitle"
              : "team.confirm.removeSnippetTitle",
        )}
      </h2>
      <p>
        {removal.kind === "member"
          ? t("team.confirm.removeMemberMessage", { member: removal.name })
          : removal.kind === "term"
            ? t("team.confirm.removeTermMessage", { term: removal.name })
            : t("team.confirm.removeSnippetMessage", { trigger: removal.name })}
      </p>
      <button type="button" className="secondary" onClick={() => setRemoval(null)}>
        {t("action.button.cancel")}
      </button>
      <button type="button" disabled={busy} onClick={confirmRemoval}>
        {t("team.confirm.removeAction")}
      </button>
    </section>
  );
}

export function RevokeDialog({ page }: { page: TeamPageModel }) {
  const { t } = useLanguage();
  const { busy, setRevokeAsk, revokeScim } = page;
  return (
    <section role="dialog" aria-label={t("team.confirm.revokeSCIMTitle")} className="team-card">
      <h2>{t("team.confirm.revokeSCIMTitle")}</h2>
      <p>{t("team.confirm.revokeSCIMMessage")}</p>
      <button type="button" className="secondary" onClick={() => setRevokeAsk(false)}>
        {t("action.button.cancel")}
      </button>
      <button type="button" disabled={busy} onClick={revokeScim}>
        {t("team.confirm.revokeSCIMAction")}
      </button>
    </section>
  );
}
