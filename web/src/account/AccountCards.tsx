// The account section of the settings page: who is signed in, the account's
// data (export, deletion) and the library backup.
import { useState } from "react";
import { Icon } from "../ui/Icon";
import { RestoreConfirmation } from "../ui/RestoreConfirmation";
import type { Backup } from "../library/backup";
import { useLanguage } from "../i18n/LanguageProvider";
import { SettingRow, SettingsSection } from "../ui/blocks";

export function AccountSection({
  email,
  busy,
  onSignOut,
  exportAccount,
  removeAccount,
  backup,
}: {
  email: string;
  busy: boolean;
  onSignOut(): void;
  exportAccount(): void;
  removeAccount(confirmation: string): Promise<boolean>;
  backup: Backup;
}) {
  const { t } = useLanguage();
  return (
    <div className="account-settings">
      <SettingsSection anchor="account" icon="people" title={t("account.panel.title")} subtitle={t("account.panel.signedIn", { email })}>
        <SettingRow
          label={email}
          control={
            <button type="button" className="secondary" name="sign-out" onClick={onSignOut}>
              {t("account.action.signOut")}
            </button>
          }
        />
      </SettingsSection>
      <AccountDataCard busy={busy} exportAccount={exportAccount} removeAccount={removeAccount} />
      <BackupCard backup={backup} />
    </div>
  );
}

export function AccountDataCard({
  busy,
  exportAccount,
  removeAccount,
}: {
  busy: boolean;
  exportAccount(): void;
  removeAccount(confirmation: string): Promise<boolean>;
}) {
  const { t } = useLanguage();
  const [deleting, setDeleting] = useState(false);
  const [confirmation, setConfirmation] = useState("");
  return (
    <SettingsSection icon="document" title={t("account.data.title")} subtitle={t("account.delete.detail")}>
      {!deleting ? (
        <div className="setting-actions">
          <button type="button" className="secondary" name="export-account" disabled={busy} onClick={exportAccount}>
            {t("account.action.exportData")}
          </button>
          <button type="button" className="secondary danger" name="open-delete" disabled={busy} onClick={() => setDeleting(true)}>
            {t("account.delete.title")}
          </button>
        </div>
      ) : (
        <div className="account-delete">
          <strong>{t("account.delete.title")}</strong>
          <p>{t("account.delete.detail")}</p>
          <label className="setting">
            <span>{t("account.delete.confirmLabel")}</span>
            <input type="text" name="delete-confirmation" autoComplete="off" value={confirmation} onChange={(e) => setConfirmation(e.target.value)} />
          </label>
          <div className="setting-actions">
            <button type="button" className="secondary" disabled={busy} onClick={() => setDeleting(false)}>
              {t("action.button.cancel")}
            </button>
            <button
              type="button"
              className="primary danger"
              name="delete-account"
              disabled={busy || confirmation !== "DELETE"}
              onClick={() => void removeAccount(confirmation).then((done) => done && setDeleting(false))}
            >
              {t("account.action.deleteAccount")}
            </button>
          </div>
        </div>
      )}
    </SettingsSection>
  );
}

export function BackupCard({ backup }: { backup: Backup }) {
  const { t } = useLanguage();
  return (
    <SettingsSection icon="download" title={t("backup.panel.title")} subtitle={t("backup.panel.subtitle")}>
      <p className="setting-hint">{t("backup.panel.contents")}</p>
      <div className="setting-actions">
        <button type="button" className="secondary" name="backup-export" onClick={() => void backup.exportBackup()}>
          <Icon name="download" /> {t("backup.action.export")}
        </button>
        <button type="button" className="secondary" name="backup-import" onClick={() => void backup.importBackup()}>
          <Icon name="insert" /> {t("backup.action.import")}
        </button>
      </div>
      {backup.message !== "" && (
        <p className="setting-hint" role="status" data-testid="backup-message">
          {backup.message}
        </p>
      )}
      <RestoreConfirmation backup={backup} />
    </SettingsSection>
  );
}
