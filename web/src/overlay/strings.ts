// The overlay window's texts: only its own keys, in both languages, cut from
// the translation table at build time.
import strings from "virtual:tovrelin-strings/overlay";
import { LANGUAGES } from "../i18n/split";
import { installStrings } from "../i18n/translate";

export const OVERLAY_STRINGS = strings;

export function installOverlayStrings(): void {
  for (const language of LANGUAGES) installStrings(language, strings[language]);
}
