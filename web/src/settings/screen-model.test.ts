import { describe, expect, it } from "vitest";
import { translate } from "../i18n/translate";
import { filterSettingsEntries, normalizeSearchText, railKeyTarget, settingsLayout, settingsSearchIndex } from "./screen-model";

const fr = (key: string, params?: Record<string, string | number>) => translate(key, "fr", params, true);
const en = (key: string, params?: Record<string, string | number>) => translate(key, "en", params, true);

describe("settingsLayout", () => {
  it.each([
    [559, { compact: true, inset: 20, pageWidth: 519, contentWidth: 519, columns: 1, columnWidth: 519 }],
    [560, { compact: false, inset: 20, pageWidth: 520, contentWidth: 300, columns: 1, columnWidth: 300 }],
    [1400, { compact: false, inset: 36, pageWidth: 1180, contentWidth: 960, columns: 1, columnWidth: 640 }],
    [1600, { compact: false, inset: 48, pageWidth: 1180, contentWidth: 960, columns: 1, columnWidth: 640 }],
    [1900, { compact: false, inset: 48, pageWidth: 1320, contentWidth: 1100, columns: 2, columnWidth: 536 }],
    [30, { compact: true, inset: 20, pageWidth: 0, contentWidth: 0, columns: 1, columnWidth: 0 }],
  ])("width %i", (width, layout) => {
    expect(settingsLayout(width)).toEqual(layout);
  });
});

describe("settings search", () => {
  it("indexes 66 entries with distinct ids", () => {
    expect(settingsSearchIndex).toHaveLength(66);
    expect(new Set(settingsSearchIndex.map((e) => e.id)).size).toBe(66);
  });

  it("folds accents and case on both sides", () => {
    expect(normalizeSearchText("  Démarrage ÉCRAN ")).toBe("demarrage ecran");
  });

  it("shows everything for a query of only spaces", () => {
    expect(filterSettingsEntries("   ", fr)).toHaveLength(66);
  });

  it("needs every word, in any order, in the title, description or section", () => {
    const ids = (query: string, t = fr) => filterSettingsEntries(query, t).map((e) => e.id);
    // "session" from the title, "notification" from the description.
    const both = ids("session NOTIFICATION");
    expect(both).toEqual(["launchAtLogin"]);
    expect(ids("notification   session")).toEqual(both);
    expect(ids("session zzz")).toEqual([]);
    // The other language's texts are searched when that language is shown.
    expect(ids("sign quietly", en)).toEqual(["launchAtLogin"]);
    expect(ids("sign quietly", fr)).toEqual([]);
  });

  it("searches the Linux wording of texts that name the desktop host", () => {
    const ids = filterSettingsEntries("linux", fr).map((e) => e.id);
    expect(ids).toEqual(expect.arrayContaining(["language", "shortcut", "muteOutput", "destinationCalendar", "mcp"]));
    expect(filterSettingsEntries("windows", fr).map((e) => e.id)).not.toContain("muteOutput");
  });
});

describe("rail keys", () => {
  it.each([
    ["general", "ArrowUp", "privacy"],
    ["general", "ArrowLeft", "privacy"],
    ["privacy", "ArrowDown", "general"],
    ["automation", "ArrowRight", "connectors"],
    ["advanced", "End", "privacy"],
    ["team", "Home", "general"],
    ["general", "Enter", null],
  ] as const)("%s + %s", (from, key, to) => {
    expect(railKeyTarget(from, key)).toBe(to);
  });
});
