import { type ReactNode, createContext, useContext, useLayoutEffect, useMemo } from "react";
import { type Language, type Params, type Translate, pluralKey, resolveInterfaceLanguage, translate, webviewLanguage } from "./translate";

interface LanguageValue {
  language: Language;
  t: Translate;
  plural: (base: string, count: number) => string;
}

const translators = new Map<Language, LanguageValue>();

// One bound translator per language, so components see a stable function.
export function translatorFor(language: Language): LanguageValue {
  let value = translators.get(language);
  if (!value) {
    value = {
      language,
      t: (key: string, params?: Params) => translate(key, language, params),
      plural: (base: string, count: number) => pluralKey(base, count, language),
    };
    translators.set(language, value);
  }
  return value;
}

const LanguageContext = createContext<LanguageValue>(translatorFor("fr"));

export function LanguageProvider({ setting, children }: { setting: string; children: ReactNode }) {
  const language = resolveInterfaceLanguage(setting, webviewLanguage());
  useLayoutEffect(() => {
    document.documentElement.lang = language;
  }, [language]);
  const value = useMemo(() => translatorFor(language), [language]);
  return <LanguageContext.Provider value={value}>{children}</LanguageContext.Provider>;
}

export function useLanguage(): LanguageValue {
  return useContext(LanguageContext);
}
