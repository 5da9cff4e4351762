// The sign-in screen: sign in or create an account, or use a link (e-mailed
// link, recovery, single sign-on). Shown whenever there is no session.
import { type CSSProperties, type FormEvent, useState } from "react";
import { BrandMark } from "../ui/BrandMark";
import { Icon } from "../ui/Icon";
import type { WindowControlsPort } from "../shell/ports";
import { WindowControls } from "../ui/WindowControls";
import { useLanguage } from "../i18n/LanguageProvider";
import { useWindowSize } from "../layout/use-window-size";
import type { Theme } from "../library/settings";
import { ThemeSwitch } from "../theme/ThemeSwitch";
import { ssoDomain } from "./pkce";
import { type BusyAction, type FlowOutcome, type FormMode, type FormServices, formComplete, runFlow, signInHeadingKeys, signInLayout } from "./sign-in-model";

export interface SignInScreenProps {
  port: WindowControlsPort;
  theme: Theme;
  onTheme(theme: Theme): void;
  services: FormServices;
  apiErrorText(error: unknown): string;
  linkRefused: boolean;
  dismissLinkRefused(): void;
  pendingInvitation: boolean;
  // Opens an address in the default browser; the screen shows a failure.
  openUrl(url: string): void;
  officialOrigin: string | null;
  embedded?: boolean;
  // Whether this device has been used with an account before (the title's
  // "welcome back").
  deviceUsedBefore?: boolean;
  // Writes the full diagnostic report into the downloads, before any account exists.
  onDownloadDiagnostics?(): Promise<void>;
}

export function SignInScreen(props: SignInScreenProps) {
  const { t } = useLanguage();
  const size = useWindowSize();
  const layout = signInLayout(size.width, size.height, props.embedded);

  const [mode, setMode] = useState<FormMode>("signin");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [showPassword, setShowPassword] = useState(false);
  const [busy, setBusy] = useState<BusyAction | null>(null);
  const [notice, setNotice] = useState("");
  const [error, setError] = useState("");
  const [needsConfirmation, setNeedsConfirmation] = useState(false);
  const [submitted, setSubmitted] = useState(false);
  const [downloading, setDownloading] = useState(false);
  const downloadDiagnostics = () => {
    if (!props.onDownloadDiagnostics) return;
    setDownloading(true);
    setError("");
    props
      .onDownloadDiagnostics()
      .then(
        () => setNotice(t("diagnostics.toast.logsSaved")),
        (failure: unknown) => setError(props.apiErrorText(failure)),
      )
      .finally(() => setDownloading(false));
  };

  const apply = (outcome: FlowOutcome) => {
    switch (outcome.kind) {
      case "signedIn":
        return;
      case "notice":
        setNotice(outcome.text ?? t(outcome.key!));
        if (outcome.switchToSignIn) {
          setMode("signin");
          setPassword("");
          setSubmitted(false);
        }
        return;
      case "ssoRequired":
        setError(t("auth.error.ssoRequired"));
        setPassword("");
        setSubmitted(false);
        return;
      case "invalid":
        setError(t(outcome.key));
        return;
      case "failed":
        setError(props.apiErrorText(outcome.error));
        setNeedsConfirmation(outcome.needsConfirmation);
        setPassword("");
        setSubmitted(false);
    }
  };

  const run = async (action: BusyAction) => {
    if (busy) return;
    setBusy(action);
    setError("");
    setNotice("");
    setNeedsConfirmation(false);
    try {
      apply(await runFlow(action, mode, email, password, props.services));
    } finally {
      setBusy(null);
    }
  };

  const onSubmit = (e: FormEvent) => {
    e.preventDefault();
    setSubmitted(true);
    if (formComplete(email, password)) void run("submit");
  };

  const switchMode = (next: FormMode) => {
    setMode(next);
    setSubmitted(false);
    setError("");
    setNotice("");
    setNeedsConfirmation(false);
  };

  const legal = (path: string) => () => {
    if (props.officialOrigin) props.openUrl(`${props.officialOrigin}${path}`);
  };
  const signingIn = mode === "signin";
  const heading = signInHeadingKeys(mode, props.deviceUsedBefore ?? false);
  const sso = ssoDomain(email) !== null;

  const form = (
    <section className="signin-panel" style={{ maxWidth: layout.formMaxWidth }} aria-labelledby="signin-title">
      <h1 id="signin-title" className="signin-title">
        {t(heading.title)}
      </h1>
      <p className="signin-text">{t(heading.subtitle)}</p>
      <div className="signin-tabs" role="tablist" aria-label={t("account.gate.tabs")}>
        <button type="button" role="tab" aria-selected={signingIn} onClick={() => switchMode("signin")}>
          {t("action.button.signIn")}
        </button>
        <button type="button" role="tab" aria-selected={!signingIn} onClick={() => switchMode("create")}>
          {t("account.gate.createTab")}
        </button>
      </div>
      {props.linkRefused && (
        <p className="signin-alert" role="alert" data-testid="link-refused">
          {t("auth.error.invalidCallback")}{" "}
          <button type="button" className="link-button" onClick={props.dismissLinkRefused}>
            {t("action.button.cancel")}
          </button>
        </p>
      )}
      {props.pendingInvitation && (
        <p className="signin-notice" role="status">
          {t("auth.invitation.signInFirst")}
        </p>
      )}
      <form className="signin-form" onSubmit={onSubmit} noValidate>
        <label className="setting">
          <span>{t("account.field.email")}</span>
          <input
            type="email"
            name="email"
            autoFocus
            autoComplete="email"
            placeholder={t("account.field.emailPlaceholder")}
            value={email}
            onChange={(e) => setEmail(e.target.value)}
          />
        </label>
        <label className="setting">
          <span>{t("account.field.password")}</span>
          <span className="signin-password">
            <input
              type={showPassword ? "text" : "password"}
              name="password"
              autoComplete={signingIn ? "current-password" : "new-password"}
              placeholder={t("account.field.passwordPlaceholder")}
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
            <button type="button" className="link-button" name="toggle-password" onClick={() => setShowPassword((v) => !v)}>
              {t(showPassword ? "auth.password.hide" : "auth.password.show")}
            </button>
          </span>
        </label>
        {signingIn ? (
          <button type="button" className="link-button" name="forgot" disabled={busy !== null} onClick={() => void run("reset")}>
            {t(busy === "reset" ? "account.gate.sendingReset" : "auth.action.forgotPassword")}
          </button>
        ) : (
          <p className="setting-hint">{t("auth.mandatory.passwordHint")}</p>
        )}
        {notice !== "" && (
          <p className="signin-notice" role="status">
            {notice}
          </p>
        )}
        {error !== "" && (
          <p className="signin-alert" role="alert">
            {error}
          </p>
        )}
        {needsConfirmation && (
          <button type="button" className="secondary" disabled={busy !== null} onClick={() => void run("resend")}>
            {t("auth.action.resendConfirmation")}
          </button>
        )}
        {submitted && !formComplete(email, password) && (
          <p className="signin-alert" role="alert">
            {t("error.account.signUpInvalid")}
          </p>
        )}
        <button type="submit" className="primary" name="submit" disabled={busy !== null}>
          {busy === "submit"
            ? t(signingIn ? "account.gate.signingIn" : "account.gate.creating")
            : t(signingIn ? "action.button.signIn" : "account.gate.createSubmit")}
        </button>
      </form>
      {signingIn && (
        <div className="signin-links">
          <p className="signin-separator">{t("auth.mandatory.separatorOr")}</p>
          <button
            type="button"
            className="secondary"
            name="magic"
            aria-label={t("auth.action.magicLinkAccessibility")}
            disabled={busy !== null}
            onClick={() => void run("magic")}
          >
            {t(busy === "magic" ? "auth.action.signingIn" : "auth.action.magicLink")}
          </button>
          <button
            type="button"
            className="secondary"
            name="sso"
            aria-label={t("auth.action.enterpriseSSOAccessibility")}
            disabled={busy !== null || !sso}
            onClick={() => void run("sso")}
          >
            {t("auth.mandatory.continueWithSso")}
          </button>
          <p className="setting-hint">{t("auth.mandatory.ssoHint")}</p>
        </div>
      )}
      <p className="signin-switch">
        {t(signingIn ? "auth.mode.noAccount" : "auth.mode.haveAccount")}{" "}
        <button type="button" className="link-button" onClick={() => switchMode(signingIn ? "create" : "signin")}>
          {t(signingIn ? "account.gate.createTab" : "action.button.signIn")}
        </button>
      </p>
      <p className="setting-hint">{t("auth.mandatory.termsNotice")}</p>
      <p className="setting-hint">{t("auth.mandatory.noAudioKept")}</p>
      <nav className="signin-legal">
        <button type="button" className="link-button" onClick={legal("/terms/")}>
          {t("app.legal.terms")}
        </button>
        <button type="button" className="link-button" onClick={legal("/privacy/")}>
          {t("app.legal.privacy")}
        </button>
        <button type="button" className="link-button" onClick={legal("/support/")}>
          {t("app.legal.help")}
        </button>
        {props.onDownloadDiagnostics && (
          <button type="button" className="link-button" name="diagnostics" disabled={downloading} onClick={downloadDiagnostics}>
            {t(downloading ? "diagnostics.action.writing" : "diagnostics.action.download")}
          </button>
        )}
      </nav>
    </section>
  );

  if (props.embedded) return form;

  const heroStyle = { width: layout.heroWidth, padding: layout.heroInset, "--hero-title-size": `${layout.heroTitleSize}px` } as CSSProperties;
  return (
    <div className="screen screen--signin" data-compact={layout.compact ? "true" : "false"}>
      <header className="signin-header" data-drag-region="">
        <BrandMark size={28} />
        <strong>Tovrelin</strong>
        <span className="signin-tagline">{t("app.brand.tagline")}</span>
        <span className="signin-header-end" data-drag-region="" />
        <ThemeSwitch theme={props.theme} compact={false} onChange={props.onTheme} />
        <WindowControls port={props.port} />
      </header>
      <main className="signin-main">
        {!layout.compact && (
          <aside className="signin-hero" style={heroStyle} aria-label={t("auth.mandatory.heroAccessibility")}>
            {layout.listeningCard && (
              <div className="signin-listening" aria-label={t("auth.mandatory.listeningAccessibility")}>
                <strong>TOVRELIN</strong>
                <span>{t("account.hero.listening")}</span>
                <span className="signin-bars" aria-hidden="true">
                  {Array.from({ length: 8 }, (_, i) => (
                    <i key={i} style={{ animationDelay: `${(i * 0.07).toFixed(2)}s` }} />
                  ))}
                </span>
                <span>{t("account.hero.caption")}</span>
              </div>
            )}
            <p className="eyebrow">{t("account.hero.eyebrow")}</p>
            <h2 className="signin-hero-title">{t("auth.mandatory.heroTitle")}</h2>
            <p>{t("account.hero.subtitle")}</p>
            <ul className="signin-points">
              <li>
                <Icon name="check" /> {t("account.hero.noAudio")}
              </li>
              <li>
                <Icon name="check" /> {t("account.hero.insertAnywhere")}
              </li>
              <li>
                <Icon name="check" /> {t("onboarding.step.shortcut.title")}
              </li>
            </ul>
          </aside>
        )}
        {form}
        {layout.compact && layout.photoHeight !== null && (
          <aside className="signin-photo" style={{ height: layout.photoHeight }}>
            <strong>{t("auth.mandatory.compactTitle")}</strong>
            <span>{t("auth.mandatory.compactSubtitle")}</span>
          </aside>
        )}
      </main>
    </div>
  );
}
