// How the translation table is cut for the pages: one table of texts per
// language, and the overlay window's few keys. The build serves these cuts
// as modules (see vite.config.ts); the tests install them from the same cut.
import type { Language } from "./translate";

export interface Entry {
  fr: string;
  en: string;
}
export type Strings = Readonly<Record<string, string>>;

export const LANGUAGES: readonly Language[] = ["fr", "en"];

// The overlay window draws only texts of its own namespace.
export const overlayKey = (key: string) => key.startsWith("overlay.");

export function stringsOf(table: Readonly<Record<string, Entry>>, language: Language, keep: (key: string) => boolean = () => true): Record<string, string> {
  const strings: Record<string, string> = {};
  for (const [key, entry] of Object.entries(table)) if (keep(key)) strings[key] = entry[language];
  return strings;
}
