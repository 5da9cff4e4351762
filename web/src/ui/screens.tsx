// The screens the root shows around the application shell.
import { useLanguage } from "../i18n/LanguageProvider";
import { BrandMark } from "./BrandMark";
import { Icon, type IconName } from "./Icon";
import type { WindowControlsPort } from "../shell/ports";
import { TitlebarStrip } from "./WindowControls";

export function LoadingScreen({ port }: { port: WindowControlsPort }) {
  const { t } = useLanguage();
  return (
    <div className="screen screen--loading" role="status" aria-label={t("app.loading.label")}>
      <TitlebarStrip port={port} />
      <div className="loading-body">
        <BrandMark size={48} />
        <p className="loading-text">{t("app.loading.session")}</p>
      </div>
    </div>
  );
}

export function OnboardingPlaceholder({ port, onFinish }: { port: WindowControlsPort; onFinish(): void }) {
  const { t } = useLanguage();
  return (
    <div className="screen screen--onboarding">
      <TitlebarStrip port={port} />
      <main className="signin-body">
        <section className="signin-card" aria-labelledby="onboarding-title">
          <BrandMark size={44} />
          <h1 id="onboarding-title" className="signin-title">
            {t("onboarding.panel.title")}
          </h1>
          <p className="signin-text">{t("app.placeholder.onboarding")}</p>
          <button type="button" className="primary" onClick={onFinish}>
            {t("onboarding.action.finish")}
          </button>
        </section>
      </main>
    </div>
  );
}

// A page whose screen comes in a later version.
export function PagePlaceholder({ icon, title }: { icon: IconName; title: string }) {
  const { t } = useLanguage();
  return (
    <section className="page-placeholder content-card" aria-label={title}>
      <span className="page-placeholder-icon">
        <Icon name={icon} />
      </span>
      <p className="page-placeholder-title">{title}</p>
      <p className="page-placeholder-text">{t("app.placeholder.page")}</p>
    </section>
  );
}
