// The administration tab: the rules, the usage, the audit trail and, for the
// owner, the provisioning tokens.
import { useLanguage } from "../i18n/LanguageProvider";
import { SettingsSection } from "../ui/blocks";
import { PolicySection } from "./PolicySection";
import { ResourceState } from "./ResourceState";
import { auditActionLabel } from "./screen-model";
import type { TeamSnapshot } from "./snapshot";
import { UsageSection } from "./UsageSection";
import type { TeamPageModel } from "./use-team-page";

export function AdministrationPanel({ page, snapshot }: { page: TeamPageModel; snapshot: TeamSnapshot }) {
  const { t, language } = useLanguage();
  const { props, owner, busy, scim, setNotice, setRevokeAsk, createScimToken, reload } = page;
  const s = snapshot;
  return (
    <>
      <PolicySection page={page} />
      <UsageSection page={page} snapshot={snapshot} />
      <SettingsSection anchor="team-audit" icon="clock" title={t("team.audit.title")} subtitle={t("team.audit.subtitle")}>
        <ResourceState
          resource={s.audit}
          reload={reload}
          ready={(events) =>
            events.length === 0 ? (
              <p>
                {t("team.audit.empty")} {t("team.audit.emptyDetail")}
              </p>
            ) : (
              <ul>
                {events.map((e) => (
                  <li key={e.id}>
                    {auditActionLabel(t, e.action)}
                    <small>{[e.actorEmail, e.targetEmail, new Date(e.createdAt).toLocaleString(language)].filter(Boolean).join(" · ")}</small>
                  </li>
                ))}
              </ul>
            )
          }
        />
      </SettingsSection>
      {owner && (
        <SettingsSection anchor="team-scim" icon="command" title={t("team.scim.title")} subtitle={t("team.scim.subtitle")}>
          {scim && (
            <div>
              <p>
                {t("team.scim.baseURL")} <code>{scim.baseURL}</code>
              </p>
              <p>
                {t("team.scim.tokenToCopy")} <code>{scim.token}</code>
              </p>
              <button
                type="button"
                onClick={() =>
                  void props.copyText(scim.token).then(
                    () => setNotice({ kind: "info", text: t("team.message.scimCopied") }),
                    () => setNotice({ kind: "error", text: t("team.error.copyFailed") }),
                  )
                }
              >
                {t("action.button.copy")}
              </button>
            </div>
          )}
          <button type="button" disabled={busy} onClick={createScimToken}>
            {t("team.scim.createToken")}
          </button>
          <button type="button" disabled={busy} onClick={() => setRevokeAsk(true)}>
            {t("team.scim.revokeAll")}
          </button>
        </SettingsSection>
      )}
    </>
  );
}
