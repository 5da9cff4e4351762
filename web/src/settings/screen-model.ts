// The settings screen's pure parts: categories, layout from the measured
// width, and the search over every setting in the current language.
import type { Translate } from "../i18n/translate";
import type { IconName } from "../ui/Icon";

export const SETTINGS_CATEGORIES = ["general", "automation", "connectors", "advanced", "account", "team", "privacy"] as const;
export type SettingsCategory = (typeof SETTINGS_CATEGORIES)[number];
export const FIRST_GROUP: readonly SettingsCategory[] = ["general", "automation", "connectors", "advanced"];
export const ACCOUNT_GROUP: readonly SettingsCategory[] = ["account", "team", "privacy"];

export const CATEGORY_LABEL_KEYS: Readonly<Record<SettingsCategory, string>> = {
  general: "settings.category.general",
  automation: "settings.tab.shortcuts.label",
  connectors: "settings.tab.connectors.label",
  advanced: "settings.tab.advanced.label",
  account: "settings.category.account",
  team: "settings.tab.team.label",
  privacy: "app.legal.privacy",
};

// The pictogram each category's tile draws, from the shared line icons.
export const CATEGORY_ICONS: Readonly<Record<SettingsCategory, IconName>> = {
  general: "gear",
  automation: "command",
  connectors: "plug",
  advanced: "sliders",
  account: "person",
  team: "people",
  privacy: "shield",
};

export const CATEGORY_INTRO_KEYS: Readonly<Record<SettingsCategory, string>> = {
  general: "settings.tab.general.intro",
  automation: "settings.tab.automation.intro",
  connectors: "settings.tab.connectors.intro",
  advanced: "settings.tab.advanced.intro",
  account: "settings.tab.account.intro",
  team: "settings.tab.team.intro",
  privacy: "settings.tab.privacy.intro",
};

export function isSettingsCategory(value: unknown): value is SettingsCategory {
  return typeof value === "string" && (SETTINGS_CATEGORIES as readonly string[]).includes(value);
}

export interface SettingsOpenRequest {
  tab: SettingsCategory | null;
  nonce: number;
}

export const INITIAL_OPEN_REQUEST: SettingsOpenRequest = { tab: null, nonce: 0 };

export function nextOpenRequest(previous: SettingsOpenRequest, tab: SettingsCategory | null): SettingsOpenRequest {
  return { tab, nonce: previous.nonce + 1 };
}

export interface SettingsLayout {
  compact: boolean;
  inset: number;
  pageWidth: number;
  contentWidth: number;
  columns: 1 | 2;
  columnWidth: number;
}

const RAIL_WIDTH = 200;
const RAIL_GAP = 20;
const COLUMN_GAP = 28;
const TWO_COLUMNS_FROM = 2 * 520 + COLUMN_GAP;
const MAX_COLUMN = 640;

export function pageInsetXFor(width: number): number {
  if (width < 820) return 20;
  if (width >= 1500) return 48;
  return 36;
}

export function pageMaxWidthFor(width: number): number {
  if (width < 1100) return 1040;
  if (width >= 1800) return 1320;
  return 1180;
}

export function settingsLayout(width: number): SettingsLayout {
  const inset = pageInsetXFor(width);
  const pageWidth = Math.max(0, Math.min(pageMaxWidthFor(width), width - 2 * inset));
  const compact = width < 560;
  const contentWidth = compact ? pageWidth : Math.max(0, pageWidth - RAIL_WIDTH - RAIL_GAP);
  if (contentWidth >= TWO_COLUMNS_FROM) {
    return { compact, inset, pageWidth, contentWidth, columns: 2, columnWidth: Math.min(MAX_COLUMN, (contentWidth - COLUMN_GAP) / 2) };
  }
  return { compact, inset, pageWidth, contentWidth, columns: 1, columnWidth: Math.min(MAX_COLUMN, contentWidth) };
}

// The category a rail key moves to, or null for a key the rail ignores.
export function railKeyTarget(current: SettingsCategory, key: string): SettingsCategory | null {
  const index = SETTINGS_CATEGORIES.indexOf(current);
  const count = SETTINGS_CATEGORIES.length;
  switch (key) {
    case "ArrowDown":
    case "ArrowRight":
      return SETTINGS_CATEGORIES[(index + 1) % count]!;
    case "ArrowUp":
    case "ArrowLeft":
      return SETTINGS_CATEGORIES[(index - 1 + count) % count]!;
    case "Home":
      return SETTINGS_CATEGORIES[0];
    case "End":
      return SETTINGS_CATEGORIES[count - 1]!;
    default:
      return null;
  }
}

export interface SettingsSearchEntry {
  id: string;
  category: SettingsCategory;
  titleKey: string;
  descriptionKey?: string;
  sectionKey: string;
  anchor: string;
}

type EntryRow = [id: string, titleKey: string, descriptionKey?: string];

function group(category: SettingsCategory, anchor: string, sectionKey: string, rows: EntryRow[]): SettingsSearchEntry[] {
  return rows.map(([id, titleKey, descriptionKey]) =>
    descriptionKey === undefined ? { id, category, titleKey, sectionKey, anchor } : { id, category, titleKey, descriptionKey, sectionKey, anchor },
  );
}

export const settingsSearchIndex: readonly SettingsSearchEntry[] = [
  ...group("general", "settings-anchor-dictation", "settings.section.dictation", [
    ["language", "settings.spokenLanguage.label", "settings.spokenLanguage.detail.windows"],
    ["shortcut", "settings.shortcut.label", "settings.shortcut.hint.windows"],
  ]),
  ...group("general", "settings-anchor-transcription", "settings.general.transcription.title", [
    ["microphone", "settings.general.microphone.label", "settings.general.microphone.detail"],
    ["engine", "settings.engine.label"],
    ["autoInsert", "settings.dictation.autoInsertEnd", "settings.dictation.autoInsertEnd.detail"],
  ]),
  ...group("general", "settings-anchor-app", "settings.general.app.title", [
    ["theme", "settings.section.appearance", "settings.section.appearance.detail"],
    ["overlay", "settings.overlay.label", "settings.overlay.detail"],
    ["launchAtLogin", "settings.startup.launchAtLogin", "settings.startup.launchAtLogin.detail"],
  ]),
  ...group("general", "settings-anchor-output", "settings.writing.title", [
    ["autoFormat", "settings.dictation.autoFormat", "settings.dictation.autoFormat.detail"],
    ["liveInsertion", "settings.liveInsertion.label", "settings.liveInsertion.detailShort"],
    ["pressEnter", "settings.dictation.pressEnter", "settings.dictation.pressEnterDetailShort"],
    ["restoreClipboard", "settings.output.restoreClipboard", "settings.output.restoreClipboard.detail"],
    ["saveToScratchpad", "settings.output.saveToScratchpad"],
    ["muteOutput", "settings.output.muteOutput.windows", "settings.output.muteOutput.detail"],
    ["liveTranslation", "settings.translation.live", "settings.translation.auto.detail"],
    ["translationTarget", "settings.translation.target", "settings.translation.detail"],
  ]),
  ...group("general", "settings-anchor-trigger", "settings.trigger.panelTitle", [
    ["shortcutMode", "settings.shortcut.modeAria"],
    ["mouseTrigger", "settings.trigger.mouse", "settings.trigger.mouse.detail"],
    ["mouseButton", "settings.trigger.mouseButtonLabel", "settings.trigger.mouseDetail"],
  ]),
  ...group("general", "settings-anchor-deep-context", "settings.deepContext.label", [
    ["deepContext", "settings.deepContext.label", "settings.deepContext.unavailable"],
  ]),
  ...group("automation", "settings-anchor-shortcuts", "settings.shortcuts.title", [
    ["shortcutCopy", "settings.shortcuts.copyLabel"],
    ["shortcutPaste", "settings.shortcuts.pasteLabel", "settings.shortcuts.pasteDetail"],
    ["shortcutHandsFree", "settings.shortcuts.handsFreeLabel", "settings.shortcuts.handsFreeDetail"],
    ["shortcutScratchpad", "settings.shortcuts.scratchpadLabel"],
    ["shortcutVoiceCommand", "settings.shortcuts.voiceCommandLabel"],
  ]),
  ...group("automation", "settings-anchor-voice-command", "settings.voiceCommand.title", [
    ["commandTriggers", "settings.voiceCommand.triggers", "settings.voiceCommand.triggers.detail"],
    ["commandPreviewLifetime", "settings.commandPreview.lifetime", "settings.commandPreview.lifetime.detail"],
  ]),
  ...group("connectors", "settings-anchor-destinations", "settings.destinations.title", [
    ["destinationSlack", "settings.destinations.slack.label", "settings.destinations.slackMissingHere"],
    ["destinationEmail", "settings.destinations.email.label", "settings.destinations.emailDetail"],
    ["destinationCalendar", "settings.destinations.calendar.label", "settings.destinations.calendarDetail.windows"],
  ]),
  ...group("connectors", "settings-anchor-slack", "settings.slack.title", [["slackWebhook", "settings.slack.field", "meetings.slack.detail"]]),
  ...group("connectors", "settings-anchor-mcp", "settings.mcp.title", [
    ["mcp", "settings.mcp.title", "settings.mcp.subtitle.windows"],
    ["mcpCopy", "settings.mcp.copyConfig"],
    ["mcpClaude", "settings.mcp.openClaude"],
    ["mcpCursor", "settings.mcp.addCursor"],
  ]),
  ...group("advanced", "settings-anchor-recognition", "settings.recognition.title", [
    ["contextAwareness", "settings.contextAwareness.macLabel", "settings.contextAwareness.detailShort"],
    ["cloudConsent", "settings.cloudConsent.macLabel", "settings.cloudConsent.detailShort"],
  ]),
  ...group("advanced", "settings-anchor-local-model", "whisper.panel.title", [["localModel", "whisper.panel.title", "settings.panel.localModel.subtitle"]]),
  ...group("advanced", "settings-anchor-microphone-test", "onboarding.step.microphoneTest.title", [
    ["microphoneTest", "onboarding.step.microphoneTest.title", "onboarding.step.microphoneTest.subtitle"],
  ]),
  ...group("advanced", "settings-anchor-microphones", "settings.microphones.backupTitle", [
    ["microphones", "settings.microphones.backupTitle", "settings.microphones.backupSubtitle"],
  ]),
  ...group("advanced", "settings-anchor-developer", "settings.developer.title", [
    ["developerVocabulary", "settings.developer.vocabulary", "settings.developer.vocabulary.detail"],
    ["developerContext", "settings.developer.context"],
    ["developerCloudConsent", "settings.developer.cloudConsent"],
  ]),
  ...group("advanced", "settings-anchor-notifications", "settings.section.notificationsAndSounds", [
    ["failureNotifications", "settings.notifications.failures", "settings.notifications.failures.detail"],
    ["crashRecoveryNotifications", "settings.notifications.category.crashRecovery"],
    ["dictionaryLearningNotifications", "settings.notifications.category.dictionaryLearning"],
    ["syncNotifications", "settings.notifications.category.syncFinished"],
    ["teamDigestNotifications", "settings.notifications.category.teamDigest"],
    ["sounds", "settings.sounds.enabled", "settings.sounds.enabled.detail"],
  ]),
  ...group("advanced", "settings-anchor-tools", "settings.tools.title", [
    ["diagnostics", "nav.section.diagnostics"],
    ["transcribeFile", "nav.section.transcribeFile"],
  ]),
  ...group("account", "settings-anchor-sync", "settings.sync.titleShort", [
    ["personalSync", "settings.sync.personal", "settings.sync.personal.detail"],
    ["syncNow", "account.sync.now"],
  ]),
  ...group("account", "settings-anchor-account", "account.panel.title", [["signOut", "account.action.signOut"]]),
  ...group("account", "settings-anchor-help", "settings.help.title", [["helpCenter", "app.legal.helpCenter", "settings.help.subtitle"]]),
  ...group("account", "settings-anchor-service", "settings.section.service", [
    ["testConnection", "settings.service.testConnection", "settings.service.subtitle"],
    ["checkUpdates", "settings.service.checkUpdates"],
  ]),
  ...group("account", "settings-anchor-backup", "backup.panel.title", [["backup", "backup.panel.title", "backup.panel.subtitle"]]),
  ...group("team", "settings-anchor-team", "nav.section.team", [["team", "settings.team.manageTitle", "settings.team.manage"]]),
  ...group("privacy", "settings-anchor-audio", "settings.privacy.audioTitle", [
    ["dictationAudio", "settings.dictationAudio.label", "settings.dictationAudio.retentionDetailShort"],
  ]),
  ...group("privacy", "settings-anchor-audio", "meetings.retention.title", [
    ["meetingRetention", "meetings.retention.title", "meetings.retention.separateFromDictation"],
  ]),
  ...group("privacy", "settings-anchor-metrics", "settings.usageMetrics.titleShort", [
    ["localRetention", "settings.localRetention.label", "settings.localRetention.detail"],
    ["metricsSharing", "settings.metrics.uploadToggle", "settings.metrics.upload.detail"],
    ["aggregatedTelemetry", "settings.metrics.macAggregated", "settings.metrics.aggregated.bothRequired"],
    ["processingLog", "settings.metrics.processingLog", "settings.metrics.processingLogDetail"],
    ["purgeLocalData", "settings.data.purge.action"],
  ]),
];

export function normalizeSearchText(text: string): string {
  return text
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .trim();
}

export function searchWords(query: string): string[] {
  return normalizeSearchText(query)
    .split(/\s+/)
    .filter((word) => word !== "");
}

export function filterSettingsEntries(query: string, t: Translate, entries: readonly SettingsSearchEntry[] = settingsSearchIndex): SettingsSearchEntry[] {
  const words = searchWords(query);
  if (words.length === 0) return [...entries];
  return entries.filter((entry) => {
    const texts = [t(entry.titleKey), ...(entry.descriptionKey ? [t(entry.descriptionKey)] : []), t(entry.sectionKey)];
    const haystack = normalizeSearchText(texts.join(" "));
    return words.every((word) => haystack.includes(word));
  });
}
