// The transforms page: the source text, the choices, the result with its
// word-by-word comparison, and the user's own transforms.
import { useRef, useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import type { Library } from "../library/library";
import { shortcutVerdictMessageKey } from "../shortcuts/vocabulary";
import { Icon } from "../ui/Icon";
import {
  BUILT_IN_TRANSFORMS,
  CUSTOM_INSTRUCTION_LIMIT,
  CUSTOM_NAME_LIMIT,
  type TransformPreview,
  type TransformRequest,
  checkCustomShortcut,
  validateCustomTransform,
  wordDiff,
} from "./transforms";
import "./transforms.css";

type CustomTransform = Library["customTransforms"][number];

export interface TransformsPageProps {
  text: string;
  onText(text: string): void;
  signedIn: boolean;
  running: string | null;
  preview: TransformPreview | null;
  message: string;
  styleName: string;
  settings: Readonly<Record<string, unknown>>;
  customTransforms: CustomTransform[];
  onRun(request: TransformRequest): void;
  onUndo(): void;
  onCopy(): void;
  // Rejects when the clipboard cannot be read.
  readClipboard(): Promise<string>;
  onDictate(): void;
  onOpenStyles(): void;
  notice(text: string): void;
  saveCustom(transforms: CustomTransform[]): Promise<void>;
  uuid(): string;
}

export function TransformsPage(props: TransformsPageProps) {
  const { t } = useLanguage();
  const field = useRef<HTMLTextAreaElement>(null);
  const blank = props.text.trim() === "";
  const reason = !props.signedIn
    ? t("transforms.notice.signInRequired")
    : blank
      ? t("transforms.state.needSource")
      : props.running
        ? t("transforms.state.running")
        : "";

  const paste = () => {
    const el = field.current;
    const start = el?.selectionStart ?? props.text.length;
    const end = el?.selectionEnd ?? props.text.length;
    props.readClipboard().then(
      (clip) => props.onText(props.text.slice(0, start) + clip + props.text.slice(end)),
      () => props.notice(t("transforms.source.pasteFailed")),
    );
  };

  return (
    <section className="transforms-page" aria-label={t("nav.section.transforms")}>
      <div className="content-card transforms-card">
        <h2 className="card-title">{t("transforms.source.title")}</h2>
        <p className="setting-hint">{t(blank ? "transforms.source.subtitleEmpty" : "transforms.source.subtitleReady")}</p>
        <textarea
          ref={field}
          className="transforms-source"
          aria-label={t("transforms.source.fieldAria")}
          value={props.text}
          onChange={(e) => props.onText(e.target.value)}
        />
        <div className="settings-actions">
          <button type="button" className="secondary" aria-label={t("transforms.source.action.pasteAria")} onClick={paste}>
            {t("transforms.source.action.paste")}
          </button>
          <button type="button" className="secondary" aria-label={t("transforms.source.action.dictateAria")} onClick={props.onDictate}>
            <Icon name="mic" />
          </button>
          <button type="button" className="secondary" disabled={props.text === ""} onClick={() => props.onText("")}>
            {t("action.button.clear")}
          </button>
        </div>
      </div>

      <div className="content-card transforms-card">
        <h2 className="card-title">{t("transforms.choices.title")}</h2>
        <p className="setting-hint">{t("transforms.choices.subtitle")}</p>
        <ul className="transforms-choices">
          {BUILT_IN_TRANSFORMS.map((action) => (
            <li key={action} className="transforms-choice">
              <div>
                <strong>{t(`transforms.command.${action}`)}</strong>
                <p className="setting-hint">{t(`transforms.builtIn.${action}.detail`)}</p>
                <p className="setting-hint">{t(`transforms.builtIn.${action}.example`)}</p>
              </div>
              <button
                type="button"
                className="secondary"
                disabled={reason !== ""}
                aria-busy={props.running === action}
                onClick={() => props.onRun({ id: action, action, label: t(`transforms.command.${action}`) })}
              >
                {props.running === action && <Icon name="spinner" />} {t(`transforms.command.${action}`)}
              </button>
            </li>
          ))}
        </ul>
        {reason !== "" && <p className="setting-hint transforms-reason">{reason}</p>}
        {props.message !== "" && (
          <p className="transforms-message" role="status">
            {props.message}
          </p>
        )}
        <p className="transforms-style">
          {t("transforms.style.active", { name: props.styleName })}{" "}
          <button type="button" className="link-button" aria-label={t("transforms.style.openAria")} onClick={props.onOpenStyles}>
            {t("transforms.style.change")}
          </button>
        </p>
      </div>

      {props.preview && <ResultCard preview={props.preview} onUndo={props.onUndo} onCopy={props.onCopy} />}

      <CustomTransforms {...props} />

      <div className="content-card transforms-card transforms-tips">
        <h2 className="card-title">{t("transforms.tip.title")}</h2>
        <ul>
          <li>{t("transforms.tip.inApp")}</li>
          <li>{t("transforms.tip.selectionCheck")}</li>
          <li>
            {t("transforms.tip.custom")} {t("transforms.tip.customExample")}
          </li>
        </ul>
      </div>
    </section>
  );
}

function ResultCard({ preview, onUndo, onCopy }: { preview: TransformPreview; onUndo(): void; onCopy(): void }) {
  const { t, plural } = useLanguage();
  const diff = wordDiff(preview.original, preview.result);
  const changed = diff.added > 0 || diff.removed > 0;
  return (
    <div className="content-card transforms-card" aria-label={t("transforms.result.title")} role="region">
      <h2 className="card-title">{t("transforms.result.title")}</h2>
      <p className="setting-hint">{t("transforms.result.subtitle")}</p>
      {changed ? (
        <>
          <p className="transforms-diff" aria-label={t("transforms.diff.containerAria")}>
            {diff.segments.map((s) =>
              s.kind === "inserted" ? (
                <ins key={s.position}>{s.text} </ins>
              ) : s.kind === "removed" ? (
                <del key={s.position}>{s.text} </del>
              ) : (
                <span key={s.position}>{s.text} </span>
              ),
            )}
          </p>
          <p className="setting-hint">
            {t(plural("transforms.diff.added", diff.added), { count: diff.added })} ·{" "}
            {t(plural("transforms.diff.removed", diff.removed), { count: diff.removed })} · {t("transforms.diff.legend")}
          </p>
        </>
      ) : (
        <p className="setting-hint">{t("transforms.diff.noChange")}</p>
      )}
      <div className="settings-actions">
        <button type="button" className="secondary" onClick={onCopy}>
          <Icon name="copy" /> {t("transforms.result.copy")}
        </button>
        <button type="button" className="secondary" aria-label={t("transforms.result.undoAria")} onClick={onUndo}>
          {t("transforms.result.undo")}
        </button>
      </div>
    </div>
  );
}

interface Draft {
  id: string | null;
  name: string;
  instruction: string;
  shortcut: string;
}

function CustomTransforms(props: TransformsPageProps) {
  const { t, language } = useLanguage();
  const [draft, setDraft] = useState<Draft | null>(null);
  const [error, setError] = useState("");
  const [saving, setSaving] = useState(false);
  const [asking, setAsking] = useState<string | null>(null);

  const save = async () => {
    if (!draft || saving) return;
    const checked = validateCustomTransform(draft.name, draft.instruction);
    if (checked === "required") return setError(t("transforms.custom.error.required"));
    if (checked === "tooLong")
      return setError(t("transforms.custom.error.tooLong", { nameLimit: CUSTOM_NAME_LIMIT, instructionLimit: CUSTOM_INSTRUCTION_LIMIT }));
    const shortcut = draft.shortcut.trim();
    if (shortcut !== "") {
      const verdict = checkCustomShortcut(shortcut, props.settings, props.customTransforms, draft.id, language);
      if (!verdict.accepted) return setError(t(shortcutVerdictMessageKey(verdict.code), verdict.params));
    }
    const entry: CustomTransform = { id: draft.id ?? props.uuid(), name: checked.name, instruction: checked.instruction };
    if (shortcut !== "") entry.shortcut = shortcut;
    const next = draft.id ? props.customTransforms.map((c) => (c.id === draft.id ? entry : c)) : [...props.customTransforms, entry];
    setSaving(true);
    try {
      await props.saveCustom(next);
      setDraft(null);
      setError("");
    } catch (failure) {
      setError(String((failure as { message?: unknown })?.message ?? failure));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="content-card transforms-card">
      <h2 className="card-title">{t("transforms.custom.title")}</h2>
      <p className="setting-hint">{t("transforms.custom.subtitle")}</p>
      {props.customTransforms.length === 0 && !draft && (
        <div className="empty-state">
          <p className="empty-title">{t("transforms.custom.empty.title")}</p>
          <p className="empty-detail">{t("transforms.custom.empty.detail")}</p>
        </div>
      )}
      <ul className="transforms-custom">
        {props.customTransforms.map((c) => (
          <li key={c.id} className="transforms-custom-row">
            <div>
              <strong>{c.name}</strong>
              {c.shortcut && <p className="setting-hint">{t("transforms.custom.row.shortcutHint", { shortcut: c.shortcut })}</p>}
            </div>
            <button
              type="button"
              className="secondary"
              aria-label={t("transforms.custom.row.runAria", { name: c.name })}
              disabled={!props.signedIn || props.text.trim() === "" || props.running !== null}
              onClick={() => props.onRun({ id: `custom:${c.id}`, action: "custom", label: c.name, instruction: c.instruction })}
            >
              {t("transforms.custom.row.run")}
            </button>
            <button
              type="button"
              className="icon-button"
              aria-label={t("transforms.custom.row.edit")}
              onClick={() => setDraft({ id: c.id, name: c.name, instruction: c.instruction, shortcut: c.shortcut ?? "" })}
            >
              <Icon name="pencil" />
            </button>
            <button
              type="button"
              className="icon-button"
              aria-label={t("action.button.delete")}
              aria-expanded={asking === c.id}
              onClick={() => setAsking(asking === c.id ? null : c.id)}
            >
              <Icon name="trash" />
            </button>
            {asking === c.id && (
              <div className="transforms-confirm" role="alertdialog" aria-label={t("transforms.custom.confirm.deleteTitle")}>
                <p className="setting-hint">{t("transforms.custom.confirm.deleteMessage", { name: c.name })}</p>
                <button
                  type="button"
                  className="secondary danger"
                  onClick={() => {
                    setAsking(null);
                    void props.saveCustom(props.customTransforms.filter((o) => o.id !== c.id)).catch(() => undefined);
                  }}
                >
                  {t("action.button.confirm")}
                </button>
              </div>
            )}
          </li>
        ))}
      </ul>
      {draft ? (
        <form
          className="transforms-editor"
          onSubmit={(e) => {
            e.preventDefault();
            void save();
          }}
        >
          <label>
            {t("transforms.custom.field.name")}
            <input
              type="text"
              aria-label={t("transforms.custom.field.nameAria")}
              value={draft.name}
              onChange={(e) => setDraft({ ...draft, name: e.target.value })}
            />
          </label>
          <label>
            {t("transforms.custom.instruction")}
            <textarea
              aria-label={t("transforms.custom.field.instructionAria")}
              rows={3}
              value={draft.instruction}
              onChange={(e) => setDraft({ ...draft, instruction: e.target.value })}
            />
          </label>
          <label>
            {t("transforms.custom.field.shortcut")}
            <input
              type="text"
              aria-label={t("transforms.custom.field.shortcutAria")}
              value={draft.shortcut}
              onChange={(e) => setDraft({ ...draft, shortcut: e.target.value })}
            />
          </label>
          {error !== "" && (
            <p className="form-error" role="alert">
              {error}
            </p>
          )}
          <div className="settings-actions">
            <button type="button" className="secondary" onClick={() => setDraft(null)}>
              {t("action.button.cancel")}
            </button>
            <button type="submit" className="primary" disabled={saving}>
              {t("action.button.save")}
            </button>
          </div>
        </form>
      ) : (
        <button type="button" className="secondary" onClick={() => setDraft({ id: null, name: "", instruction: "", shortcut: "" })}>
          <Icon name="plus" /> {t("transforms.custom.action.create")}
        </button>
      )}
    </div>
  );
}
