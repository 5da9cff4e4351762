import { useLanguage } from "../i18n/LanguageProvider";
import { Icon } from "./Icon";
import type { ToastState } from "./use-toast";

export function Toast({ toast, onUndo, onDismiss }: { toast: ToastState; onUndo(token: string): void; onDismiss(): void }) {
  const { t } = useLanguage();
  if (toast.message === "") return null;
  return (
    <div className="toast">
      <Icon name="sparkle" className="toast-icon" />
      <p className="toast-text" role="status">
        {toast.message}
      </p>
      {toast.undo && (
        <button type="button" className="toast-undo" onClick={() => onUndo(toast.undo!.token)}>
          {t("action.button.undo")}
        </button>
      )}
      <button type="button" className="toast-dismiss" aria-label={t("app.toast.dismiss")} title={t("app.toast.dismiss")} onClick={onDismiss}>
        <Icon name="close" />
      </button>
    </div>
  );
}
