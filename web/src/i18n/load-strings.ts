// The main page's texts, one language at a time: the interface language's
// before the first render, another when the user switches to it.
import { type Language, type Strings, hasStrings, installStrings } from "./translate";

const LOADERS: Record<Language, () => Promise<{ default: Strings }>> = {
  fr: () => import("virtual:tovrelin-strings/fr"),
  en: () => import("virtual:tovrelin-strings/en"),
};
const loading = new Map<Language, Promise<void>>();

export function loadStrings(language: Language): Promise<void> {
  if (hasStrings(language)) return Promise.resolve();
  let load = loading.get(language);
  if (!load) {
    load = LOADERS[language]().then(
      (module) => installStrings(language, module.default),
      (error: unknown) => {
        // A later switch asks again.
        loading.delete(language);
        throw error;
      },
    );
    loading.set(language, load);
  }
  return load;
}
