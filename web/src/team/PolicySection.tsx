// The workspace's rules, as administrators see and change them: one toggle a
// rule, then the auto-invite domain and the lists, saved together.
import { useLanguage } from "../i18n/LanguageProvider";
import { SettingToggle, SettingsSection } from "../ui/blocks";
import { POLICY_FLAGS, failureText } from "./policy";
import { autoInviteDomainFromText, policyListFromText } from "./screen-model";
import type { TeamPageModel } from "./use-team-page";

const POLICY_LABELS: Record<string, string> = {
  disableLocalHistory: "team.policy.noLocalHistory",
  disableContextAwareness: "team.policy.noContext",
  disableCloudTranscription: "team.policy.noCloud",
  disableAggregateMetrics: "team.policy.noMetrics",
  disablePersonalSync: "team.policy.noPersonalSync",
  enforceSSO: "team.policy.enforceSSO",
  zeroDataRetention: "team.policy.zeroRetention",
  disableNoteSharing: "team.policy.noNoteSharing",
  hideUsageDashboard: "team.policy.hideUsage",
  disableAutoTone: "team.policy.noAutoTone",
};

export function PolicySection({ page }: { page: TeamPageModel }) {
  const { t } = useLanguage();
  const { props, ws, policy, busy, drafts, setDrafts, setEdited, sendPolicy } = page;
  const fresh = props.policyState.workspaceId === ws && props.policyState.status === "fresh";
  const failure = props.policyState.workspaceId === ws ? props.policyState.failure : null;
  return (
    <SettingsSection anchor="team-policy" icon="sliders" title={t("team.policy.title")} subtitle={t("team.policy.subtitle")}>
      {!fresh ? (
        <p role="status">
          {t("team.error.policiesUnavailable")}
          {failure ? ` — ${failureText(t, failure)}` : ""}
        </p>
      ) : (
        <>
          {POLICY_FLAGS.map(([flag]) => (
            <SettingToggle
              key={flag}
              label={t(POLICY_LABELS[flag]!)}
              on={policy[flag]}
              disabled={busy}
              onChange={(on) => void sendPolicy({ ...policy, [flag]: on }, t("team.message.policyUpdated"))}
            />
          ))}
          <form
            onSubmit={(e) => {
              e.preventDefault();
              void sendPolicy(
                {
                  ...policy,
                  autoInviteDomain: autoInviteDomainFromText(drafts.domain),
                  applicationDenylist: policyListFromText(drafts.apps),
                  browserURLDenylist: policyListFromText(drafts.urls),
                  ipAllowlist: policyListFromText(drafts.ips),
                },
                t("team.message.policyListsApplied"),
              ).then((ok) => ok && setEdited(false));
            }}
          >
            <p>{t("team.policy.lists.hint")}</p>
            <input
              aria-label={t("team.policy.autoInviteDomain")}
              placeholder={t("team.policy.autoInviteDomainPlaceholder")}
              value={drafts.domain}
              onChange={(e) => {
                setDrafts({ ...drafts, domain: e.target.value });
                setEdited(true);
              }}
            />
            {(
              [
                ["apps", "team.policy.appDenylist"],
                ["urls", "team.policy.urlDenylist"],
                ["ips", "team.policy.ipAllowlist"],
              ] as const
            ).map(([field, key]) => (
              <label key={field}>
                {t(key)}
                <textarea
                  rows={3}
                  value={drafts[field]}
                  title={t(`${key}.detail`)}
                  onChange={(e) => {
                    setDrafts({ ...drafts, [field]: e.target.value });
                    setEdited(true);
                  }}
                />
              </label>
            ))}
            <button type="submit" disabled={busy}>
              {t("team.policy.action.save")}
            </button>
          </form>
        </>
      )}
    </SettingsSection>
  );
}
