// A question before a change that cannot be taken back from the page itself.
import { useLanguage } from "../i18n/LanguageProvider";
import { SheetDialog } from "./blocks";

export function ConfirmDialog({
  open,
  title,
  message,
  confirmLabel,
  onConfirm,
  onCancel,
}: {
  open: boolean;
  title: string;
  message: string;
  confirmLabel?: string;
  onConfirm(): void;
  onCancel(): void;
}) {
  const { t } = useLanguage();
  return (
    <SheetDialog
      open={open}
      title={title}
      onClose={onCancel}
      footer={
        <>
          <button type="button" className="secondary" onClick={onCancel}>
            {t("action.button.cancel")}
          </button>
          <button type="button" className="primary danger" onClick={onConfirm}>
            {confirmLabel ?? t("action.button.delete")}
          </button>
        </>
      }
    >
      <p className="setting-hint">{message}</p>
    </SheetDialog>
  );
}
