import { type ReactNode, createContext, useContext, useEffect, useLayoutEffect, useMemo, useSyncExternalStore } from "react";
import { loadStrings } from "./load-strings";
import {
  type Language,
  type Params,
  type Translate,
  hasStrings,
  onStringsInstalled,
  pluralKey,
  resolveInterfaceLanguage,
  translate,
  webviewLanguage,
  webviewOnLinux,
} from "./translate";

interface LanguageValue {
  language: Language;
  t: Translate;
  plural: (base: string, count: number) => string;
}

const translators = new Map<string, LanguageValue>();

// One bound translator per language and host, so components see a stable function.
export function translatorFor(language: Language, linuxHost = webviewOnLinux()): LanguageValue {
  const id = `${language}:${linuxHost ? "linux" : "other"}`;
  let value = translators.get(id);
  if (!value) {
    value = {
      language,
      t: (key: string, params?: Params) => translate(key, language, params, linuxHost),
      plural: (base: string, count: number) => pluralKey(base, count, language),
    };
    translators.set(id, value);
  }
  return value;
}

const LanguageContext = createContext<LanguageValue>(translatorFor("fr"));

const other = (language: Language): Language => (language === "fr" ? "en" : "fr");

// `linuxHost` picks the wording of texts that name the desktop host; it
// defaults to the webview's own guess. A language whose texts are still
// loading is shown once they are; the page keeps the one it has meanwhile.
export function LanguageProvider({ setting, linuxHost, children }: { setting: string; linuxHost?: boolean; children: ReactNode }) {
  const wanted = resolveInterfaceLanguage(setting, webviewLanguage());
  const ready = useSyncExternalStore(onStringsInstalled, () => hasStrings(wanted));
  const shownOther = useSyncExternalStore(onStringsInstalled, () => hasStrings(other(wanted)));
  const language = ready || !shownOther ? wanted : other(wanted);
  const host = linuxHost ?? webviewOnLinux();
  useEffect(() => {
    if (!ready) loadStrings(wanted).catch((error: unknown) => console.error(`[i18n] the ${wanted} texts did not load`, error));
  }, [ready, wanted]);
  useLayoutEffect(() => {
    document.documentElement.lang = language;
  }, [language]);
  const value = useMemo(() => translatorFor(language, host), [language, host]);
  return <LanguageContext.Provider value={value}>{children}</LanguageContext.Provider>;
}

export function useLanguage(): LanguageValue {
  return useContext(LanguageContext);
}
