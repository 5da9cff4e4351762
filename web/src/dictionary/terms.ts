// The personal dictionary's entry rules: terms written exactly, pronunciations
// (spoken form → written form) and starred terms. Every operation takes the
// triple and answers a new one; the page stores what it is handed back.
import { matchForm } from "../text/notions";

export interface DictionaryTriple {
  words: string[];
  aliases: Record<string, string>;
  starred: string[];
}

export const DICTIONARY_TEXT_LIMIT = 200;

export interface Toast {
  key: string;
  params: Record<string, string>;
}

export type DictionaryChange = { triple: DictionaryTriple; toast: Toast } | { error: Toast };

export const codePointLength = (text: string): number => {
  let n = 0;
  for (const _ of text) n++;
  return n;
};

const withinLimit = (text: string) => text !== "" && codePointLength(text) <= DICTIONARY_TEXT_LIMIT;
const sameIgnoringCase = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

// Locale order with case ignored and accents not; equal terms keep a stable,
// code-unit order so that a list sorts the same way every time.
export function termCollator(locale?: string): (a: string, b: string) => number {
  const collator = new Intl.Collator(locale, { sensitivity: "accent" });
  return (a, b) => collator.compare(a, b) || (a < b ? -1 : a > b ? 1 : 0);
}

export const sortTerms = (words: readonly string[], locale?: string): string[] => [...words].sort(termCollator(locale));

export function addDictionaryTerm(triple: DictionaryTriple, typed: string, locale?: string): DictionaryChange {
  const word = typed.trim();
  if (!withinLimit(word)) return { error: { key: "dictionary.error.termRequired", params: {} } };
  if (triple.words.some((w) => sameIgnoringCase(w, word))) return { error: { key: "dictionary.error.duplicate", params: { word } } };
  return {
    triple: { ...triple, words: sortTerms([...triple.words, word], locale) },
    toast: { key: "dictionary.toast.termAdded", params: { word } },
  };
}

export function saveDictionaryPronunciation(
  triple: DictionaryTriple,
  spokenTyped: string,
  writtenTyped: string,
  editedKey: string | null,
  locale?: string,
): DictionaryChange {
  const alias = spokenTyped.trim();
  const word = writtenTyped.trim();
  if (!withinLimit(alias) || !withinLimit(word)) return { error: { key: "dictionary.error.aliasFieldsRequired", params: {} } };
  if (Object.keys(triple.aliases).some((key) => key !== editedKey && sameIgnoringCase(key, alias)))
    return { error: { key: "dictionary.error.aliasExists", params: {} } };
  const aliases = { ...triple.aliases };
  if (editedKey !== null) delete aliases[editedKey];
  aliases[alias] = word;
  const words = triple.words.some((w) => sameIgnoringCase(w, word)) ? triple.words : sortTerms([...triple.words, word], locale);
  return { triple: { ...triple, words, aliases }, toast: { key: "dictionary.toast.replacementAdded", params: { alias, word } } };
}

// Pronunciations that write the term stay: they still say how to spell it.
export function removeDictionaryTerm(triple: DictionaryTriple, word: string): { triple: DictionaryTriple; toast: Toast } {
  return {
    triple: {
      ...triple,
      words: triple.words.filter((w) => w !== word),
      starred: triple.starred.filter((s) => !sameIgnoringCase(s, word)),
    },
    toast: { key: "dictionary.toast.removed", params: { word } },
  };
}

export function removeDictionaryPronunciation(triple: DictionaryTriple, spoken: string): { triple: DictionaryTriple; toast: Toast } {
  const aliases = { ...triple.aliases };
  delete aliases[spoken];
  return { triple: { ...triple, aliases }, toast: { key: "dictionary.toast.aliasRemoved", params: {} } };
}

export function toggleDictionaryStar(triple: DictionaryTriple, term: string): { triple: DictionaryTriple; starred: boolean; toast: Toast } {
  if (triple.starred.some((s) => sameIgnoringCase(s, term)))
    return {
      triple: { ...triple, starred: triple.starred.filter((s) => !sameIgnoringCase(s, term)) },
      starred: false,
      toast: { key: "dictionary.toast.unstarred", params: { term } },
    };
  return { triple: { ...triple, starred: [...triple.starred, term] }, starred: true, toast: { key: "dictionary.toast.starred", params: { term } } };
}

export const isStarred = (starred: readonly string[], term: string) => starred.some((s) => sameIgnoringCase(s, term));

export interface DictionaryView {
  terms: string[];
  pronunciations: { spoken: string; written: string }[];
}

export function filterDictionary(triple: DictionaryTriple, query: string, locale?: string): DictionaryView {
  const needle = matchForm(query.trim()).folded;
  const contains = (text: string) => needle === "" || matchForm(text).folded.includes(needle);
  const order = termCollator(locale);
  const shown = triple.words.filter(contains).sort(order);
  const terms = [...shown.filter((w) => isStarred(triple.starred, w)), ...shown.filter((w) => !isStarred(triple.starred, w))];
  const pronunciations = Object.entries(triple.aliases)
    .filter(([spoken, written]) => contains(spoken) || contains(written))
    .sort(([a], [b]) => order(a, b))
    .map(([spoken, written]) => ({ spoken, written }));
  return { terms, pronunciations };
}

// The speech recognition's vocabulary: starred terms first, each term once.
export function starredFirstVocabulary(terms: readonly string[], starred: readonly string[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  const take = (term: string) => {
    const lower = term.toLowerCase();
    if (seen.has(lower)) return;
    seen.add(lower);
    out.push(term);
  };
  for (const term of terms) if (isStarred(starred, term)) take(term);
  for (const term of terms) if (!isStarred(starred, term)) take(term);
  return out;
}
