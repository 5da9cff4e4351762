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
