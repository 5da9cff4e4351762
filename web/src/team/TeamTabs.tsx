// The row of tabs over the workspace's panels: arrows, Home and End move the
// choice and the focus along.
import { useLanguage } from "../i18n/LanguageProvider";
import { type TeamCategory, tabKeyTarget } from "./screen-model";

export function TeamTabs({ categories, shown, choose }: { categories: readonly TeamCategory[]; shown: TeamCategory; choose(category: TeamCategory): void }) {
  const { t } = useLanguage();
  return (
    <div role="tablist" aria-label={t("team.picker.zone")} className="team-tabs">
      {categories.map((c, index) => (
        <button
          key={c}
          type="button"
          role="tab"
          aria-selected={c === shown}
          tabIndex={c === shown ? 0 : -1}
          onClick={() => choose(c)}
          onKeyDown={(e) => {
            const target = tabKeyTarget(e.key, index, categories.length);
            if (target === null) return;
            e.preventDefault();
            choose(categories[target]!);
            const tabs = e.currentTarget.parentElement?.querySelectorAll<HTMLButtonElement>("[role=tab]");
            tabs?.[target]?.focus();
          }}
        >
          {t(`team.category.${c}`)}
        </button>
      ))}
    </div>
  );
}
