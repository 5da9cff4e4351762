// The mode rules: each names a program or a site and the style, insertion
// and instruction a dictation there takes, in the order they are tried.
import { useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { WRITING_STYLES, type WritingStyle } from "../library/settings";
import { type DictationModeRule, moveModeRule, validateModeRule } from "../dictation-context/modes";
import { Icon } from "../ui/Icon";
import { type ModeRuleDraft, modeRuleFromDraft } from "./tone-model";
import { type TonePageProps, styleKey } from "./tone-props";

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

export function ModeRules({ rules, commit, notice, uuid }: TonePageProps & { rules: DictationModeRule[] }) {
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
