// The exceptions to the default style: by kind of application, then by
// application, each saying when a mode rule takes precedence.
import { useLanguage } from "../i18n/LanguageProvider";
import type { Translate } from "../i18n/translate";
import { WRITING_STYLES, type WritingStyle } from "../library/settings";
import type { DictationModeRule } from "../dictation-context/modes";
import { Icon } from "../ui/Icon";
import { type TargetApplication, canAddTargetProfile, modeStyleFor, profileForTarget, setApplicationStyle, setCategoryStyle } from "./tone-model";
import { type ChangeLibrary, type TonePageProps, styleKey } from "./tone-props";

export const TONE_CATEGORIES = ["messaging", "email", "document", "code", "notes", "browser"] as const;

const styleOptions = (t: Translate, empty: string) => (
  <>
    <option value="">{empty}</option>
    {WRITING_STYLES.map((w) => (
      <option key={w} value={w}>
        {t(styleKey(w))}
      </option>
    ))}
  </>
);

export function CategoryStyles({
  library,
  fallbackRule,
  change,
}: Pick<TonePageProps, "library"> & { fallbackRule: DictationModeRule | null; change: ChangeLibrary }) {
  const { t } = useLanguage();
  const style = library.settings.preferredStyle;
  return (
    <div className="content-card tone-card">
      <h2 className="card-title">{t("tone.category.heading")}</h2>
      <ul className="tone-rows">
        {TONE_CATEGORIES.map((category) => {
          const profile = library.categoryStyleProfiles.find((p) => p.category === category);
          return (
            <li key={category} className="tone-row">
              <span>{t(`settings.autoTone.${category}`)}</span>
              <select
                aria-label={t("settings.autoTone.categoryAria", { category: t(`settings.autoTone.${category}`) })}
                value={profile?.style ?? ""}
                onChange={(e) => change((l) => setCategoryStyle(l, category, e.target.value as WritingStyle | ""))}
              >
                {styleOptions(t, t("tone.category.asEverywhere", { style: t(styleKey(style)) }))}
              </select>
              {profile && fallbackRule && <p className="setting-hint tone-rule-wins">{t("tone.category.ruleWins", { name: fallbackRule.name })}</p>}
            </li>
          );
        })}
      </ul>
      <p className="setting-hint">{t("tone.category.defaultNote", { style: t(styleKey(style)) })}</p>
    </div>
  );
}

export function ApplicationStyles({
  library,
  target,
  rules,
  app,
  effective,
  change,
}: Pick<TonePageProps, "library"> & {
  target: TargetApplication | null;
  rules: DictationModeRule[];
  app: { name: string; executable: string } | null;
  effective: WritingStyle;
  change: ChangeLibrary;
}) {
  const { t } = useLanguage();
  const style = library.settings.preferredStyle;
  return (
    <div className="content-card tone-card">
      <h2 className="card-title">{t("tone.apps.heading")}</h2>
      {library.applicationStyleProfiles.length === 0 && !app && (
        <div className="empty-state">
          <p className="empty-title">{t("tone.apps.emptyTitle")}</p>
          <p className="empty-detail">{t("tone.apps.emptyDetail")}</p>
        </div>
      )}
      <ul className="tone-rows">
        {library.applicationStyleProfiles.map((p) => {
          const rule = modeStyleFor(rules, p.bundleIdentifier);
          return (
            <li key={p.bundleIdentifier} className="tone-row">
              <span>{p.applicationName}</span>
              <select
                aria-label={t("settings.autoTone.categoryAria", { category: p.applicationName })}
                value={p.style}
                onChange={(e) => change((l) => setApplicationStyle(l, p, e.target.value as WritingStyle | ""))}
              >
                {styleOptions(t, t("tone.category.asEverywhere", { style: t(styleKey(style)) }))}
              </select>
              <button type="button" className="secondary" onClick={() => change((l) => setApplicationStyle(l, p, ""))}>
                {t("action.button.remove")}
              </button>
              {rule && <p className="setting-hint tone-rule-wins">{t("tone.category.ruleWins", { name: rule.name })}</p>}
            </li>
          );
        })}
      </ul>
      {app && canAddTargetProfile(library, target) && (
        <button
          type="button"
          className="secondary"
          onClick={() => {
            const profile = profileForTarget(app, effective);
            change((l) => setApplicationStyle(l, profile, profile.style));
          }}
        >
          <Icon name="plus" /> {t("tone.apps.addTarget", { name: app.name })}
        </button>
      )}
    </div>
  );
}
