// The user's preferences: defaults, allowed values and the one normalisation
// that turns any stored value into valid settings.

export const THEMES = ["auto", "light", "dark"] as const;
export const INTERFACE_LANGUAGES = ["auto", "fr", "en"] as const;
export const ASR_ENGINES = ["local", "cloud-then-local", "cloud"] as const;
export const SHORTCUT_MODES = ["toggle", "hold", "holdOrDoubleTap"] as const;
export const LOCAL_RETENTIONS = ["forever", "twentyFourHours", "never"] as const;
export const DICTATION_AUDIO_RETENTIONS = ["never", "twentyFourHours", "sevenDays", "thirtyDays", "forever"] as const;
export const OVERLAY_STYLES = [
  "classic",
  "compact",
  "carte",
  "barre",
  "terminal",
  "bulle",
  "vague",
  "pastille",
  "halo",
  "ligne",
  "focus",
  "minimal",
  "discret",
  "chrono",
  "colonne",
] as const;
export const WRITING_STYLES = ["Très naturel", "Naturel", "Enthousiaste", "Clair", "Concise", "Professionnel", "Formel"] as const;
export const WRITING_STYLE_KEYS = [
  "styles.name.veryNatural",
  "styles.name.natural",
  "styles.name.enthusiastic",
  "styles.name.clear",
  "styles.name.concise",
  "styles.name.professional",
  "styles.name.formal",
] as const;
export const APPLICATION_CATEGORIES = ["messaging", "email", "document", "code", "notes", "browser", "other"] as const;
export const NOTIFICATION_CATEGORIES = ["dictationFailure", "crashRecovery", "dictionaryLearning", "syncFinished", "teamDigest"] as const;
export const COMMAND_PREVIEW_LIFETIMES = [1, 5, 10, 30] as const;
export const TRANSLATION_TARGETS = ["fr-FR", "en-US", "es-ES", "de-DE", "it-IT", "pt-BR"] as const;

export type Theme = (typeof THEMES)[number];
export type InterfaceLanguage = (typeof INTERFACE_LANGUAGES)[number];
export type AsrEngine = (typeof ASR_ENGINES)[number];
export type ShortcutMode = (typeof SHORTCUT_MODES)[number];
export type LocalRetention = (typeof LOCAL_RETENTIONS)[number];
export type DictationAudioRetention = (typeof DICTATION_AUDIO_RETENTIONS)[number];
export type OverlayStyle = (typeof OVERLAY_STYLES)[number];
export type WritingStyle = (typeof WRITING_STYLES)[number];
export type ApplicationCategory = (typeof APPLICATION_CATEGORIES)[number];
export type NotificationCategory = (typeof NOTIFICATION_CATEGORIES)[number];
export type TranslationTarget = (typeof TRANSLATION_TARGETS)[number];

// The maker's web service. Its origin is a build setting of the native side,
// which hands it to the page before the library is read (a development run:
// the stand-in's); outside the shell there is none, and every request to the
// service fails as an invalid address.
let serviceOrigin = "";

export function adoptServiceOrigin(origin: string): void {
  serviceOrigin = origin;
}

export function defaultBackendUrl(): string {
  return serviceOrigin;
}

export interface Settings {
  language: string;
  autoInsert: boolean;
  restoreClipboard: boolean;
  autoFormat: boolean;
  shortcut: string;
  shortcutMode: ShortcutMode;
  backendUrl: string;
  asrEngine: AsrEngine;
  supabaseUrl: string;
  supabaseAnonKey: string;
  saveToNotes: boolean;
  liveTranslation: boolean;
  translationLanguage: string;
  launchAtLogin: boolean;
  personalSyncEnabled: boolean;
  preferredStyle: WritingStyle;
  theme: Theme;
  interfaceLanguage: InterfaceLanguage;
  localRetention: LocalRetention;
  dictationAudioRetention: DictationAudioRetention;
  onboardingCompletedVersion: number;
  productMetricsSharingEnabled: boolean;
  liveInsertionEnabled: boolean;
  overlayStyle: OverlayStyle;
  contextAwarenessEnabled: boolean;
  cloudTranscriptionConsent: boolean;
  microphoneOrder: string[];
  notificationCategoriesEnabled: Record<NotificationCategory, boolean>;
  muteOutputDuringDictation: boolean;
  autoLearnDictionary: boolean;
  dictationSoundsEnabled: boolean;
  mouseTriggerEnabled: boolean;
  mouseTriggerButton: number;
  copyShortcuts: string[];
  pasteShortcuts: string[];
  scratchpadShortcuts: string[];
  voiceCommandShortcuts: string[];
  handsFreeShortcuts: string[];
  dictateToSlackShortcuts: string[];
  dictateToEmailShortcuts: string[];
  dictateToCalendarShortcuts: string[];
  autoToneEnabled: boolean;
  pressEnterEnabled: boolean;
  commandTriggerWords: string[];
  developerMode: boolean;
  developerContextEnabled: boolean;
  developerCloudContextConsent: boolean;
  aggregatedTelemetryEnabled: boolean;
  commandPreviewLifetimeMinutes: number;
}

export const SHORTCUT_LIST_KEYS = [
  "copyShortcuts",
  "pasteShortcuts",
  "scratchpadShortcuts",
  "voiceCommandShortcuts",
  "handsFreeShortcuts",
  "dictateToSlackShortcuts",
  "dictateToEmailShortcuts",
  "dictateToCalendarShortcuts",
] as const;
export type ShortcutListKey = (typeof SHORTCUT_LIST_KEYS)[number];

// A fresh object on every call: no list or map is ever shared between libraries.
export function defaultSettings(): Settings {
  return {
    language: "system",
    autoInsert: true,
    restoreClipboard: true,
    autoFormat: true,
    shortcut: "Alt+Space",
    shortcutMode: "toggle",
    backendUrl: defaultBackendUrl(),
    asrEngine: "cloud-then-local",
    supabaseUrl: "",
    supabaseAnonKey: "",
    saveToNotes: false,
    liveTranslation: false,
    translationLanguage: "en-US",
    launchAtLogin: false,
    personalSyncEnabled: false,
    preferredStyle: "Clair",
    theme: "dark",
    interfaceLanguage: "auto",
    localRetention: "forever",
    dictationAudioRetention: "never",
    onboardingCompletedVersion: 0,
    productMetricsSharingEnabled: false,
    liveInsertionEnabled: true,
    overlayStyle: "classic",
    contextAwarenessEnabled: true,
    cloudTranscriptionConsent: true,
    microphoneOrder: [],
    notificationCategoriesEnabled: {
      dictationFailure: false,
      crashRecovery: false,
      dictionaryLearning: false,
      syncFinished: false,
      teamDigest: false,
    },
    muteOutputDuringDictation: false,
    autoLearnDictionary: false,
    dictationSoundsEnabled: true,
    mouseTriggerEnabled: false,
    mouseTriggerButton: 2,
    copyShortcuts: ["Ctrl+Alt+C"],
    pasteShortcuts: [],
    scratchpadShortcuts: ["Ctrl+Alt+S"],
    voiceCommandShortcuts: ["Ctrl+Alt+K"],
    handsFreeShortcuts: [],
    dictateToSlackShortcuts: [],
    dictateToEmailShortcuts: [],
    dictateToCalendarShortcuts: [],
    autoToneEnabled: true,
    pressEnterEnabled: false,
    commandTriggerWords: [],
    developerMode: true,
    developerContextEnabled: false,
    developerCloudContextConsent: false,
    aggregatedTelemetryEnabled: false,
    commandPreviewLifetimeMinutes: 10,
  };
}

export function isOneOf<T extends string | number>(values: readonly T[], value: unknown): value is T {
  return (values as readonly unknown[]).includes(value);
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const isBlankText = (value: unknown) => typeof value !== "string" || value.trim() === "";
const textsOf = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);

export function normalizeWritingStyle(value: unknown): WritingStyle {
  if (isOneOf(WRITING_STYLES, value)) return value;
  if (value === "Amical") return "Naturel";
  return "Clair";
}

const RETIRED_OVERLAY_STYLES: Record<string, OverlayStyle> = { neon: "classic", glass: "carte", accent: "classic" };

export function normalizeOverlayStyle(value: unknown): OverlayStyle {
  if (isOneOf(OVERLAY_STYLES, value)) return value;
  if (typeof value === "string" && Object.hasOwn(RETIRED_OVERLAY_STYLES, value)) return RETIRED_OVERLAY_STYLES[value]!;
  return "classic";
}

// Maximum age of kept dictation audio, in seconds; null keeps everything.
export function retentionSeconds(retention: DictationAudioRetention): number | null {
  switch (retention) {
    case "never":
      return 0;
    case "twentyFourHours":
      return 86_400;
    case "sevenDays":
      return 604_800;
    case "thirtyDays":
      return 2_592_000;
    case "forever":
      return null;
  }
}

function normalizeShortcutList(value: unknown, fallback: readonly string[]): string[] {
  if (typeof value === "string") return value.trim() === "" ? [...fallback] : [value.trim()];
  if (Array.isArray(value)) {
    const kept = value.filter((v): v is string => typeof v === "string" && v.trim() !== "").slice(0, 4);
    return kept.length > 0 ? kept : [...fallback];
  }
  return [...fallback];
}

function booleanOr(value: unknown, fallback: boolean): boolean {
  return typeof value === "boolean" ? value : fallback;
}

function textOr(value: unknown, fallback: string): string {
  return typeof value === "string" ? value : fallback;
}

export function normalizeSettings(stored: unknown): Settings {
  const source: Record<string, unknown> = isRecord(stored) ? { ...stored } : {};
  const legacyNotifications = source.dictationNotificationsEnabled;
  delete source.dictationNotificationsEnabled;

  const defaults = defaultSettings();
  // Unknown stored keys survive; every known key is checked below.
  const merged: Record<string, unknown> = { ...defaults, ...source };
  const s = merged as unknown as Settings;

  s.backendUrl = defaults.backendUrl;
  s.preferredStyle = normalizeWritingStyle(merged.preferredStyle);
  if (!isOneOf(THEMES, merged.theme)) s.theme = defaults.theme;
  if (!isOneOf(ASR_ENGINES, merged.asrEngine)) s.asrEngine = defaults.asrEngine;
  if (!isOneOf(INTERFACE_LANGUAGES, merged.interfaceLanguage)) s.interfaceLanguage = defaults.interfaceLanguage;
  if (!isOneOf(LOCAL_RETENTIONS, merged.localRetention)) s.localRetention = defaults.localRetention;
  if (!isOneOf(DICTATION_AUDIO_RETENTIONS, merged.dictationAudioRetention)) s.dictationAudioRetention = defaults.dictationAudioRetention;
  if (typeof merged.onboardingCompletedVersion !== "number" || !Number.isFinite(merged.onboardingCompletedVersion)) s.onboardingCompletedVersion = 0;

  s.productMetricsSharingEnabled = merged.productMetricsSharingEnabled === true;
  s.cloudTranscriptionConsent = merged.cloudTranscriptionConsent === true;
  s.developerCloudContextConsent = merged.developerCloudContextConsent === true;
  s.aggregatedTelemetryEnabled = merged.aggregatedTelemetryEnabled === true;

  const storedCategories = source.notificationCategoriesEnabled;
  const categories = {} as Record<NotificationCategory, boolean>;
  for (const category of NOTIFICATION_CATEGORIES) {
    if (isRecord(storedCategories)) categories[category] = storedCategories[category] === true;
    else categories[category] = (category === "dictationFailure" || category === "crashRecovery") && legacyNotifications === true;
  }
  s.notificationCategoriesEnabled = categories;

  s.muteOutputDuringDictation = merged.muteOutputDuringDictation === true;
  s.autoLearnDictionary = merged.autoLearnDictionary === true;
  if (isBlankText(merged.language)) s.language = "system";

  for (const key of [
    "liveInsertionEnabled",
    "contextAwarenessEnabled",
    "mouseTriggerEnabled",
    "dictationSoundsEnabled",
    "autoToneEnabled",
    "developerMode",
    "developerContextEnabled",
  ] as const) {
    s[key] = booleanOr(merged[key], defaults[key]);
  }

  s.overlayStyle = normalizeOverlayStyle(merged.overlayStyle);
  const button = merged.mouseTriggerButton;
  s.mouseTriggerButton = typeof button === "number" && Number.isFinite(button) ? Math.min(31, Math.max(2, Math.trunc(button))) : 2;
  if (!isOneOf(COMMAND_PREVIEW_LIFETIMES, merged.commandPreviewLifetimeMinutes)) s.commandPreviewLifetimeMinutes = 10;
  s.microphoneOrder = textsOf(merged.microphoneOrder);
  s.commandTriggerWords = textsOf(merged.commandTriggerWords);

  for (const key of SHORTCUT_LIST_KEYS) s[key] = normalizeShortcutList(merged[key], defaults[key]);
  s.pressEnterEnabled = merged.pressEnterEnabled === true;

  // Settings kept "as stored" are still type-checked, so that no screen meets
  // a value of the wrong kind: a wrong kind falls back to its default.
  for (const key of ["autoInsert", "restoreClipboard", "autoFormat", "saveToNotes", "liveTranslation", "launchAtLogin", "personalSyncEnabled"] as const) {
    s[key] = booleanOr(merged[key], defaults[key]);
  }
  for (const key of ["shortcut", "supabaseUrl", "supabaseAnonKey", "translationLanguage"] as const) {
    s[key] = textOr(merged[key], defaults[key]);
  }
  if (!isOneOf(SHORTCUT_MODES, merged.shortcutMode)) s.shortcutMode = defaults.shortcutMode;
  return s;
}
