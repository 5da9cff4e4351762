// The account group's first two categories: the account (sync, who is signed
// in, help, service checks, account data and backup) and the team entry.
import { type ReactNode, useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import type { Settings } from "../library/settings";
import { SettingRow, SettingToggle, SettingsSection, StatusPill } from "../ui/blocks";
import { errorText } from "../ui/error-text";
import { type AccountPolicy, HELP_PATHS } from "./account-policy";

export interface AccountTabProps {
  settings: Settings;
  email: string;
  syncing: boolean;
  onSetPersonalSync(on: boolean): void;
  // The sync engine's run; until it is wired in, sync cannot be turned on.
  onSyncNow?(): void;
  onSignOut(): void;
  onReplayOnboarding?(): void;
  // The maker's web site (the help, privacy and terms pages live there).
  siteOrigin: string | null;
  onOpenUrl(url: string): void;
  onCheckConnection(): Promise<string>;
  onCheckUpdate?(): void;
  checkingUpdate: boolean;
  updateLabel: string;
  // The account data card (export, deletion), kept right after the account.
  accountData?: ReactNode;
  backup: ReactNode;
  teamPolicy: AccountPolicy;
}

export function AccountTab(props: AccountTabProps) {
  const { t } = useLanguage();
  const { settings: s, syncing, teamPolicy } = props;
  const [checking, setChecking] = useState(false);
  const [connection, setConnection] = useState("");
  const syncAllowed = teamPolicy.personalSyncAllowed;
  const syncOn = s.personalSyncEnabled && syncAllowed;

  const checkConnection = async () => {
    setChecking(true);
    try {
      setConnection(await props.onCheckConnection());
    } catch (error) {
      setConnection(errorText(error, t));
    } finally {
      setChecking(false);
    }
  };
  const link = (path: string) => () => props.siteOrigin && props.onOpenUrl(`${props.siteOrigin.replace(/\/+$/, "")}${path}`);

  return (
    <>
      <SettingsSection anchor="settings-anchor-sync" icon="clock" title={t("settings.sync.titleShort")} subtitle={t("settings.sync.personal.detail")}>
        <div id="settings-sync-status">
          <StatusPill label={t("settings.sync.titleShort")} text={t("settings.sync.verified")} positive />
        </div>
        <SettingToggle
          label={t(syncing ? "account.sync.inProgress" : "settings.sync.personal")}
          hint={s.personalSyncEnabled ? t("account.sync.hint") : undefined}
          on={syncOn}
          disabled={!syncAllowed || (!syncOn && !props.onSyncNow)}
          onChange={(on) => props.onSetPersonalSync(on)}
        />
        <div className="settings-actions">
          <button type="button" className="secondary" disabled={!syncOn || syncing || !props.onSyncNow} onClick={() => props.onSyncNow?.()}>
            {t(syncing ? "account.sync.inProgress" : "account.sync.now")}
          </button>
        </div>
      </SettingsSection>

      <SettingsSection anchor="settings-anchor-account" icon="people" title={t("account.panel.title")} subtitle={t("settings.panel.account.subtitle")}>
        <div className="signed-in">
          <span className="settings-status-dot" aria-hidden="true" />
          <strong>{props.email}</strong>
          <span className="setting-hint">{t("account.panel.signedIn", { email: props.email })}</span>
        </div>
        <div className="settings-actions">
          <button type="button" className="secondary" name="sign-out" onClick={props.onSignOut}>
            {t("account.action.signOut")}
          </button>
        </div>
        {props.onReplayOnboarding && (
          <SettingRow
            label={t("settings.onboarding.replay")}
            hint={t("settings.onboarding.replay.detail")}
            control={
              <button type="button" className="secondary" onClick={props.onReplayOnboarding}>
                {t("settings.onboarding.replay")}
              </button>
            }
          />
        )}
      </SettingsSection>
      {props.accountData}

      <SettingsSection anchor="settings-anchor-help" icon="stethoscope" title={t("settings.help.title")} subtitle={t("settings.help.subtitle")}>
        <div className="settings-links">
          <button type="button" className="link-button" disabled={!props.siteOrigin} onClick={link(HELP_PATHS.helpCenter)}>
            {t("app.legal.helpCenter")}
          </button>
          <button type="button" className="link-button" disabled={!props.siteOrigin} onClick={link(HELP_PATHS.privacy)}>
            {t("app.legal.privacy")}
          </button>
          <button type="button" className="link-button" disabled={!props.siteOrigin} onClick={link(HELP_PATHS.terms)}>
            {t("app.legal.terms")}
          </button>
        </div>
      </SettingsSection>

      <SettingsSection anchor="settings-anchor-service" icon="gear" title={t("settings.section.service")} subtitle={t("settings.service.subtitle")}>
        <div className="settings-actions">
          <button type="button" className="secondary" disabled={checking} onClick={() => void checkConnection()}>
            {t(checking ? "settings.service.checking" : "settings.service.testConnection")}
          </button>
          <button type="button" className="secondary" disabled={props.checkingUpdate || !props.onCheckUpdate} onClick={() => props.onCheckUpdate?.()}>
            {props.updateLabel}
          </button>
        </div>
        <p className="setting-hint connection-status" role="status">
          {connection}
        </p>
      </SettingsSection>

      {props.backup}
    </>
  );
}

export function TeamTab({ onOpenTeam }: { onOpenTeam(): void }) {
  const { t } = useLanguage();
  return (
    <SettingsSection anchor="settings-anchor-team" icon="people" title={t("nav.section.team")} subtitle={t("settings.team.manageTitle")}>
      <SettingRow
        label={t("settings.team.manageTitle")}
        hint={t("settings.team.manage")}
        control={
          <button type="button" className="secondary" onClick={onOpenTeam}>
            {t("settings.tools.open")}
          </button>
        }
      />
    </SettingsSection>
  );
}
