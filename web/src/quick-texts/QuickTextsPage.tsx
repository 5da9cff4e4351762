// The quick texts page: the list with search, the inline preview and editor,
// the new-text sheet, and deletion that the toast can undo.
import { useEffect, useState } from "react";
import "../dictionary/library-pages.css";
import { ConfirmDialog } from "../ui/ConfirmDialog";
import { Icon } from "../ui/Icon";
import type { Snippet } from "../library/library";
import { codePointLength } from "../dictionary/terms";
import type { LibraryPagePorts } from "../dictionary/page-ports";
import { useLanguage } from "../i18n/LanguageProvider";
import { SheetDialog } from "../ui/blocks";
import { errorText } from "../ui/error-text";
import { stripSnippetMarkers } from "../text/pipeline";
import { CONTENT_LIMIT, TRIGGER_LIMIT, deleteSnippet, saveSnippet, searchSnippets, snippetFieldsValid } from "./snippets";

interface Draft {
  trigger: string;
  content: string;
  error: string;
}
const limitTo = (limit: number, value: string, apply: (v: string) => void) => {
  if (codePointLength(value) <= limit) apply(value);
};

export function QuickTextsPage({ ports, addRequest }: { ports: LibraryPagePorts; addRequest: number }) {
  const { t, plural } = useLanguage();
  const snippets = ports.library.snippets;
  const [query, setQuery] = useState("");
  const [sheet, setSheet] = useState<Draft | null>(null);
  const [editing, setEditing] = useState<({ id: string } & Draft) | null>(null);
  const [preview, setPreview] = useState<string | null>(null);
  const [confirm, setConfirm] = useState<Snippet | null>(null);

  useEffect(() => {
    if (addRequest > 0) setSheet({ trigger: "", content: "", error: "" });
  }, [addRequest]);

  // The save is checked against the list shown and applied to the newest.
  const save = (draft: Draft, editedId: string | null): string | null => {
    const first = saveSnippet(snippets, draft.trigger, draft.content, editedId, ports.uuid);
    if ("errorKey" in first) return t(first.errorKey, first.params);
    const id = first.snippets.find((s) => !snippets.includes(s))?.id;
    let toastKey = first.toastKey;
    ports
      .commit((current) => {
        const answer = saveSnippet(current.snippets, draft.trigger, draft.content, editedId, () => id ?? ports.uuid());
        if ("errorKey" in answer) return current;
        toastKey = answer.toastKey;
        return { ...current, snippets: answer.snippets };
      })
      .then(
        () => ports.notice(t(toastKey)),
        () => undefined,
      );
    return null;
  };

  const remove = (snippet: Snippet) => {
    setConfirm(null);
    let undo: ReturnType<typeof deleteSnippet> = null;
    ports
      .commit((current) => {
        undo = deleteSnippet(current.snippets, snippet.id, ports.uuid());
        return undo ? { ...current, snippets: undo.snippets } : current;
      })
      .then(
        () => {
          if (undo) ports.offerUndo(undo.undo, t("snippets.toast.deleted", { trigger: snippet.trigger }));
        },
        () => undefined,
      );
  };

  const copy = (snippet: Snippet) => {
    ports.copyText(snippet.content).then(
      () => ports.notice(t("snippets.toast.copied", { trigger: snippet.trigger })),
      (error: unknown) => ports.notice(errorText(error, t)),
    );
  };

  const shown = searchSnippets(snippets, query);
  const example = { trigger: t("snippets.example.trigger"), content: t("quickTexts.example.signature") };

  return (
    <section className="quick-texts-page" aria-label={t("nav.section.quickTexts")}>
      {snippets.length === 0 ? (
        <div className="content-card how-to">
          <div className="how-to-example how-to-example--stacked">
            <span className="how-to-label">{t("quickTexts.empty.said")}</span>
            <code>{example.trigger}</code>
            <span className="how-to-label">{t("quickTexts.empty.written")}</span>
            <pre>{example.content}</pre>
          </div>
          <button type="button" className="primary" onClick={() => setSheet({ ...example, error: "" })}>
            <Icon name="plus" /> {t("snippets.empty.firstAction")}
          </button>
        </div>
      ) : (
        <div className="content-card library-list">
          <div className="library-list-head">
            <p className="library-list-count">{t(plural("quickTexts.list.count", snippets.length), { count: String(snippets.length) })}</p>
            <label className="search-field">
              <Icon name="search" />
              <input
                type="search"
                value={query}
                aria-label={t("snippets.search.aria")}
                placeholder={t("quickTexts.search.prompt")}
                onChange={(e) => setQuery(e.target.value)}
              />
            </label>
          </div>
          {shown.length === 0 ? (
            <div className="empty-state">
              <p className="empty-detail">{t("snippets.empty.noMatchDetail")}</p>
              <button type="button" className="secondary" onClick={() => setQuery("")}>
                {t("dictionary.search.clear")}
              </button>
            </div>
          ) : (
            <ul className="library-rows">
              {shown.map((snippet) =>
                editing?.id === snippet.id ? (
                  <li key={snippet.id} className="library-row library-row--editing">
                    <SnippetForm
                      draft={editing}
                      onChange={(draft) => setEditing({ ...editing, ...draft })}
                      onCancel={() => setEditing(null)}
                      onSave={() => {
                        const error = save(editing, snippet.id);
                        if (error === null) setEditing(null);
                        else setEditing({ ...editing, error });
                      }}
                      saveLabel={t("action.button.save")}
                    />
                  </li>
                ) : (
                  <li key={snippet.id} className="library-row library-row--snippet">
                    <div className="library-row-text">
                      <code>{snippet.trigger}</code>
                      <span className="snippet-preview-line">{stripSnippetMarkers(snippet.content).replace(/\s*\n\s*/g, " ")}</span>
                    </div>
                    <button
                      type="button"
                      className="icon-button"
                      aria-expanded={preview === snippet.id}
                      aria-label={t("snippets.action.testAria", { trigger: snippet.trigger })}
                      onClick={() => setPreview(preview === snippet.id ? null : snippet.id)}
                    >
                      <Icon name="eye" />
                    </button>
                    <button
                      type="button"
                      className="icon-button"
                      aria-label={t("snippets.action.edit", { trigger: snippet.trigger })}
                      onClick={() => setEditing({ id: snippet.id, trigger: snippet.trigger, content: snippet.content, error: "" })}
                    >
                      <Icon name="pencil" />
                    </button>
                    <button
                      type="button"
                      className="icon-button"
                      aria-label={t("snippets.action.copy")}
                      title={t("snippets.action.copy")}
                      onClick={() => copy(snippet)}
                    >
                      <Icon name="copy" />
                    </button>
                    <button
                      type="button"
                      className="icon-button"
                      aria-label={t("snippets.action.deleteRow", { trigger: snippet.trigger })}
                      onClick={() => setConfirm(snippet)}
                    >
                      <Icon name="trash" />
                    </button>
                    {preview === snippet.id && (
                      <div className="snippet-preview" role="region" aria-label={t("snippets.preview.title")}>
                        <p>{t("snippets.preview.ifYouSay", { trigger: snippet.trigger })}</p>
                        <pre>{stripSnippetMarkers(snippet.content)}</pre>
                        <p className="setting-hint">{t("snippets.preview.help")}</p>
                      </div>
                    )}
                  </li>
                ),
              )}
            </ul>
          )}
        </div>
      )}

      <SheetDialog open={sheet !== null} title={t("quickTexts.action.new")} onClose={() => setSheet(null)}>
        {sheet && (
          <SnippetForm
            draft={sheet}
            withHints
            onChange={(draft) => setSheet({ ...sheet, ...draft })}
            onCancel={() => setSheet(null)}
            onSave={() => {
              const error = save(sheet, null);
              if (error === null) setSheet(null);
              else setSheet({ ...sheet, error });
            }}
            saveLabel={t("quickTexts.action.create")}
          />
        )}
      </SheetDialog>

      <ConfirmDialog
        open={confirm !== null}
        title={t("quickTexts.confirm.deleteTitle")}
        message={confirm ? t("snippets.confirm.deleteDetail", { trigger: confirm.trigger }) : ""}
        onConfirm={() => confirm && remove(confirm)}
        onCancel={() => setConfirm(null)}
      />
    </section>
  );
}

function SnippetForm({
  draft,
  withHints = false,
  onChange,
  onCancel,
  onSave,
  saveLabel,
}: {
  draft: Draft;
  withHints?: boolean;
  onChange(draft: Partial<Draft>): void;
  onCancel(): void;
  onSave(): void;
  saveLabel: string;
}) {
  const { t } = useLanguage();
  return (
    <form
      className="sheet-form snippet-form"
      onSubmit={(e) => {
        e.preventDefault();
        onSave();
      }}
    >
      <label className="setting">
        <span>{t("snippets.sheet.triggerLabel")}</span>
        <input
          autoFocus
          value={draft.trigger}
          aria-label={t("quickTexts.field.triggerAria")}
          placeholder={t("snippets.sheet.triggerPlaceholder")}
          onChange={(e) => limitTo(TRIGGER_LIMIT, e.target.value, (trigger) => onChange({ trigger, error: "" }))}
        />
        {withHints && <span className="setting-hint">{t("snippets.sheet.triggerHint")}</span>}
      </label>
      <label className="setting">
        <span>{t("quickTexts.field.contentAria")}</span>
        <textarea
          rows={4}
          value={draft.content}
          aria-label={t("quickTexts.field.contentAria")}
          placeholder={t("snippets.field.contentPlaceholder")}
          onChange={(e) => limitTo(CONTENT_LIMIT, e.target.value, (content) => onChange({ content, error: "" }))}
        />
        <span className="setting-hint">{t("snippets.field.markupHint")}</span>
      </label>
      {draft.error !== "" && (
        <p className="form-error" role="alert">
          {draft.error}
        </p>
      )}
      <div className="sheet-actions">
        <button type="button" className="secondary" onClick={onCancel}>
          {t("action.button.cancel")}
        </button>
        <button type="submit" className="primary" disabled={!snippetFieldsValid(draft.trigger, draft.content)}>
          {saveLabel}
        </button>
      </div>
    </form>
  );
}
