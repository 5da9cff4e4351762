// The tone page: the default style, the automatic rewrite, the exceptions by
// kind of application and by application, and (advanced) the mode rules and
// the writing samples.
import { useLanguage } from "../i18n/LanguageProvider";
import { readModeRules } from "../dictation-context/modes";
import { describeWritingStyleSource } from "../dictation-context/styles";
import { DefaultStyleCard } from "./DefaultStyleCard";
import { ModeRules } from "./ModeRules";
import { ApplicationStyles, CategoryStyles } from "./StyleExceptions";
import { WritingSamples } from "./WritingSamples";
import { modeStyleFor, styleTargetApplication } from "./tone-model";
import type { ChangeLibrary, TonePageProps } from "./tone-props";
import "./tone.css";

export { TONE_CATEGORIES } from "./StyleExceptions";
export type { TonePageProps } from "./tone-props";

export function TonePage(props: TonePageProps) {
  const { t } = useLanguage();
  const { library, commit } = props;
  const rules = readModeRules(library.dictationModeRules);
  const app = styleTargetApplication(props.target);
  // The style a dictation into the focused program takes now.
  const effective = describeWritingStyleSource({
    executable: app?.executable ?? null,
    preferredStyle: library.settings.preferredStyle,
    categoryStyleProfiles: library.categoryStyleProfiles,
    applicationStyleProfiles: library.applicationStyleProfiles,
    modeStyle: app ? (modeStyleFor(rules, app.executable)?.writingStyle ?? null) : null,
  }).style;
  const change: ChangeLibrary = (f) => void commit(f).catch(() => undefined);

  return (
    <section className="tone-page" aria-label={t("nav.section.tone")}>
      <DefaultStyleCard library={library} policy={props.policy} effective={effective} change={change} onOpenTransforms={props.onOpenTransforms} />
      <CategoryStyles library={library} fallbackRule={modeStyleFor(rules, null)} change={change} />
      <ApplicationStyles library={library} target={props.target} rules={rules} app={app} effective={effective} change={change} />

      <p className="setting-hint tone-priority">{t("tone.priority.sentence")}</p>

      <details className="content-card tone-card tone-advanced">
        <summary>{t("tone.advanced.disclosure")}</summary>
        <ModeRules rules={rules} {...props} />
        <WritingSamples {...props} />
      </details>
    </section>
  );
}
