import { useLanguage } from "../i18n/LanguageProvider";
import { Icon, type IconName } from "../ui/Icon";
import type { Theme } from "../library/settings";
import { THEME_ORDER, nextTheme } from "./theme";

const OPTIONS: Record<Theme, { icon: IconName; titleKey: string }> = {
  auto: { icon: "contrast", titleKey: "settings.theme.autoTitle" },
  light: { icon: "sun", titleKey: "settings.theme.lightTitle" },
  dark: { icon: "moon", titleKey: "settings.theme.darkTitle" },
};

// Expanded: the three options side by side. Rail: only the active one, and a
// click moves on to the next.
export function ThemeSwitch({ theme, compact, onChange }: { theme: Theme; compact: boolean; onChange(theme: Theme): void }) {
  const { t } = useLanguage();
  const shown = compact ? [theme] : THEME_ORDER;
  return (
    <div className="theme-switch" role="group" aria-label={t("app.theme.group")}>
      <div role="radiogroup" aria-label={t("settings.theme.label")} className="theme-switch-options">
        {shown.map((option) => (
          <button
            key={option}
            type="button"
            role="radio"
            aria-checked={option === theme}
            className="theme-option"
            data-theme-option={option}
            title={t(OPTIONS[option].titleKey)}
            aria-label={t(OPTIONS[option].titleKey)}
            onClick={() => onChange(compact ? nextTheme(theme) : option)}
          >
            <Icon name={OPTIONS[option].icon} />
          </button>
        ))}
      </div>
    </div>
  );
}
