// The screens the root shows around the application shell.
import { useLanguage } from "../i18n/LanguageProvider";
import { SheetDialog } from "./blocks";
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

// The command palette's place: it opens and closes like the real one.
export function PalettePlaceholder({ open, onClose }: { open: boolean; onClose(): void }) {
  const { t } = useLanguage();
  return (
    <SheetDialog
      open={open}
      title={t("palette.action.open")}
      onClose={onClose}
      footer={
        <button type="button" className="secondary" onClick={onClose}>
          {t("action.button.close")}
        </button>
      }
    >
      <p className="setting-hint">{t("app.placeholder.page")}</p>
    </SheetDialog>
  );
}
