// The question before a backup replaces the library: what will be lost, and
// that a safety copy comes first. Shared by every place that shows the backup.
import { useLanguage } from "../i18n/LanguageProvider";
import { SheetDialog } from "./blocks";
import type { Backup } from "../library/backup";

export function RestoreConfirmation({ backup }: { backup: Backup }) {
  const { t } = useLanguage();
  const pending = backup.pending;
  return (
    <SheetDialog
      open={pending !== null}
      title={t("backup.confirm.title")}
      onClose={backup.cancelRestore}
      footer={
        <>
          <button type="button" className="secondary" autoFocus onClick={backup.cancelRestore}>
            {t("action.button.cancel")}
          </button>
          <button type="button" className="primary danger" name="confirm-restore" onClick={() => void backup.confirmRestore()}>
            {t("backup.action.confirmRestore")}
          </button>
        </>
      }
    >
      {pending && (
        <div role="alertdialog" aria-label={t("backup.confirm.title")}>
          <p>
            {t("backup.confirm.body", {
              file: pending.file,
              dictations: pending.impact.dictations,
              entries: pending.impact.dictionaryEntries,
              snippets: pending.impact.snippets,
            })}
          </p>
          {pending.impact.scratchpad > 0 && <p>{t("backup.confirm.scratchpad")}</p>}
          <p>{t("backup.confirm.fallback")}</p>
        </div>
      )}
    </SheetDialog>
  );
}
