import { type ReactNode, createContext, useContext, useLayoutEffect, useMemo } from "react";
import { type Language, type Params, type Translate, pluralKey, resolveInterfaceLanguage, translate, webviewLanguage, webviewOnLinux } from "./translate";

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

// `linuxHost` picks the wording of texts that name the desktop host; it
// defaults to the webview's own guess.
export function LanguageProvider({ setting, linuxHost, children }: { setting: string; linuxHost?: boolean; children: ReactNode }) {
  const language = resolveInterfaceLanguage(setting, webviewLanguage());
  const host = linuxHost ?? webviewOnLinux();
  useLayoutEffect(() => {
    document.documentElement.lang = language;
  }, [language]);
  const value = useMemo(() => translatorFor(language, host), [language, host]);
  return <LanguageContext.Provider value={value}>{children}</LanguageContext.Provider>;
}

export function useLanguage(): LanguageValue {
  return useContext(LanguageContext);
}
