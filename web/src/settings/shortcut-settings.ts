// The checks and trial registrations behind the shortcut editors.
import type { Translate } from "../i18n/translate";
import type { Settings } from "../library/settings";
import { type ShortcutRegistration, shortcutRegistration } from "../shortcuts/registration";
import {
  type DisplayLanguage,
  type ShortcutSlot,
  type ShortcutVerdictCode,
  canonicalShortcut,
  existingShortcutsBySlotLabel,
  shortcutDisplayText,
  shortcutSlotDisplayLabel,
  shortcutSlotLabels,
  validateShortcut,
} from "../shortcuts/vocabulary";

export type ListSlot = Exclude<ShortcutSlot, "dictation">;

export const shortcutSlotSettingKeys = {
  dictation: "shortcut",
  copy: "copyShortcuts",
  paste: "pasteShortcuts",
  handsFree: "handsFreeShortcuts",
  scratchpad: "scratchpadShortcuts",
  voiceCommand: "voiceCommandShortcuts",
  dictateToSlack: "dictateToSlackShortcuts",
  dictateToEmail: "dictateToEmailShortcuts",
  dictateToCalendar: "dictateToCalendarShortcuts",
} as const satisfies Record<ShortcutSlot, keyof Settings>;

export const MAX_SLOT_COMBINATIONS = 4;

// A refusal's code: the validator's, or the slot being full.
export type RefusalCode = ShortcutVerdictCode | "slotFull";
export interface Refusal {
  code: RefusalCode;
  params: Record<string, string>;
}

export type CustomTransforms = ReadonlyArray<{ id: string; shortcut?: string }>;

export interface Accepted {
  fields: Partial<Settings>;
  registration: ShortcutRegistration;
}

// The trial payload carries the custom transforms too, so that a trial never
// leaves the user with fewer global shortcuts than before.
export function trialRegistration(settings: Settings, fields: Partial<Settings>, transforms: CustomTransforms): ShortcutRegistration {
  return shortcutRegistration({ ...settings, ...fields }, transforms);
}

export function checkDictationShortcut(
  text: string,
  settings: Settings,
  transforms: CustomTransforms,
  language: DisplayLanguage,
): { kind: "unchanged" } | { kind: "refused"; refusal: Refusal } | { kind: "accepted"; accepted: Accepted } {
  const trimmed = text.trim();
  if (trimmed === "" || trimmed === shortcutDisplayText(settings.shortcut, language)) return { kind: "unchanged" };
  const canonical = canonicalShortcut(trimmed);
  if (canonical === canonicalShortcut(settings.shortcut)) return { kind: "unchanged" };
  const verdict = validateShortcut(trimmed, {
    slot: shortcutSlotLabels.dictation,
    existing: existingShortcutsBySlotLabel(settings as unknown as Readonly<Record<string, unknown>>),
    language,
  });
  if (!verdict.accepted) return { kind: "refused", refusal: { code: verdict.code, params: verdict.params } };
  const fields = { shortcut: canonical };
  return { kind: "accepted", accepted: { fields, registration: trialRegistration(settings, fields, transforms) } };
}

export function checkNewCombination(
  text: string,
  settings: Settings,
  slot: ListSlot,
  transforms: CustomTransforms,
  language: DisplayLanguage,
): { refusal: Refusal } | { accepted: Accepted } {
  const canonical = canonicalShortcut(text.trim());
  if (canonical === "") return { refusal: { code: "mainKeyRequired", params: { example: shortcutDisplayText("Alt+Space", language) } } };
  const key = shortcutSlotSettingKeys[slot];
  const list = settings[key];
  const shown = shortcutDisplayText(canonical, language);
  if (list.some((entry) => canonicalShortcut(entry) === canonical)) {
    return { refusal: { code: "collision", params: { shortcut: shown, slot: shortcutSlotDisplayLabel(slot, language) } } };
  }
  if (list.length >= MAX_SLOT_COMBINATIONS) return { refusal: { code: "slotFull", params: { max: String(MAX_SLOT_COMBINATIONS) } } };
  const existing = existingShortcutsBySlotLabel(settings as unknown as Readonly<Record<string, unknown>>);
  const label = shortcutSlotLabels[slot];
  existing[label] = existing[label] ? `${existing[label]}; ${canonical}` : canonical;
  const verdict = validateShortcut(text.trim(), { slot: label, existing, language });
  if (!verdict.accepted) return { refusal: { code: verdict.code, params: verdict.params } };
  const fields = { [key]: [...list, canonical] } as Partial<Settings>;
  return { accepted: { fields, registration: trialRegistration(settings, fields, transforms) } };
}

export function removeCombination(settings: Settings, slot: ListSlot, index: number, transforms: CustomTransforms): Accepted {
  const key = shortcutSlotSettingKeys[slot];
  const fields = { [key]: settings[key].filter((_, i) => i !== index) } as Partial<Settings>;
  return { fields, registration: trialRegistration(settings, fields, transforms) };
}

export function shortcutVerdictText(refusal: Refusal, t: Translate): string {
  return t(`settings.shortcut.error.${refusal.code}`, refusal.params);
}

// The number typed in the mouse button field (shown 3 to 32) as the stored
// 0-based button (2 to 31); null for a value that is not a number.
export function mouseButtonFromField(typed: string): number | null {
  if (typed.trim() === "") return 2;
  const value = Number(typed);
  if (!Number.isFinite(value)) return null;
  return Math.min(31, Math.max(2, Math.trunc(value - 1)));
}
