// The tone page: the default style, the automatic rewrite, the exceptions by
// kind of application and by application, and (advanced) the mode rules and
// the writing samples.
import { useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import type { Library } from "../library/library";
import { WRITING_STYLES, WRITING_STYLE_KEYS, type WritingStyle } from "../library/settings";
import { type DictationModeRule, moveModeRule, readModeRules, validateModeRule } from "../dictation-context/modes";
import { describeWritingStyleSource } from "../dictation-context/styles";
import { Icon } from "../ui/Icon";
import {
  type ModeRuleDraft,
  SAMPLE_LIMITS,
  type TargetApplication,
  autoRewriteState,
  canAddTargetProfile,
  modeRuleFromDraft,
  modeStyleFor,
  profileForTarget,
  setApplicationStyle,
  setCategoryStyle,
  styleTargetApplication,
  validateWritingSample,
} from "./tone-model";
import "./tone.css";

export const TONE_CATEGORIES = ["messaging", "email", "document", "code", "notes", "browser"] as const;

export interface TonePageProps {
  library: Library;
  policy: { disableAutoTone: boolean; disableCloudTranscription: boolean };
  target: TargetApplication | null;
  commit(change: (library: Library) => Library): Promise<void>;
  notice(text: string): void;
  uuid(): string;
  onOpenTransforms(): void;
}

const styleKey = (style: string) => WRITING_STYLE_KEYS[Math.max(0, WRITING_STYLES.indexOf(style as WritingStyle))]!;
const exampleKey = (style: string) => `mac.tone.example.${styleKey(style).slice("styles.name.".length)}`;

export function TonePage(props: TonePageProps) {
  const { t } = useLanguage();
  const { library, commit } = props;
  const s = library.settings;
  const style = s.preferredStyle;
  const rules = readModeRules(library.dictationModeRules);
  const fallbackRule = modeStyleFor(rules, null);
  const auto = autoRewriteState(s.cloudTranscriptionConsent, props.policy);
  const app = styleTargetApplication(props.target);
  const effective = describeWritingStyleSource({
    executable: app?.executable ?? null,
    preferredStyle: style,
    categoryStyleProfiles: library.categoryStyleProfiles,
    applicationStyleProfiles: library.applicationStyleProfiles,
    modeStyle: app ? (modeStyleFor(rules, app.executable)?.writingStyle ?? null) : null,
  }).style;
  const change = (f: (l: Library) => Library) => void commit(f).catch(() => undefined);
  const styleOptions = (empty: string) => (
    <>
      <option value="">{empty}</option>
      {WRITING_STYLES.map((w) => (
        <option key={w} value={w}>
          {t(styleKey(w))}
        </option>
      ))}
    </>
  );

  return (
    <section className="tone-page" aria-label={t("nav.section.tone")}>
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
        <button type="button" className="link-button" aria-label={t("styles.transforms.linkAria")} onClick={props.onOpenTransforms}>
          {t("styles.transforms.linkTitle")} ({t(styleKey(effective))})
        </button>
      </div>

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
                  {styleOptions(t("tone.category.asEverywhere", { style: t(styleKey(style)) }))}
                </select>
                {profile && fallbackRule && <p className="setting-hint tone-rule-wins">{t("tone.category.ruleWins", { name: fallbackRule.name })}</p>}
              </li>
            );
          })}
        </ul>
        <p className="setting-hint">{t("tone.category.defaultNote", { style: t(styleKey(style)) })}</p>
      </div>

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
                  {styleOptions(t("tone.category.asEverywhere", { style: t(styleKey(style)) }))}
                </select>
                <button type="button" className="secondary" onClick={() => change((l) => setApplicationStyle(l, p, ""))}>
                  {t("action.button.remove")}
                </button>
                {rule && <p className="setting-hint tone-rule-wins">{t("tone.category.ruleWins", { name: rule.name })}</p>}
              </li>
            );
          })}
        </ul>
        {app && canAddTargetProfile(library, props.target) && (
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

      <p className="setting-hint tone-priority">{t("tone.priority.sentence")}</p>

      <details className="content-card tone-card tone-advanced">
        <summary>{t("tone.advanced.disclosure")}</summary>
        <ModeRules rules={rules} {...props} />
        <WritingSamples {...props} />
      </details>
    </section>
  );
}

const EMPTY_DRAFT: ModeRuleDraft = { name: "", kind: "executable", executable: "", host: "", writingStyle: "", insertion: "inherit", instruction: "" };

function draftOf(rule: DictationModeRule): ModeRuleDraft {
  const draft: ModeRuleDraft = {
    name: rule.name,
    kind: rule.trigger.kind,
    executable: rule.trigger.kind === "executable" ? rule.trigger.value : "",
    host: rule.trigger.kind === "browserURLHost" ? rule.trigger.value : "",
    writingStyle: rule.writingStyle ?? "",
    insertion: rule.automaticInsertion === undefined ? "inherit" : rule.automaticInsertion ? "on" : "off",
    instruction: rule.customInstruction ?? "",
  };
  if (rule.fieldKind !== undefined) draft.fieldKind = rule.fieldKind;
  return draft;
}

function ModeRules({ rules, commit, notice, uuid }: TonePageProps & { rules: DictationModeRule[] }) {
  const { t } = useLanguage();
  const [adding, setAdding] = useState(false);
  const save = (list: DictationModeRule[]) => commit((l) => ({ ...l, dictationModeRules: list as unknown as Record<string, unknown>[] }));
  const summary = (rule: DictationModeRule) =>
    rule.trigger.kind === "fallback" ? t("modes.trigger.fallback") : rule.trigger.value.trim() === "" ? t("modes.trigger.unnamed") : rule.trigger.value;
  return (
    <section className="tone-rules" aria-label={t("tone.rules.title")}>
      <h3 className="card-title">{t("tone.rules.title")}</h3>
      <p className="setting-hint">{t("tone.rules.subtitle")}</p>
      {rules.length === 0 && !adding && (
        <div className="empty-state">
          <p className="empty-title">{t("modes.empty.title")}</p>
          <p className="empty-detail">{t("modes.empty.hint")}</p>
        </div>
      )}
      <ol className="tone-rows">
        {rules.map((rule, index) => {
          const name = rule.name.trim() === "" ? t("modes.rule.unnamed") : rule.name;
          return (
            <li key={rule.id} className="tone-row tone-mode">
              <span>
                <strong>{name}</strong> · {summary(rule)}
              </span>
              <button
                type="button"
                className="icon-button"
                aria-label={t("modes.rule.moveUp", { name })}
                disabled={index === 0}
                onClick={() => void save(moveModeRule(rules, rule.id, "up")).catch(() => undefined)}
              >
                <Icon name="arrowUp" />
              </button>
              <button
                type="button"
                className="icon-button"
                aria-label={t("modes.rule.moveDown", { name })}
                disabled={index === rules.length - 1}
                onClick={() => void save(moveModeRule(rules, rule.id, "down")).catch(() => undefined)}
              >
                <Icon name="arrowDown" />
              </button>
              <button
                type="button"
                className="icon-button"
                aria-label={t("modes.rule.delete", { name })}
                onClick={() =>
                  void save(rules.filter((r) => r.id !== rule.id)).then(
                    () => notice(t("modes.toast.deleted")),
                    () => undefined,
                  )
                }
              >
                <Icon name="trash" />
              </button>
              <details className="tone-mode-edit">
                <summary>{t("modes.rule.edit", { name })}</summary>
                <ModeRuleForm
                  initial={draftOf(rule)}
                  id={rule.id}
                  rules={rules}
                  submitLabel={t("action.button.save")}
                  onSubmit={(edited) =>
                    save(rules.map((r) => (r.id === rule.id ? edited : r))).then(() => notice(t("modes.toast.saved", { name: edited.name })))
                  }
                />
              </details>
            </li>
          );
        })}
      </ol>
      {adding ? (
        <ModeRuleForm
          initial={EMPTY_DRAFT}
          id={null}
          rules={rules}
          submitLabel={t("modes.form.addSubmit")}
          onSubmit={(created) => save([...rules, { ...created, id: uuid() }]).then(() => notice(t("modes.toast.created", { name: created.name })))}
        />
      ) : (
        <button type="button" className="secondary" onClick={() => setAdding(true)}>
          <Icon name="plus" /> {t("modes.form.addTitle")}
        </button>
      )}
    </section>
  );
}

function ModeRuleForm({
  initial,
  id,
  rules,
  submitLabel,
  onSubmit,
}: {
  initial: ModeRuleDraft;
  id: string | null;
  rules: DictationModeRule[];
  submitLabel: string;
  onSubmit(rule: DictationModeRule): Promise<void>;
}) {
  const { t } = useLanguage();
  const [draft, setDraft] = useState(initial);
  const rule = modeRuleFromDraft(draft, id ?? "\u0000new");
  const problem = validateModeRule(rule, rules);
  const set = (patch: Partial<ModeRuleDraft>) => setDraft({ ...draft, ...patch });
  return (
    <form
      className="tone-form"
      onSubmit={(e) => {
        e.preventDefault();
        if (problem) return;
        void onSubmit(rule).then(
          () => {
            if (id === null) setDraft(EMPTY_DRAFT);
          },
          () => undefined,
        );
      }}
    >
      <label>
        {t("modes.field.name")}
        <input type="text" value={draft.name} onChange={(e) => set({ name: e.target.value })} />
      </label>
      <label>
        {t("modes.field.trigger")}
        <select value={draft.kind} onChange={(e) => set({ kind: e.target.value as ModeRuleDraft["kind"] })}>
          {(["executable", "browserURLHost", "fallback"] as const).map((kind) => (
            <option key={kind} value={kind}>
              {t(`modes.kind.${kind}`)}
            </option>
          ))}
        </select>
      </label>
      {draft.kind === "executable" && (
        <label>
          {t("modes.field.executable")}
          <input
            type="text"
            placeholder={t("modes.field.executablePlaceholder")}
            value={draft.executable}
            onChange={(e) => set({ executable: e.target.value })}
          />
        </label>
      )}
      {draft.kind === "browserURLHost" && (
        <label>
          {t("modes.field.host")}
          <input type="text" placeholder={t("modes.field.hostPlaceholder")} value={draft.host} onChange={(e) => set({ host: e.target.value })} />
        </label>
      )}
      <label>
        {t("modes.field.style")}
        <select value={draft.writingStyle} onChange={(e) => set({ writingStyle: e.target.value as WritingStyle | "" })}>
          <option value="">{t("modes.choice.inherit")}</option>
          {WRITING_STYLES.map((w) => (
            <option key={w} value={w}>
              {t(styleKey(w))}
            </option>
          ))}
        </select>
      </label>
      <label>
        {t("modes.field.insertion")}
        <select value={draft.insertion} onChange={(e) => set({ insertion: e.target.value as ModeRuleDraft["insertion"] })}>
          <option value="inherit">{t("modes.choice.inherit")}</option>
          <option value="on">{t("modes.insertion.on")}</option>
          <option value="off">{t("modes.insertion.off")}</option>
        </select>
      </label>
      <label>
        {t("modes.field.instruction")}
        <textarea rows={3} value={draft.instruction} onChange={(e) => set({ instruction: e.target.value })} />
      </label>
      {problem && (
        <p className="form-error" role="alert">
          {t(problem.key, problem.params)}
        </p>
      )}
      <button type="submit" className="primary" disabled={problem !== null}>
        {submitLabel}
      </button>
    </form>
  );
}

function WritingSamples({ library, commit, uuid }: TonePageProps) {
  const { t } = useLanguage();
  const [title, setTitle] = useState("");
  const [text, setText] = useState("");
  const [error, setError] = useState("");
  const [asking, setAsking] = useState<string | null>(null);
  const samples = library.writingSamples;
  const words = (value: string) => (value.trim() === "" ? 0 : value.trim().split(/\s+/).length);
  const limits: Record<string, number> = {
    limit: SAMPLE_LIMITS.count,
    titleTooLong: SAMPLE_LIMITS.title,
    tooLong: SAMPLE_LIMITS.text,
    totalTooLong: SAMPLE_LIMITS.total,
  };
  const add = () => {
    const checked = validateWritingSample(title, text, samples);
    if (typeof checked === "string") return setError(t(`styles.samples.error.${checked}`, { limit: limits[checked] ?? 0 }));
    void commit((l) => ({ ...l, writingSamples: [...l.writingSamples, { id: uuid(), ...checked }] })).then(
      () => {
        setTitle("");
        setText("");
        setError("");
      },
      () => undefined,
    );
  };
  return (
    <section className="tone-samples" aria-label={t("styles.samples.title")}>
      <h3 className="card-title">{t("styles.samples.title")}</h3>
      <p className="setting-hint">{t("styles.samples.subtitle")}</p>
      <ul className="tone-rows">
        {samples.map((sample) => (
          <li key={sample.id} className="tone-row">
            <span>
              <strong>{sample.title}</strong> · {t("styles.samples.wordCount", { count: words(sample.text) })}
            </span>
            <button
              type="button"
              className="icon-button"
              aria-label={t("styles.samples.deleteAria", { title: sample.title })}
              onClick={() => setAsking(sample.id)}
            >
              <Icon name="trash" />
            </button>
            {asking === sample.id && (
              <div className="tone-confirm" role="alertdialog" aria-label={t("styles.samples.deleteTitle")}>
                <p className="setting-hint">{t("styles.samples.deleteMessage", { title: sample.title })}</p>
                <button
                  type="button"
                  className="secondary danger"
                  onClick={() => {
                    setAsking(null);
                    void commit((l) => ({ ...l, writingSamples: l.writingSamples.filter((w) => w.id !== sample.id) })).catch(() => undefined);
                  }}
                >
                  {t("action.button.confirm")}
                </button>
              </div>
            )}
          </li>
        ))}
      </ul>
      <div className="tone-form">
        <label>
          {t("styles.samples.nameLabel")}
          <input type="text" value={title} onChange={(e) => setTitle(e.target.value)} />
        </label>
        <label>
          {t("styles.samples.textLabel")}
          <textarea aria-label={t("styles.samples.textAria")} rows={5} value={text} onChange={(e) => setText(e.target.value)} />
        </label>
        <p className="setting-hint">{t("styles.samples.wordCount", { count: words(text) })}</p>
        {error !== "" && (
          <p className="form-error" role="alert">
            {error}
          </p>
        )}
        <button type="button" className="secondary" onClick={add}>
          {t("styles.samples.add")}
        </button>
      </div>
    </section>
  );
}
