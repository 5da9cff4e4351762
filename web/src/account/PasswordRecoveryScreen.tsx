// Shown after a recovery link signed the user in: choose a new password.
import { type FormEvent, useEffect, useState } from "react";
import { BrandMark } from "../ui/BrandMark";
import type { WindowControlsPort } from "../shell/ports";
import { WindowControls } from "../ui/WindowControls";
import { useLanguage } from "../i18n/LanguageProvider";

export function PasswordRecoveryScreen({
  port,
  completePasswordRecovery,
  cancelPasswordRecovery,
  apiErrorText,
}: {
  port: WindowControlsPort;
  completePasswordRecovery(password: string): Promise<void>;
  cancelPasswordRecovery(): void;
  apiErrorText(error: unknown): string;
}) {
  const { t } = useLanguage();
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");
  const mismatch = confirm !== "" && confirm !== password;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !saving) cancelPasswordRecovery();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [saving, cancelPasswordRecovery]);

  const onSubmit = async (e: FormEvent) => {
    e.preventDefault();
    if (saving) return;
    if (password.length < 8) return setError(t("auth.error.passwordTooShort"));
    if (password !== confirm) return setError(t("auth.error.passwordMismatch"));
    setSaving(true);
    setError("");
    try {
      await completePasswordRecovery(password);
    } catch (failure) {
      setError(apiErrorText(failure));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="screen screen--signin screen--recovery">
      <header className="signin-header" data-drag-region="">
        <BrandMark size={28} />
        <strong>Tovrelin</strong>
        <span className="signin-header-end" data-drag-region="" />
        <WindowControls port={port} />
      </header>
      <main className="signin-main">
        <section className="signin-panel" aria-labelledby="recovery-title">
          <h1 id="recovery-title" className="signin-title">
            {t("auth.reset.title")}
          </h1>
          <p className="signin-text">{t("auth.reset.subtitle")}</p>
          <form className="signin-form" onSubmit={(e) => void onSubmit(e)} noValidate>
            <label className="setting">
              <span>{t("auth.field.newPassword")}</span>
              <input
                type="password"
                name="new-password"
                autoFocus
                autoComplete="new-password"
                placeholder={t("auth.field.passwordPlaceholder")}
                value={password}
                onChange={(e) => setPassword(e.target.value)}
              />
            </label>
            <label className="setting">
              <span>{t("auth.field.confirm")}</span>
              <input
                type="password"
                name="confirm-password"
                autoComplete="new-password"
                aria-label={t("auth.field.confirmAccessibility")}
                aria-invalid={mismatch}
                placeholder={t("auth.field.confirmPlaceholder")}
                value={confirm}
                onChange={(e) => setConfirm(e.target.value)}
              />
            </label>
            {mismatch && (
              <p className="signin-alert" role="alert">
                {t("auth.error.passwordMismatch")}
              </p>
            )}
            {error !== "" && !mismatch && (
              <p className="signin-alert" role="alert">
                {error}
              </p>
            )}
            <button type="submit" className="primary" name="save-password" disabled={saving || password.length < 8 || password !== confirm}>
              {t(saving ? "auth.reset.saving" : "auth.reset.submit")}
            </button>
            <button type="button" className="link-button" disabled={saving} onClick={cancelPasswordRecovery}>
              {t("auth.reset.back")}
            </button>
          </form>
        </section>
      </main>
    </div>
  );
}
