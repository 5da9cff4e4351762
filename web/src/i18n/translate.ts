// Lookup in the translation texts: keys to the texts of one language. A page
// installs the texts of the languages it shows (load-strings.ts for the main
// page, the overlay its own few); the whole table never ships.

export type Language = "fr" | "en";
export type Strings = Readonly<Record<string, string>>;
export type Params = Record<string, string | number>;
export type Translate = (key: string, params?: Params) => string;

const installed: Partial<Record<Language, Strings>> = {};
const listeners = new Set<() => void>();

// `null` forgets a language's texts (tests of the loading).
export function installStrings(language: Language, strings: Strings | null): void {
  if (strings) installed[language] = strings;
  else delete installed[language];
  for (const listener of listeners) listener();
}

export function hasStrings(language: Language): boolean {
  return installed[language] !== undefined;
}

export function onStringsInstalled(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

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
// A language other than French reads the English texts; a language not
// installed reads those of the other one until it is.
export function translate(key: string, language: string = webviewLanguage(), params?: Params, linuxHost = webviewOnLinux()): string {
  const wanted: Language = primaryLanguage(language) === "fr" ? "fr" : "en";
  const strings = installed[wanted] ?? installed[wanted === "fr" ? "en" : "fr"];
  if (!strings) return key;
  const linux = linuxHost && Object.hasOwn(strings, `${key}.linux`) ? strings[`${key}.linux`] : undefined;
  const text = linux ?? (Object.hasOwn(strings, key) ? strings[key] : undefined);
  return text === undefined ? key : fill(text, params);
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
