// The scratchpad page: the note list, the open note's editor, its versions
// and its three rewrites.
import { useId, useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import type { Note } from "../library/library";
import { Icon } from "../ui/Icon";
import { type NoteChange, noteDate, noteTitle, shownNote, versionExcerpt, wordCount } from "./notes";
import "./scratchpad.css";

export const NOTE_REWRITES = ["concise", "summarize", "email"] as const;
export type NoteRewrite = (typeof NOTE_REWRITES)[number];

export interface ScratchpadActions {
  openId: string | null;
  open(id: string): void;
  create(): void;
  duplicate(): void;
  edit(id: string, change: NoteChange): void;
  leaveField(): void;
  keepVersion(id: string): void;
  restoreVersion(id: string, savedAt: string): void;
  deleteVersion(id: string, savedAt: string): void;
  deleteNote(id: string): void;
  copyAll(): void;
}

export interface ScratchpadPageProps {
  notes: Note[];
  actions: ScratchpadActions;
  // The id of the rewrite under way, if any.
  running: string | null;
  onRewrite(action: NoteRewrite): void;
}

export function ScratchpadPage({ notes, actions, running, onRewrite }: ScratchpadPageProps) {
  const { t } = useLanguage();
  const note = shownNote({ notes }, actions.openId);
  return (
    <section className="scratchpad-page" aria-label={t("nav.section.scratchpad")}>
      <div className="content-card scratchpad-head">
        <div>
          <h2 className="card-title">{t("scratchpad.editor.title")}</h2>
          <p className="setting-hint">{t("scratchpad.panel.autosave")}</p>
        </div>
        <button type="button" className="primary" onClick={actions.create}>
          <Icon name="plus" /> {t("scratchpad.action.newNote")}
        </button>
      </div>
      {!note ? (
        <div className="content-card empty-state scratchpad-empty">
          <Icon name="document" />
          <p className="empty-title">{t("scratchpad.empty.title")}</p>
          <p className="empty-detail">{t("scratchpad.empty.body")}</p>
          <button type="button" className="secondary" onClick={actions.create}>
            {t("scratchpad.action.newNote")}
          </button>
        </div>
      ) : (
        <div className="scratchpad-columns">
          <NoteList notes={notes} current={note.id} actions={actions} />
          <NoteEditor key={note.id} note={note} actions={actions} running={running} onRewrite={onRewrite} />
        </div>
      )}
    </section>
  );
}

function NoteList({ notes, current, actions }: { notes: Note[]; current: string; actions: ScratchpadActions }) {
  const { t, language } = useLanguage();
  const headingId = useId();
  const [asking, setAsking] = useState<string | null>(null);
  return (
    <nav className="content-card scratchpad-list" aria-labelledby={headingId}>
      <h2 id={headingId} className="card-title">
        {t("scratchpad.notes.title")}
      </h2>
      <ul>
        {notes.map((n) => {
          const title = noteTitle(n, t("note.a11y.untitled"));
          return (
            <li key={n.id} className="scratchpad-note" data-note={n.id}>
              <button type="button" className="scratchpad-note-open" aria-current={n.id === current ? "true" : undefined} onClick={() => actions.open(n.id)}>
                <span className="scratchpad-note-title">{title}</span>
                <time dateTime={n.updatedAt}>{noteDate(n.updatedAt, language)}</time>
              </button>
              <button
                type="button"
                className="icon-button"
                aria-expanded={asking === n.id}
                aria-label={t("note.action.deleteNamed", { title })}
                onClick={() => setAsking(asking === n.id ? null : n.id)}
              >
                <Icon name="trash" />
              </button>
              {asking === n.id && (
                <div className="scratchpad-note-confirm" role="group">
                  <p className="setting-hint">{t("scratchpad.delete.confirmMessage")}</p>
                  <button
                    type="button"
                    className="secondary danger"
                    onClick={() => {
                      setAsking(null);
                      actions.deleteNote(n.id);
                    }}
                  >
                    {t("action.button.confirm")}
                  </button>
                </div>
              )}
            </li>
          );
        })}
      </ul>
    </nav>
  );
}

function NoteEditor({
  note,
  actions,
  running,
  onRewrite,
}: {
  note: Note;
  actions: ScratchpadActions;
  running: string | null;
  onRewrite(action: NoteRewrite): void;
}) {
  const { t, plural, language } = useLanguage();
  const groupId = useId();
  const words = wordCount(note.content);
  const blank = note.content.trim() === "";
  return (
    <div className="content-card scratchpad-editor">
      <div className="scratchpad-toolbar">
        <button type="button" className="secondary" onClick={() => actions.keepVersion(note.id)}>
          {t("scratchpad.action.saveVersion")}
        </button>
        <button type="button" className="secondary" onClick={actions.duplicate}>
          {t("scratchpad.action.saveAsNote")}
        </button>
        <button type="button" className="secondary" onClick={actions.copyAll}>
          <Icon name="copy" /> {t("scratchpad.action.copyAll")}
        </button>
        <div className="scratchpad-rewrites" role="group" aria-labelledby={groupId} title={t("scratchpad.transform.tooltip")}>
          <span id={groupId} className="scratchpad-rewrites-label">
            <Icon name="sparkle" /> {t("scratchpad.action.transform")}
          </span>
          {NOTE_REWRITES.map((action) => (
            <button
              key={action}
              type="button"
              className="secondary"
              disabled={blank || running !== null}
              aria-busy={running === action}
              onClick={() => onRewrite(action)}
            >
              {running === action && <Icon name="spinner" />} {t(`transforms.command.${action}`)}
            </button>
          ))}
        </div>
      </div>
      <input
        type="text"
        className="scratchpad-title"
        value={note.title}
        placeholder={t("scratchpad.field.titlePlaceholder")}
        aria-label={t("note.field.titleAria")}
        onChange={(e) => actions.edit(note.id, { title: e.target.value })}
        onBlur={actions.leaveField}
      />
      <textarea
        className="scratchpad-text"
        value={note.content}
        placeholder={t("scratchpad.field.placeholder")}
        aria-label={t("note.field.contentAria")}
        onChange={(e) => actions.edit(note.id, { content: e.target.value })}
        onBlur={actions.leaveField}
      />
      <p className="scratchpad-meta">
        <span>{t(plural("scratchpad.meta.words", words), { count: words })}</span>
        <span>{t("note.hint.autosave")}</span>
      </p>
      {note.versions.length > 0 && (
        <section className="scratchpad-versions" aria-label={t("scratchpad.versions.title")}>
          <h3 className="card-title">{t("scratchpad.versions.title")}</h3>
          <p className="setting-hint">{t("scratchpad.versions.subtitle")}</p>
          <ul>
            {note.versions.map((v) => (
              <li key={v.savedAt} className="scratchpad-version" data-saved-at={v.savedAt}>
                <time dateTime={v.savedAt}>{noteDate(v.savedAt, language)}</time>
                <span className="scratchpad-version-excerpt">{versionExcerpt(v.content)}</span>
                <button type="button" className="link-button" onClick={() => actions.restoreVersion(note.id, v.savedAt)}>
                  {t("scratchpad.versions.restore")}
                </button>
                <button type="button" className="icon-button" aria-label={t("action.button.delete")} onClick={() => actions.deleteVersion(note.id, v.savedAt)}>
                  <Icon name="trash" />
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}
