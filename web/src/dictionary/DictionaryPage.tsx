// The personal dictionary page: the list with its search, the add sheet, the
// learning block, and import and export as CSV.
import { useEffect, useState } from "react";
import "./library-pages.css";
import { ConfirmDialog } from "../ui/ConfirmDialog";
import { Icon } from "../ui/Icon";
import type { Library } from "../library/library";
import { useLanguage } from "../i18n/LanguageProvider";
import { SheetDialog, SettingsFold } from "../ui/blocks";
import { errorText } from "../ui/error-text";
import { EXPORT_FILE_NAME, IMPORT_ERROR_TEXT_KEYS, LibraryImportError, mergeDictionaryImport, readDictionaryImportInSlices, writeDictionaryCsv } from "./csv";

// Lets the page paint between the slices of a large import.
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
import { LearningBlock } from "./LearningBlock";
import type { LibraryPagePorts } from "./page-ports";
import {
  DICTIONARY_TEXT_LIMIT,
  type DictionaryChange,
  type DictionaryTriple,
  addDictionaryTerm,
  codePointLength,
  filterDictionary,
  isStarred,
  removeDictionaryPronunciation,
  removeDictionaryTerm,
  saveDictionaryPronunciation,
  toggleDictionaryStar,
} from "./terms";

export const tripleOf = (library: Library): DictionaryTriple => ({
  words: library.dictionaryWords,
  aliases: library.dictionaryAliases,
  starred: library.starredDictionaryWords,
});
const withTriple = (library: Library, triple: DictionaryTriple): Library => ({
  ...library,
  dictionaryWords: triple.words,
  dictionaryAliases: triple.aliases,
  starredDictionaryWords: triple.starred,
});

const CSV_FILTERS = (name: string) => [{ name, extensions: ["csv"] }];
// Typing past the limit is refused rather than cut afterwards.
const limited = (value: string, apply: (v: string) => void) => {
  if (codePointLength(value) <= DICTIONARY_TEXT_LIMIT) apply(value);
};

interface Sheet {
  tab: "word" | "pronunciation";
  editing: string | null;
  term: string;
  spoken: string;
  written: string;
  error: string;
}
const newSheet = (tab: Sheet["tab"] = "word"): Sheet => ({ tab, editing: null, term: "", spoken: "", written: "", error: "" });

export function DictionaryPage({ ports, addRequest }: { ports: LibraryPagePorts; addRequest: number }) {
  const { t, plural } = useLanguage();
  const { library } = ports;
  const triple = tripleOf(library);
  const [query, setQuery] = useState("");
  const [sheet, setSheet] = useState<Sheet | null>(null);
  const [confirm, setConfirm] = useState<{ kind: "term" | "alias"; value: string } | null>(null);

  useEffect(() => {
    if (addRequest > 0) setSheet(newSheet());
  }, [addRequest]);

  // Checked against the library shown, then applied to the newest one so
  // that a term learned meanwhile is not lost.
  const change = (op: (triple: DictionaryTriple) => DictionaryChange, onDone?: () => void): string | null => {
    const first = op(triple);
    if ("error" in first) return t(first.error.key, first.error.params);
    let toast = first.toast;
    ports
      .commit((current) => {
        const answer = op(tripleOf(current));
        if ("error" in answer) return current;
        toast = answer.toast;
        return withTriple(current, answer.triple);
      })
      .then(
        () => {
          ports.notice(t(toast.key, toast.params));
          onDone?.();
        },
        () => undefined,
      );
    return null;
  };

  const saveSheet = () => {
    if (!sheet) return;
    const error =
      sheet.tab === "word"
        ? change((tr) => addDictionaryTerm(tr, sheet.term))
        : change((tr) => saveDictionaryPronunciation(tr, sheet.spoken, sheet.written, sheet.editing));
    if (error === null) setSheet(null);
    else setSheet({ ...sheet, error });
  };

  const importList = async () => {
    try {
      const path = await ports.dialogs.open({ filters: CSV_FILTERS(t("dictionary.dialog.csv")) });
      if (typeof path !== "string") return;
      const imported = await readDictionaryImportInSlices(await ports.readTextFile(path), nextTask);
      let added = 0;
      await ports.commit((current) => {
        const merged = mergeDictionaryImport({ words: current.dictionaryWords, aliases: current.dictionaryAliases }, imported);
        added = merged.added;
        return { ...current, dictionaryWords: merged.words, dictionaryAliases: merged.aliases };
      });
      ports.notice(t(plural("dictionary.toast.imported", added), { count: String(added) }));
    } catch (error) {
      if (error instanceof LibraryImportError) ports.notice(t(IMPORT_ERROR_TEXT_KEYS[error.code]));
      else ports.notice(t("dictionary.import.failed", { detail: errorText(error, t) }));
    }
  };

  const exportList = async () => {
    try {
      const path = await ports.dialogs.save({ defaultPath: EXPORT_FILE_NAME, filters: CSV_FILTERS(t("dictionary.dialog.csv")) });
      if (typeof path !== "string") return;
      await ports.writeTextFile(path, writeDictionaryCsv(ports.library.dictionaryWords, ports.library.dictionaryAliases));
      ports.notice(t("dictionary.toast.exported"));
    } catch (error) {
      ports.notice(t("dictionary.export.failed", { detail: errorText(error, t) }));
    }
  };

  const confirmRemoval = () => {
    if (!confirm) return;
    const { kind, value } = confirm;
    setConfirm(null);
    change((tr) => (kind === "term" ? removeDictionaryTerm(tr, value) : removeDictionaryPronunciation(tr, value)));
  };

  const empty = triple.words.length === 0 && Object.keys(triple.aliases).length === 0;
  const shown = filterDictionary(triple, query);
  const count = triple.words.length + Object.keys(triple.aliases).length;

  return (
    <section className="dictionary-page" aria-label={t("nav.section.dictionary")}>
      {empty ? (
        <div className="content-card how-to">
          <p className="empty-title">{t("dictionary.empty.addTerm")}</p>
          <div className="how-to-example">
            <span className="how-to-said">{t("dictionary.empty.exampleSaid")}</span>
            <Icon name="chevron" />
            <span className="how-to-written">{t("dictionary.empty.exampleWritten")}</span>
          </div>
          <button type="button" className="primary" onClick={() => setSheet(newSheet())}>
            <Icon name="plus" /> {t("dictionary.empty.action")}
          </button>
        </div>
      ) : (
        <div className="content-card library-list">
          <div className="library-list-head">
            <p className="library-list-count">{t(plural("dictionary.list.count", count), { count: String(count) })}</p>
            <label className="search-field">
              <Icon name="search" />
              <input
                type="search"
                value={query}
                aria-label={t("dictionary.search.fieldAria")}
                placeholder={t("dictionary.search.termOrPronunciation")}
                onChange={(e) => setQuery(e.target.value)}
              />
            </label>
          </div>
          {shown.terms.length === 0 && shown.pronunciations.length === 0 ? (
            <div className="empty-state">
              <p className="empty-detail">{t("dictionary.search.noResultDetail")}</p>
              <button type="button" className="secondary" onClick={() => setQuery("")}>
                {t("dictionary.search.clear")}
              </button>
            </div>
          ) : (
            <ul className="library-rows">
              {shown.terms.map((word) => {
                const starred = isStarred(triple.starred, word);
                return (
                  <li key={`term:${word}`} className="library-row" data-starred={starred ? "true" : undefined}>
                    <div className="library-row-text">
                      <strong>{word}</strong>
                      <span>{t(starred ? "dictionary.row.starred" : "dictionary.row.custom")}</span>
                    </div>
                    <button
                      type="button"
                      className="icon-button"
                      aria-pressed={starred}
                      aria-label={t(starred ? "dictionary.row.unstar" : "dictionary.row.star")}
                      title={t(starred ? "dictionary.row.unstar" : "dictionary.row.star")}
                      onClick={() => change((tr) => toggleDictionaryStar(tr, word))}
                    >
                      <Icon name={starred ? "starFilled" : "star"} />
                    </button>
                    <button
                      type="button"
                      className="icon-button"
                      aria-label={t("dictionary.action.deleteRow", { word })}
                      onClick={() => setConfirm({ kind: "term", value: word })}
                    >
                      <Icon name="trash" />
                    </button>
                  </li>
                );
              })}
              {shown.pronunciations.map(({ spoken, written }) => (
                <li key={`alias:${spoken}`} className="library-row">
                  <div className="library-row-text">
                    <strong>{written}</strong>
                    <span>{t("dictionary.row.pronouncedAs", { alias: spoken })}</span>
                  </div>
                  <button
                    type="button"
                    className="icon-button"
                    aria-label={t("dictionary.action.editAlias")}
                    title={t("dictionary.action.editAlias")}
                    onClick={() => setSheet({ ...newSheet("pronunciation"), editing: spoken, spoken, written })}
                  >
                    <Icon name="pencil" />
                  </button>
                  <button
                    type="button"
                    className="icon-button"
                    aria-label={t("dictionary.action.deleteRow", { word: spoken })}
                    onClick={() => setConfirm({ kind: "alias", value: spoken })}
                  >
                    <Icon name="trash" />
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}

      <LearningBlock ports={ports} />

      <SettingsFold label={t("dictionary.import.advancedLabel")} hint={t("dictionary.import.csvFormat")}>
        <div className="settings-actions">
          <button type="button" className="secondary" onClick={() => void importList()}>
            <Icon name="plus" /> {t("dictionary.action.importCSV")}
          </button>
          <button type="button" className="secondary" disabled={empty} onClick={() => void exportList()}>
            <Icon name="download" /> {t("dictionary.action.exportCSV")}
          </button>
        </div>
      </SettingsFold>

      <p className="privacy-note">{t("dictionary.page.privacyNote")}</p>

      <SheetDialog
        open={sheet !== null}
        title={t(
          sheet?.editing != null
            ? "dictionary.action.editAlias"
            : sheet?.tab === "pronunciation"
              ? "dictionary.sheet.pronunciationTitle"
              : "dictionary.sheet.addTerm",
        )}
        onClose={() => setSheet(null)}
        footer={
          <>
            <button type="button" className="secondary" onClick={() => setSheet(null)}>
              {t("action.button.cancel")}
            </button>
            <button type="button" className="primary" onClick={saveSheet}>
              {t(sheet?.tab === "pronunciation" ? "dictionary.sheet.savePronunciation" : "dictionary.sheet.addTerm")}
            </button>
          </>
        }
      >
        {sheet && (
          <form
            className="sheet-form"
            onSubmit={(e) => {
              e.preventDefault();
              saveSheet();
            }}
          >
            {sheet.editing === null && (
              <div className="segmented" role="tablist">
                {(["word", "pronunciation"] as const).map((tab) => (
                  <button key={tab} type="button" role="tab" aria-selected={sheet.tab === tab} onClick={() => setSheet({ ...sheet, tab, error: "" })}>
                    {t(`dictionary.sheet.tab.${tab}`)}
                  </button>
                ))}
              </div>
            )}
            {sheet.tab === "word" ? (
              <label className="setting">
                <span>{t("dictionary.sheet.termLabel")}</span>
                <input
                  autoFocus
                  value={sheet.term}
                  aria-label={t("dictionary.sheet.termAria")}
                  placeholder={t("dictionary.sheet.termPlaceholder")}
                  onChange={(e) => limited(e.target.value, (term) => setSheet({ ...sheet, term, error: "" }))}
                />
                <span className="setting-hint">{t("dictionary.sheet.termExample")}</span>
              </label>
            ) : (
              <>
                <label className="setting">
                  <span>{t("dictionary.sheet.spokenLabel")}</span>
                  <input
                    autoFocus
                    value={sheet.spoken}
                    aria-label={t("dictionary.sheet.spokenAria")}
                    placeholder={t("dictionary.sheet.spokenPlaceholder")}
                    onChange={(e) => limited(e.target.value, (spoken) => setSheet({ ...sheet, spoken, error: "" }))}
                  />
                </label>
                <label className="setting">
                  <span>{t("dictionary.sheet.writtenLabel")}</span>
                  <input
                    value={sheet.written}
                    aria-label={t("dictionary.sheet.writtenAria")}
                    placeholder={t("dictionary.sheet.writtenPlaceholder")}
                    onChange={(e) => limited(e.target.value, (written) => setSheet({ ...sheet, written, error: "" }))}
                  />
                </label>
              </>
            )}
            {sheet.error !== "" && (
              <p className="form-error" role="alert">
                {sheet.error}
              </p>
            )}
            <p className="setting-hint">{t("dictionary.sheet.privacyNote")}</p>
            <button type="submit" hidden />
          </form>
        )}
      </SheetDialog>

      <ConfirmDialog
        open={confirm !== null}
        title={t("dictionary.confirm.deleteTitle")}
        message={confirm ? t("dictionary.confirm.deleteMessage", { word: confirm.value }) : ""}
        onConfirm={confirmRemoval}
        onCancel={() => setConfirm(null)}
      />
    </section>
  );
}
