import { useLanguage } from "../i18n/LanguageProvider";
import { INTERFACE_LANGUAGES, type InterfaceLanguage, type Settings, type Theme } from "../library/settings";
import { ThemeSwitch } from "../theme/ThemeSwitch";
import { BrandMark } from "../ui/BrandMark";
import { Icon } from "../ui/Icon";
import type { Page } from "../ui/navigation";
import type { Feature } from "./features";

export interface SidebarProps {
  page: Page;
  // Their order is the sidebar's; the numbered list takes the "main" ones.
  features: readonly Feature[];
  expanded: boolean;
  canToggle: boolean;
  settings: Settings;
  onNavigate(page: Page): void;
  onToggle(): void;
  onOpenPalette(): void;
  onTheme(theme: Theme): void;
  onInterfaceLanguage(language: InterfaceLanguage): void;
}

export function Sidebar(props: SidebarProps) {
  const { t } = useLanguage();
  const { page, expanded, canToggle } = props;
  const parent = props.features.find((feature) => feature.page === page)?.nav.parent ?? page;
  const main = props.features.filter((feature) => feature.nav.place === "main");
  const tools = props.features.filter((feature) => feature.nav.place === "tools");
  const toggleLabel = t(expanded ? "nav.sidebar.collapse" : "nav.sidebar.expand");
  const tooSmall = t("nav.sidebar.tooSmall");

  const navButton = ({ page: target, nav }: Feature, hint: string, ariaHint: string) => (
    <li key={target}>
      <button
        type="button"
        className="nav-item"
        aria-current={target === page ? "page" : undefined}
        data-highlighted={target === parent && target !== page ? "true" : undefined}
        title={t(nav.titleKey)}
        aria-keyshortcuts={ariaHint}
        onClick={() => props.onNavigate(target)}
      >
        <Icon name={nav.icon} className="nav-icon" />
        {expanded && <span className="nav-label">{t(nav.titleKey)}</span>}
        {expanded && <kbd className="nav-hint">{hint}</kbd>}
      </button>
    </li>
  );

  return (
    <nav className="sidebar" aria-label={t("app.nav.sidebar")}>
      <div className="sidebar-brand" data-drag-region="">
        <BrandMark />
        {expanded && (
          <div className="brand-text">
            <span className="brand-name">Tovrelin</span>
            <span className="brand-tagline">{t("app.brand.tagline")}</span>
          </div>
        )}
        <button
          type="button"
          className="sidebar-toggle"
          aria-label={toggleLabel}
          title={canToggle ? toggleLabel : tooSmall}
          aria-disabled={canToggle ? undefined : "true"}
          aria-describedby={canToggle ? undefined : "sidebar-too-small"}
          aria-keyshortcuts="Control+Shift+S"
          onClick={() => canToggle && props.onToggle()}
        >
          <Icon name={expanded ? "sidebarExpanded" : "sidebarRail"} />
        </button>
        {!canToggle && (
          <span id="sidebar-too-small" hidden>
            {tooSmall}
          </span>
        )}
      </div>

      <button type="button" className="palette-button" title={t("palette.action.openAria")} aria-keyshortcuts="Control+K" onClick={props.onOpenPalette}>
        <Icon name="search" className="nav-icon" />
        {expanded && <span className="nav-label">{t("palette.action.open")}</span>}
        {expanded && <kbd className="nav-hint">Ctrl K</kbd>}
      </button>

      <ul className="nav-list" aria-label={t("app.nav.main")}>
        {main.map((feature, index) => navButton(feature, `Ctrl ${index + 1}`, `Control+${index + 1}`))}
      </ul>

      <div className="sidebar-spacer" />

      {expanded && (
        <label className="language-select">
          <span className="language-select-label">{t("settings.interfaceLanguage.label")}</span>
          <span className="language-select-control">
            <Icon name="globe" />
            <select value={props.settings.interfaceLanguage} onChange={(e) => props.onInterfaceLanguage(e.target.value as InterfaceLanguage)}>
              {INTERFACE_LANGUAGES.map((l) => (
                <option key={l} value={l}>
                  {t(`settings.interfaceLanguage.${l}`)}
                </option>
              ))}
            </select>
            <Icon name="chevron" className="select-chevron" />
          </span>
        </label>
      )}

      {expanded && <h2 className="nav-group-heading">{t("nav.group.tools")}</h2>}
      <ul className="nav-list nav-list--utility">{tools.map((feature) => navButton(feature, "Ctrl ,", "Control+,"))}</ul>

      <ThemeSwitch theme={props.settings.theme} compact={!expanded} onChange={props.onTheme} />
    </nav>
  );
}
