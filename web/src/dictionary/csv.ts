// The dictionary as a CSV file (RFC 4180, UTF-8): our own reader, so that the
// import's limits and error codes are exactly ours.
import { DICTIONARY_TEXT_LIMIT, codePointLength, sortTerms, termCollator } from "./terms";

export type ImportErrorCode = "malformedCSV" | "missingTermHeader" | "termTooLong" | "pronunciationTooLong";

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
};

export const EXPORT_HEADER = "term,pronunciation";
export const EXPORT_FILE_NAME = "tovrelin-dictionnaire.csv";

export function parseDictionaryCsv(text: string): string[][] | { error: "malformedCSV" } {
  const records: string[][] = [];
  let record: string[] = [];
  let field = "";
  let quoted = false;
  let pending = false;
  const endField = () => {
    record.push(field);
    field = "";
  };
  const endRecord = () => {
    endField();
    records.push(record);
    record = [];
    pending = false;
  };
  const chars = [...text];
  for (let i = 0; i < chars.length; i++) {
    const c = chars[i]!;
    if (quoted) {
      if (c === '"') {
        if (chars[i + 1] === '"') {
          field += '"';
          i++;
        } else quoted = false;
      } else field += c;
      continue;
    }
    pending = true;
    if (c === '"') {
      if (field.trim() !== "") return { error: "malformedCSV" };
      field = "";
      quoted = true;
    } else if (c === ",") endField();
    else if (c === "\n") endRecord();
    else if (c !== "\r") field += c;
  }
  if (quoted) return { error: "malformedCSV" };
  if (pending || field !== "" || record.length > 0) endRecord();
  return records.filter((r) => r.some((f) => f.trim() !== ""));
}

export interface ImportedTerm {
  term: string;
  pronunciation: string | null;
}

export function readDictionaryImport(fileText: string): ImportedTerm[] {
  const parsed = parseDictionaryCsv(fileText.startsWith("\uFEFF") ? fileText.slice(1) : fileText);
  if (!Array.isArray(parsed)) throw new LibraryImportError("malformedCSV");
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

export function mergeDictionaryImport(
  current: { words: readonly string[]; aliases: Readonly<Record<string, string>> },
  imported: readonly ImportedTerm[],
  locale?: string,
): { words: string[]; aliases: Record<string, string>; added: number } {
  const words = [...current.words];
  const aliases = { ...current.aliases };
  let added = 0;
  for (const { term, pronunciation } of imported) {
    if (!words.some((w) => w.toLowerCase() === term.toLowerCase())) {
      words.push(term);
      added++;
    }
    if (pronunciation === null) continue;
    const key = Object.keys(aliases).find((k) => k.toLowerCase() === pronunciation.toLowerCase()) ?? pronunciation;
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
