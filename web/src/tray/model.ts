// What the tray menu shows, built from the library, and what its clicks ask.
import type { Translate } from "../i18n/translate";
import type { NativeCommands, TrayChoice, TrayLabelName, TrayLabels, TrayModel } from "../shell";
import { type NotificationCategory, type Settings, TRANSLATION_TARGETS, isOneOf } from "../library/settings";
import { LANGUAGE_CHOICES, languageDisplayName, languageLabelKey } from "../library/languages";

export type { TrayChoice, TrayLabels, TrayModel };

const LABEL_KEYS: Record<TrayLabelName, string> = {
  tooltipIdle: "tray.tooltip.idle",
  tooltipRecording: "tray.tooltip.recording",
  tooltipMeeting: "tray.tooltip.meeting",
  start: "home.record.start",
  stop: "home.record.stop",
  cancel: "overlay.action.cancel",
  spokenLanguage: "settings.spokenLanguage.label",
  autoInsert: "diagnostics.check.autoInsert",
  liveInsertion: "tray.toggle.liveInsertion",
  autoTranslate: "tray.toggle.autoTranslate",
  translationLanguage: "home.option.translationLanguage",
  copyLast: "settings.shortcuts.copyLabel",
  settings: "nav.section.settings",
  open: "tray.menu.open",
  quit: "tray.menu.quit",
};

export interface TrayInputs {
  settings: Settings;
  signedIn: boolean;
  recording: boolean;
  meetingActive: boolean;
  busy: boolean;
  hasTranscript: boolean;
}

export function buildTrayModel(inputs: TrayInputs, t: Translate): TrayModel {
  const labels = {} as TrayLabels;
  for (const [name, key] of Object.entries(LABEL_KEYS)) labels[name as keyof TrayLabels] = t(key);
  const { settings } = inputs;
  return {
    labels,
    signedIn: inputs.signedIn,
    activity: inputs.meetingActive ? "meeting" : inputs.recording ? "dictation" : "idle",
    busy: inputs.busy,
    hasTranscript: inputs.hasTranscript,
    autoInsert: settings.autoInsert,
    liveInsertion: settings.liveInsertionEnabled,
    translationEnabled: settings.liveTranslation,
    spokenLanguage: settings.language,
    translationTarget: settings.translationLanguage,
    languages: LANGUAGE_CHOICES.map((choice) => {
      const key = languageLabelKey(choice.value);
      return { value: choice.value, label: key ? t(key) : (choice.name ?? choice.value) };
    }),
    targets: TRANSLATION_TARGETS.map((code) => ({ value: code, label: languageDisplayName(code) })),
  };
}

export interface TrayCommand {
  command: string;
  value?: unknown;
}

const CHOICE_VALUES = LANGUAGE_CHOICES.map((c) => c.value);

export function trayCommandSettings(command: TrayCommand): Partial<Settings> | null {
  const { value } = command;
  switch (command.command) {
    case "setSpokenLanguage":
      return typeof value === "string" && CHOICE_VALUES.includes(value) ? { language: value } : null;
    case "setAutoInsert":
      return typeof value === "boolean" ? { autoInsert: value } : null;
    case "setLiveInsertion":
      return typeof value === "boolean" ? { liveInsertionEnabled: value } : null;
    case "setTranslation":
      return typeof value === "boolean" ? { liveTranslation: value } : null;
    case "setTranslationTarget":
      return isOneOf(TRANSLATION_TARGETS, value) ? { translationLanguage: value } : null;
    default:
      return null;
  }
}

// What a tray command asks of the root: a settings patch, a dictation
// action, a copy of the newest transcript or the settings page; nothing for
// a command with a value of the wrong kind, a cancel while idle, a copy of
// an empty history or a command the tray does not send.
export type TrayAction =
  | { kind: "settings"; patch: Partial<Settings> }
  | { kind: "toggleDictation" }
  | { kind: "cancelDictation" }
  | { kind: "copyLast"; text: string }
  | { kind: "openSettings" };

export function trayCommandAction(command: TrayCommand, state: { recording: boolean; newestText: string }): TrayAction | null {
  const patch = trayCommandSettings(command);
  if (patch) return { kind: "settings", patch };
  switch (command.command) {
    case "toggleDictation":
      return { kind: "toggleDictation" };
    case "cancelDictation":
      return state.recording ? { kind: "cancelDictation" } : null;
    case "copyLast":
      return state.newestText !== "" ? { kind: "copyLast", text: state.newestText } : null;
    case "openSettings":
      return { kind: "openSettings" };
    default:
      return null;
  }
}

export function parseTrayCommand(payload: unknown): TrayCommand | null {
  if (typeof payload !== "object" || payload === null) return null;
  const command = (payload as { command?: unknown }).command;
  if (typeof command !== "string") return null;
  return { command, value: (payload as { value?: unknown }).value };
}

export function failureCategory(interruptedTranscript: boolean): NotificationCategory {
  return interruptedTranscript ? "crashRecovery" : "dictationFailure";
}

export async function notifyCategory(
  notify: NativeCommands["notifyCategory"],
  settings: Settings,
  category: NotificationCategory,
  message: { title: string; body: string },
  day?: string,
): Promise<boolean> {
  if (!settings.notificationCategoriesEnabled[category]) return false;
  try {
    const shown = await notify({ category, title: message.title, body: message.body, day: day ?? null });
    return shown === true;
  } catch {
    return false;
  }
}
