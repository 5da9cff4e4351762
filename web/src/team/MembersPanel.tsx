// The members tab: who is in the workspace, with what an administrator or
// the owner may change about each, then the invitations and the invite form.
import { useLanguage } from "../i18n/LanguageProvider";
import { SettingsSection } from "../ui/blocks";
import { teamRoleLabel } from "./policy";
import { ResourceState } from "./ResourceState";
import { memberPermissions } from "./screen-model";
import type { TeamSnapshot } from "./snapshot";
import type { TeamPageModel } from "./use-team-page";

export function MembersPanel({ page, snapshot }: { page: TeamPageModel; snapshot: TeamSnapshot }) {
  const { t } = useLanguage();
  const { props, admin, role, busy, invite, setInvite, lastLink, costDrafts, setCostDrafts, setRemoval, setNotice, act, doInvite, reload } = page;
  const s = snapshot;
  const me = props.accountEmail?.toLowerCase() ?? null;
  return (
    <>
      <SettingsSection anchor="team-members" icon="people" title={t("team.category.members")} subtitle={t("team.members.subtitle")}>
        {admin && (
          <button type="button" onClick={() => setInvite({ ...invite, open: !invite.open })}>
            {t("team.members.action.invite")}
          </button>
        )}
        <ResourceState
          resource={s.members}
          reload={reload}
          ready={(list) =>
            list.length === 0 ? (
              <p>{t("team.members.empty")}</p>
            ) : (
              <ul>
                {list.map((m) => {
                  const self = me !== null && m.email?.toLowerCase() === me;
                  const may = memberPermissions(role, m, self);
                  const draft = costDrafts[m.userId] ?? m.costCenter ?? "";
                  return (
                    <li key={m.userId} data-member={m.email ?? m.userId}>
                      <span>
                        {m.email ?? m.userId}
                        {self ? ` · ${t("team.members.you")}` : ""}
                      </span>
                      <small>{[teamRoleLabel(t, m.role), m.costCenter].filter(Boolean).join(" · ")}</small>
                      {may.editCostCenter && (
                        <>
                          <input
                            aria-label={t("team.member.costCenter")}
                            placeholder={t("team.member.costCenter")}
                            value={draft}
                            onChange={(e) => setCostDrafts({ ...costDrafts, [m.userId]: e.target.value })}
                          />
                          <button
                            type="button"
                            disabled={busy}
                            onClick={() => void act((w, c) => c.updateMemberCostCenter(m.userId, w, draft), t("team.message.costCenterUpdated"))}
                          >
                            {t("team.member.action.assign")}
                          </button>
                        </>
                      )}
                      {may.changeRole &&
                        (
                          [
                            ["admin", "team.member.action.makeAdmin"],
                            ["it_admin", "team.member.action.makeITAdmin"],
                            ["member", "team.member.action.makeMember"],
                          ] as const
                        )
                          .filter(([r]) => r !== m.role)
                          .map(([r, key]) => (
                            <button
                              key={r}
                              type="button"
                              disabled={busy}
                              onClick={() => void act((w, c) => c.updateMember(m.userId, w, r), t("team.message.roleUpdated"))}
                            >
                              {t(key)}
                            </button>
                          ))}
                      {may.remove && (
                        <button type="button" disabled={busy} onClick={() => setRemoval({ kind: "member", id: m.userId, name: m.email ?? m.userId })}>
                          {t("team.member.action.remove")}
                        </button>
                      )}
                    </li>
                  );
                })}
              </ul>
            )
          }
        />
      </SettingsSection>
      <SettingsSection anchor="team-invitations" icon="people" title={t("team.invitations.title")} subtitle={t("team.invitations.subtitle")}>
        {lastLink && (
          <button
            type="button"
            onClick={() =>
              void props.copyText(lastLink).then(
                () => setNotice({ kind: "info", text: t("team.message.invitationLinkCopied") }),
                () => setNotice({ kind: "error", text: t("team.error.copyFailed") }),
              )
            }
          >
            {t("team.invitations.action.copyLastLink")}
          </button>
        )}
        {admin && invite.open && (
          <form
            aria-label={t("team.invite.sheet.title")}
            onSubmit={(e) => {
              e.preventDefault();
              void doInvite();
            }}
          >
            <h3>{t("team.invite.sheet.title")}</h3>
            <p>{t("team.invite.sheet.detail")}</p>
            <input type="email" aria-label={t("account.field.email")} value={invite.email} onChange={(e) => setInvite({ ...invite, email: e.target.value })} />
            <select aria-label={t("team.invite.sheet.title")} value={invite.role} onChange={(e) => setInvite({ ...invite, role: e.target.value })}>
              {["member", "admin", "it_admin"].map((r) => (
                <option key={r} value={r}>
                  {teamRoleLabel(t, r)}
                </option>
              ))}
            </select>
            <button type="button" className="secondary" onClick={() => setInvite({ ...invite, open: false })}>
              {t("action.button.cancel")}
            </button>
            <button type="submit" disabled={busy || invite.email.trim() === ""}>
              {t("team.invite.sheet.confirm")}
            </button>
          </form>
        )}
        {s.invitations.status === "skipped" ? (
          <p>{t("team.invitations.adminOnly")}</p>
        ) : (
          <ResourceState
            resource={s.invitations}
            reload={reload}
            ready={(list) =>
              list.length === 0 ? (
                <p>
                  <strong>{t("team.invitations.empty.title")}</strong>
                  <br />
                  {t("team.invitations.empty.detail")}
                </p>
              ) : (
                <ul>
                  {list.map((i) => (
                    <li key={i.id}>
                      {i.email} · {teamRoleLabel(t, i.role)}{" "}
                      <span className={i.acceptedAt ? "pill positive" : "pill"}>
                        {t(i.acceptedAt ? "team.invitations.status.accepted" : "team.invitations.status.pending")}
                      </span>
                    </li>
                  ))}
                </ul>
              )
            }
          />
        )}
      </SettingsSection>
    </>
  );
}
