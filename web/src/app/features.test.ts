import { describe, expect, it } from "vitest";
import { type KeyPress, PAGES, keyIntent } from "../ui/navigation";
import { FEATURES, MAIN_PAGES, PALETTE_PAGES } from "./features";

describe("the feature table", () => {
  it("has one entry for every page the sidebar, the palette and the page keys can reach", () => {
    expect(FEATURES.map((feature) => feature.page).sort()).toEqual([...PAGES].sort());
  });

  it("gives the sidebar its numbered pages, its tools and the pages' highlights", () => {
    expect(MAIN_PAGES).toEqual(["home", "meetings", "dictionary", "quickTexts", "tone", "transforms", "scratchpad"]);
    expect(FEATURES.filter((f) => f.nav.place === "tools").map((f) => f.page)).toEqual(["settings"]);
    const parent = Object.fromEntries(FEATURES.map((f) => [f.page, f.nav.parent]));
    expect(parent).toMatchObject({
      home: "home",
      activity: "home",
      transcribeFile: "meetings",
      team: "settings",
      diagnostics: "settings",
      settings: "settings",
    });
    for (const { nav } of FEATURES) expect(FEATURES.find((f) => f.page === nav.parent)?.nav.place).not.toBe("none");
  });

  it("lists every page in the palette, settings last", () => {
    expect(PALETTE_PAGES.map((p) => p.page)).toEqual([
      "home",
      "meetings",
      "dictionary",
      "quickTexts",
      "tone",
      "transforms",
      "scratchpad",
      "activity",
      "transcribeFile",
      "team",
      "diagnostics",
      "settings",
    ]);
    expect(PALETTE_PAGES.find((p) => p.page === "team")?.icon).toBe("people");
  });
});

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  repeat: false,
  altKey: false,
  ctrlKey: true,
  metaKey: false,
  shiftKey: false,
  ...mods,
});

describe("keyboard shortcuts", () => {
  it.each<[string, KeyPress, unknown]>([
    ["Ctrl+K opens the palette", press("k"), { kind: "palette" }],
    ["a held Ctrl+K repeats nothing", press("k", { repeat: true }), null],
    ["Ctrl+Alt+K does nothing", press("k", { altKey: true }), null],
    ["Ctrl+3 goes to the dictionary", press("3"), { kind: "page", page: "dictionary" }],
    ["Ctrl+8 does nothing", press("8"), null],
    ["Ctrl+Shift+1 does nothing", press("!", { shiftKey: true }), null],
    ["Ctrl+Shift+S flips the sidebar", press("S", { shiftKey: true }), { kind: "sidebar" }],
    ["Ctrl+, opens the settings", press(","), { kind: "settings" }],
    ["Meta+, does not", press(",", { ctrlKey: false, metaKey: true }), null],
    ["Meta+1 goes home", press("1", { ctrlKey: false, metaKey: true }), { kind: "page", page: "home" }],
    ["a key without Ctrl", press("k", { ctrlKey: false }), null],
  ])("%s", (_label, event, intent) => {
    expect(keyIntent(event, MAIN_PAGES)).toEqual(intent);
  });

  it("reaches the sidebar's numbered pages by their digits, and only them", () => {
    expect(keyIntent(press("7"), MAIN_PAGES)).toEqual({ kind: "page", page: "scratchpad" });
    expect(keyIntent(press("9"), MAIN_PAGES)).toBeNull();
    expect(keyIntent(press("x"), MAIN_PAGES)).toBeNull();
  });
});
