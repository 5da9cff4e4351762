// The default writing style, its example, the automatic rewrite's switch and
// the way to the transforms.
import { useLanguage } from "../i18n/LanguageProvider";
import { WRITING_STYLES, type WritingStyle } from "../library/settings";
import { autoRewriteState } from "./tone-model";
import { type ChangeLibrary, type TonePageProps, styleKey } from "./tone-props";

const exampleKey = (style: string) => `mac.tone.example.${styleKey(style).slice("styles.name.".length)}`;

export function DefaultStyleCard({
  library,
  policy,
  effective,
  change,
  onOpenTransforms,
}: Pick<TonePageProps, "library" | "policy" | "onOpenTransforms"> & { effective: WritingStyle; change: ChangeLibrary }) {
  const { t } = useLanguage();
  const s = library.settings;
  const style = s.preferredStyle;
  const auto = autoRewriteState(s.cloudTranscriptionConsent, policy);
  return (
    <div className="content-card tone-card">
      <h2 className="card-title">{t("tone.step.defaultTitle")}</h2>
      <div className="tone-styles" role="radiogroup" aria-label={t("tone.step.defaultTitle")}>
        {WRITING_STYLES.map((w) => (
          <button
            key={w}
            type="button"
            role="radio"
            aria-checked={w === style}
            className="tone-style-card"
            aria-label={t("styles.card.aria", { name: t(styleKey(w)) })}
            onClick={() => change((l) => ({ ...l, settings: { ...l.settings, preferredStyle: w } }))}
          >
            <strong>{t(styleKey(w))}</strong>
            <span className="setting-hint">{t(styleKey(w).replace("styles.name.", "styles.description."))}</span>
          </button>
        ))}
      </div>
      <p className="tone-example">
        <span className="setting-hint">{t("mac.tone.example.raw")}</span>
        <span aria-hidden="true"> → </span>
        <span>{t(exampleKey(style))}</span>
      </p>
      <label className="tone-switch">
        <input
          type="checkbox"
          role="switch"
          checked={s.autoToneEnabled && auto.enabled}
          disabled={!auto.enabled}
          onChange={(e) => change((l) => ({ ...l, settings: { ...l.settings, autoToneEnabled: e.target.checked } }))}
        />
        <span>{t("tone.autoRewrite.switchLabel")}</span>
      </label>
      <p className="setting-hint">
        {t(auto.enabled ? "tone.autoRewrite.detail" : auto.reason === "cloudOff" ? "tone.autoRewrite.cloudOffHint" : "tone.autoRewrite.policyHint")}
      </p>
      <button type="button" className="link-button" aria-label={t("styles.transforms.linkAria")} onClick={onOpenTransforms}>
        {t("styles.transforms.linkTitle")} ({t(styleKey(effective))})
      </button>
    </div>
  );
}
