import { describe, expect, it } from "vitest";
import { TABLE } from "../i18n/table";
import {
  OVERLAY_STYLES,
  adoptServiceOrigin,
  defaultSettings,
  normalizeOverlayStyle,
  normalizeSettings,
  normalizeWritingStyle,
  retentionSeconds,
} from "./settings";

describe("normalizeSettings", () => {
  it.each<[string, Record<string, unknown>, Partial<ReturnType<typeof defaultSettings>>]>([
    ["an unknown theme", { theme: "sepia" }, { theme: "dark" }],
    ["an unknown interface language", { interfaceLanguage: "de" }, { interfaceLanguage: "auto" }],
    ["a retired overlay style neon", { overlayStyle: "neon" }, { overlayStyle: "classic" }],
    ["a retired overlay style glass", { overlayStyle: "glass" }, { overlayStyle: "carte" }],
    ["an unknown overlay style", { overlayStyle: "plasma" }, { overlayStyle: "classic" }],
    ["the retired style Amical", { preferredStyle: "Amical" }, { preferredStyle: "Naturel" }],
    ["an unknown style", { preferredStyle: "Baroque" }, { preferredStyle: "Clair" }],
    ["mouse button 1", { mouseTriggerButton: 1 }, { mouseTriggerButton: 2 }],
    ["mouse button 40", { mouseTriggerButton: 40 }, { mouseTriggerButton: 31 }],
    ["mouse button 3.9", { mouseTriggerButton: 3.9 }, { mouseTriggerButton: 3 }],
    ["mouse button as text", { mouseTriggerButton: "4" }, { mouseTriggerButton: 2 }],
    ["a shortcut list as one text", { copyShortcuts: "  Ctrl+Shift+C  " }, { copyShortcuts: ["Ctrl+Shift+C"] }],
    ["a list of blank shortcuts", { copyShortcuts: ["", "  "] }, { copyShortcuts: ["Ctrl+Alt+C"] }],
    ["six shortcuts", { pasteShortcuts: ["A+1", "A+2", "A+3", "A+4", "A+5", "A+6"] }, { pasteShortcuts: ["A+1", "A+2", "A+3", "A+4"] }],
    ["a shortcut list of another kind", { scratchpadShortcuts: 7 }, { scratchpadShortcuts: ["Ctrl+Alt+S"] }],
    ["consent as yes", { cloudTranscriptionConsent: "yes" }, { cloudTranscriptionConsent: false }],
    ["consent missing", {}, { cloudTranscriptionConsent: true }],
    ["a blank spoken language", { language: "  " }, { language: "system" }],
    ["a preview lifetime of 7", { commandPreviewLifetimeMinutes: 7 }, { commandPreviewLifetimeMinutes: 10 }],
    ["a non-finite onboarding version", { onboardingCompletedVersion: "1" }, { onboardingCompletedVersion: 0 }],
    ["a wrong boolean kind", { autoInsert: "no", liveInsertionEnabled: 0 }, { autoInsert: true, liveInsertionEnabled: true }],
    ["a wrong text kind", { shortcut: 12, translationLanguage: null }, { shortcut: "Alt+Space", translationLanguage: "en-US" }],
    ["an unknown shortcut mode", { shortcutMode: "tap" }, { shortcutMode: "toggle" }],
    ["mixed microphone list", { microphoneOrder: ["A", 3, "B"] }, { microphoneOrder: ["A", "B"] }],
  ])("%s", (_label, stored, expected) => {
    expect(normalizeSettings(stored)).toMatchObject(expected);
  });

  it("replaces any stored service address by the origin the native side handed over", () => {
    expect(normalizeSettings({ backendUrl: "https://evil.example" }).backendUrl).toBe("");
    adoptServiceOrigin("https://service.example");
    try {
      expect(normalizeSettings({ backendUrl: "https://evil.example" }).backendUrl).toBe("https://service.example");
      expect(defaultSettings().backendUrl).toBe("https://service.example");
    } finally {
      adoptServiceOrigin("");
    }
  });

  it("turns the retired notification flag into the two failure categories", () => {
    const s = normalizeSettings({ dictationNotificationsEnabled: true });
    expect(s.notificationCategoriesEnabled).toEqual({
      dictationFailure: true,
      crashRecovery: true,
      dictionaryLearning: false,
      syncFinished: false,
      teamDigest: false,
    });
    expect(s).not.toHaveProperty("dictationNotificationsEnabled");
    expect(normalizeSettings({ notificationCategoriesEnabled: { teamDigest: true, syncFinished: "yes" } }).notificationCategoriesEnabled).toEqual({
      dictationFailure: false,
      crashRecovery: false,
      dictionaryLearning: false,
      syncFinished: false,
      teamDigest: true,
    });
  });

  it("keeps unknown keys and never shares default lists", () => {
    const a = normalizeSettings({ futureSetting: 1 });
    const b = normalizeSettings(undefined);
    expect(a).toHaveProperty("futureSetting", 1);
    a.copyShortcuts.push("X");
    a.notificationCategoriesEnabled.teamDigest = true;
    expect(b.copyShortcuts).toEqual(["Ctrl+Alt+C"]);
    expect(normalizeSettings(null).notificationCategoriesEnabled.teamDigest).toBe(false);
    expect(b).toEqual(defaultSettings());
  });

  it("maps the helpers' edge values", () => {
    expect(normalizeWritingStyle("Formel")).toBe("Formel");
    expect(normalizeOverlayStyle("accent")).toBe("classic");
    expect([retentionSeconds("never"), retentionSeconds("sevenDays"), retentionSeconds("forever")]).toEqual([0, 604_800, null]);
  });
});

it("names and describes every overlay style in the translation table", () => {
  const keys = OVERLAY_STYLES.flatMap((s) => [`settings.overlay.${s}`, `settings.overlay.${s}.detail`]);
  expect(keys.filter((key) => !TABLE[key])).toEqual([]);
});
