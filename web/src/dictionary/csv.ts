// The dictionary as a CSV file (RFC 4180, UTF-8): our own reader, so that the
// import's limits and error codes are exactly ours.
import { DICTIONARY_TEXT_LIMIT, codePointLength, sortTerms, termCollator } from "./terms";

export type ImportErrorCode = "malformedCSV" | "missingTermHeader" | "termTooLong" | "pronunciationTooLong" | "tooLarge";

export class LibraryImportError extends Error {
  constructor(readonly code: ImportErrorCode) {
    super(code);
    this.name = "LibraryImportError";
  }
}

export const IMPORT_ERROR_TEXT_KEYS: Readonly<Record<ImportErrorCode, string>> = {
  malformedCSV: "library.import.error.malformedCSV",
  missingTermHeader: "library.import.error.missingTermHeader",
  termTooLong: "library.import.error.termTooLong",
  pronunciationTooLong: "library.import.error.pronunciationTooLong",
  tooLarge: "library.import.error.tooLarge",
};

export const EXPORT_HEADER = "term,pronunciation";
export const EXPORT_FILE_NAME = "tovrelin-dictionnaire.csv";

// The import's bounds, checked before any parsing: the work and the memory
// of an import stay proportional to a file of this size.
export const IMPORT_ROW_LIMIT = 20_000;
export const IMPORT_CHARACTER_LIMIT = 4_000_000;

// One pass over the UTF-16 code units: every character CSV gives a meaning
// to is ASCII, so a surrogate pair is never split, and runs of plain text are
// copied as slices.
type ParseResult = string[][] | { error: "malformedCSV" | "tooLarge" };

// How much text one slice of an import reads before the page may paint.
const SLICE_CODE_UNITS = 131_072;

// Yields after each slice of the text; returns the records.
function* parseInSlices(text: string, rowLimit: number): Generator<void, ParseResult> {
  let sliceEnd = SLICE_CODE_UNITS;
  const records: string[][] = [];
  let record: string[] = [];
  let field = "";
  let quoted = false;
  let pending = false;
  let kept = 0;
  const endField = () => {
    record.push(field);
    field = "";
  };
  const endRecord = () => {
    endField();
    if (record.some((f) => f.trim() !== "")) {
      records.push(record);
      kept++;
    }
    record = [];
    pending = false;
  };
  const plainEnd = (from: number, specials: RegExp) => {
    specials.lastIndex = from;
    return specials.exec(text)?.index ?? text.length;
  };
  const quotedSpecials = /"/g;
  const plainSpecials = /[",\r\n]/g;
  for (let i = 0; i < text.length;) {
    if (i >= sliceEnd) {
      yield;
      sliceEnd = i + SLICE_CODE_UNITS;
    }
    if (quoted) {
      const stop = plainEnd(i, quotedSpecials);
      field += text.slice(i, stop);
      if (stop === text.length) break;
      if (text[stop + 1] === '"') {
        field += '"';
        i = stop + 2;
      } else {
        quoted = false;
        i = stop + 1;
      }
      continue;
    }
    pending = true;
    const stop = plainEnd(i, plainSpecials);
    if (stop > i) {
      field += text.slice(i, stop);
      i = stop;
      continue;
    }
    const c = text[i]!;
    i++;
    if (c === '"') {
      if (field.trim() !== "") return { error: "malformedCSV" };
      field = "";
      quoted = true;
    } else if (c === ",") endField();
    else if (c === "\n") {
      endRecord();
      if (kept > rowLimit) return { error: "tooLarge" };
    }
  }
  if (quoted) return { error: "malformedCSV" };
  if (pending || field !== "" || record.length > 0) endRecord();
  if (kept > rowLimit) return { error: "tooLarge" };
  return records;
}

export function parseDictionaryCsv(text: string, rowLimit = Infinity): ParseResult {
  const steps = parseInSlices(text, rowLimit);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

export interface ImportedTerm {
  term: string;
  pronunciation: string | null;
}

function checkedText(fileText: string): string {
  if (fileText.length > IMPORT_CHARACTER_LIMIT) throw new LibraryImportError("tooLarge");
  return fileText.startsWith("\uFEFF") ? fileText.slice(1) : fileText;
}

function termsOf(parsed: ParseResult): ImportedTerm[] {
  if (!Array.isArray(parsed)) throw new LibraryImportError(parsed.error);
  const header = parsed[0]?.map((name) => name.trim().replace(/[A-Z]/g, (l) => l.toLowerCase()));
  const termColumn = header ? header.indexOf("term") : -1;
  if (!header || termColumn < 0) throw new LibraryImportError("missingTermHeader");
  const pronunciationColumn = header.indexOf("pronunciation");
  const out: ImportedTerm[] = [];
  for (const record of parsed.slice(1)) {
    const term = (record[termColumn] ?? "").trim();
    if (term === "") continue;
    if (codePointLength(term) > DICTIONARY_TEXT_LIMIT) throw new LibraryImportError("termTooLong");
    let pronunciation: string | null = null;
    if (pronunciationColumn >= 0) {
      const spoken = (record[pronunciationColumn] ?? "").trim();
      if (codePointLength(spoken) > DICTIONARY_TEXT_LIMIT) throw new LibraryImportError("pronunciationTooLong");
      pronunciation = spoken === "" ? null : spoken;
    }
    out.push({ term, pronunciation });
  }
  return out;
}

// The header is one more row than the limit counts.
export function readDictionaryImport(fileText: string): ImportedTerm[] {
  return termsOf(parseDictionaryCsv(checkedText(fileText), IMPORT_ROW_LIMIT + 1));
}

// The same, handing the page back to `pause` between slices so that a large
// file never holds a frame.
export async function readDictionaryImportInSlices(fileText: string, pause: () => Promise<void>): Promise<ImportedTerm[]> {
  const steps = parseInSlices(checkedText(fileText), IMPORT_ROW_LIMIT + 1);
  for (;;) {
    const step = steps.next();
    if (step.done) return termsOf(step.value);
    await pause();
  }
}

export function mergeDictionaryImport(
  current: { words: readonly string[]; aliases: Readonly<Record<string, string>> },
  imported: readonly ImportedTerm[],
  locale?: string,
): { words: string[]; aliases: Record<string, string>; added: number } {
  const words = [...current.words];
  const aliases = { ...current.aliases };
  // Terms and pronunciations by the form they are matched in, so that each
  // imported row is one look-up. The first of equal forms is the one kept,
  // as a scan in order would find it.
  const knownWords = new Set<string>();
  for (const word of words) knownWords.add(word.toLowerCase());
  const aliasKeys = new Map<string, string>();
  for (const key of Object.keys(aliases)) if (!aliasKeys.has(key.toLowerCase())) aliasKeys.set(key.toLowerCase(), key);
  let added = 0;
  for (const { term, pronunciation } of imported) {
    if (!knownWords.has(term.toLowerCase())) {
      knownWords.add(term.toLowerCase());
      words.push(term);
      added++;
    }
    if (pronunciation === null) continue;
    const form = pronunciation.toLowerCase();
    const key = aliasKeys.get(form) ?? pronunciation;
    if (!aliasKeys.has(form)) aliasKeys.set(form, key);
    aliases[key] = term;
  }
  return { words: sortTerms(words, locale), aliases, added };
}

// The user's bytes as they are: a field is only quoted where CSV needs it.
const csvField = (text: string) => (/[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text);
const csvLine = (...fields: string[]) => fields.map(csvField).join(",");

export function writeDictionaryCsv(words: readonly string[], aliases: Readonly<Record<string, string>>, locale?: string): string {
  const order = termCollator(locale);
  const remaining = new Map(Object.entries(aliases));
  const bySpoken = (entries: [string, string][]) => entries.sort(([a], [b]) => order(a, b));
  const lines = [EXPORT_HEADER];
  for (const term of sortTerms(words, locale)) {
    const own = bySpoken([...remaining].filter(([, written]) => written.toLowerCase() === term.toLowerCase()));
    if (own.length === 0) lines.push(csvLine(term, ""));
    for (const [spoken] of own) {
      lines.push(csvLine(term, spoken));
      remaining.delete(spoken);
    }
  }
  for (const [spoken, written] of bySpoken([...remaining])) lines.push(csvLine(written, spoken));
  return lines.join("\n");
}
