// Lookup in the translation table: keys to French and English texts.
import table from "./table.json";

export type Language = "fr" | "en";
export interface Entry {
  fr: string;
  en: string;
}
export type Params = Record<string, string | number>;
export type Translate = (key: string, params?: Params) => string;

export const TABLE: Readonly<Record<string, Entry>> = table as Record<string, Entry>;

export function primaryLanguage(tag: string): string {
  return tag.toLowerCase().split(/[-_]/)[0]!;
}

// The webview's own guess whether the host is Linux, until the native side
// says which platform it runs on.
export function webviewOnLinux(): boolean {
  return typeof navigator !== "undefined" && /linux/i.test(navigator.userAgent);
}

export function webviewLanguage(): string {
  return (typeof navigator !== "undefined" && navigator.language) || "en";
}

function fill(text: string, params: Params | undefined): string {
  if (!params) return text;
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => (Object.hasOwn(params, name) ? String(params[name]) : whole));
}

// Texts naming the other desktop host have a ".linux" sibling, used on a Linux host.
export function translate(key: string, language: string = webviewLanguage(), params?: Params, linuxHost = webviewOnLinux()): string {
  const entry = (linuxHost && TABLE[`${key}.linux`]) || TABLE[key];
  if (!entry) return key;
  const primary = primaryLanguage(language);
  const text = (primary === "fr" || primary === "en" ? entry[primary] : undefined) ?? entry.en ?? key;
  return fill(text, params);
}

export function hasKey(key: string): boolean {
  return Object.hasOwn(TABLE, key);
}

export function resolveInterfaceLanguage(setting: string, systemTag: string): Language {
  if (setting === "fr" || setting === "en") return setting;
  return primaryLanguage(systemTag) === "fr" ? "fr" : "en";
}

// Replaces "%1$@", "%2$@"… with the given values, the first occurrence of each.
export function formatPositional(t: Translate, message: { key: string; params: readonly string[] }, every = false): string {
  let text = t(message.key);
  message.params.forEach((value, index) => {
    const mark = `%${index + 1}$@`;
    text = every ? text.split(mark).join(value) : text.replace(mark, () => value);
  });
  return text;
}

const pluralRules = new Map<string, Intl.PluralRules>();
export function pluralKey(base: string, count: number, language: Language): string {
  let rules = pluralRules.get(language);
  if (!rules) {
    rules = new Intl.PluralRules(language);
    pluralRules.set(language, rules);
  }
  return rules.select(count) === "one" ? `${base}One` : `${base}Many`;
}
