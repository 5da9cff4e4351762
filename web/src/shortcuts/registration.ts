// Registers the user's shortcuts with the native side and keeps the shortcut
// check that the diagnostics and onboarding screens show.
import type { Translate } from "../i18n/translate";
import type { Settings } from "../library/settings";
import { errorText } from "../ui/error-text";
import { type DisplayLanguage, canonicalShortcut, shortcutDisplayText } from "./vocabulary";

export interface ShortcutRegistration {
  dictation: string[];
  copy: string[];
  paste: string[];
  scratchpad: string[];
  voiceCommand: string[];
  handsFree: string[];
  dictateToSlack: string[];
  dictateToEmail: string[];
  dictateToCalendar: string[];
  transforms: Array<[string, string]>;
  mode: "toggle" | "hold";
}

type ShortcutSettings = Pick<
  Settings,
  | "shortcut"
  | "shortcutMode"
  | "copyShortcuts"
  | "pasteShortcuts"
  | "scratchpadShortcuts"
  | "voiceCommandShortcuts"
  | "handsFreeShortcuts"
  | "dictateToSlackShortcuts"
  | "dictateToEmailShortcuts"
  | "dictateToCalendarShortcuts"
>;

// The native side reads only the canonical spelling: a combination stored in
// French ("Maj+Ctrl+Espace") is sent as Ctrl+Shift+Space.
export function shortcutRegistration(s: ShortcutSettings, customTransforms: ReadonlyArray<{ id: string; shortcut?: string }>): ShortcutRegistration {
  const canonical = (list: readonly string[]) => list.map((combination) => canonicalShortcut(combination));
  return {
    dictation: canonical([s.shortcut]),
    copy: canonical(s.copyShortcuts),
    paste: canonical(s.pasteShortcuts),
    scratchpad: canonical(s.scratchpadShortcuts),
    voiceCommand: canonical(s.voiceCommandShortcuts),
    handsFree: canonical(s.handsFreeShortcuts),
    dictateToSlack: canonical(s.dictateToSlackShortcuts),
    dictateToEmail: canonical(s.dictateToEmailShortcuts),
    dictateToCalendar: canonical(s.dictateToCalendarShortcuts),
    transforms: customTransforms
      .filter((t) => typeof t.shortcut === "string" && t.shortcut.trim() !== "")
      .map((t) => [`transform:${t.id}`, canonicalShortcut(t.shortcut!)]),
    // The press machine works on the native hold events.
    mode: s.shortcutMode === "toggle" ? "toggle" : "hold",
  };
}

export type ShortcutCheck =
  | { state: "unknown"; detail: "diagnostics.check.shortcutActivating" }
  | { state: "ok"; detail: "diagnostics.check.shortcutActive"; params: { shortcut: string } }
  | { state: "error"; detail: string };

export const SHORTCUT_CHECK_AT_START: ShortcutCheck = { state: "unknown", detail: "diagnostics.check.shortcutActivating" };

export interface RegistrationEnvironment {
  register(registration: ShortcutRegistration): Promise<unknown>;
  resetPressMachine(): void;
  setCheck(check: ShortcutCheck): void;
  notice(text: string): void;
  // False for a failure the user should not be told about (the root only
  // journals a feature that is not built).
  shouldNotify?(error: unknown): boolean;
  t: Translate;
  language: DisplayLanguage;
}

// On a failure the native side keeps what it still has: nothing after a late
// failure, the previous set after a refusal.
export async function registerShortcutsFromSettings(registration: ShortcutRegistration, env: RegistrationEnvironment): Promise<boolean> {
  env.resetPressMachine();
  try {
    await env.register(registration);
  } catch (error) {
    const detail = errorText(error, env.t);
    env.setCheck({ state: "error", detail });
    if (env.shouldNotify?.(error) ?? true) env.notice(env.t("settings.toast.shortcutUnavailable", { detail }));
    return false;
  }
  env.setCheck({
    state: "ok",
    detail: "diagnostics.check.shortcutActive",
    params: { shortcut: shortcutDisplayText(registration.dictation[0] ?? "", env.language) },
  });
  return true;
}
