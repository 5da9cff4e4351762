import { describe, expect, it } from "vitest";
import { TABLE } from "../i18n/table";
import { type KeyPress, PAGES, keyIntent, pageForDigit, pageParent } from "./navigation";
import { normalizeIsoTimestamp, parseIsoTimestamp, toIsoSeconds } from "../library/timestamps";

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
    expect(keyIntent(event)).toEqual(intent);
  });

  it("maps digits and parents", () => {
    expect(pageForDigit("7")).toBe("scratchpad");
    expect(pageForDigit("9")).toBeNull();
    expect(pageForDigit("x")).toBeNull();
    expect(pageParent("team")).toBe("settings");
    expect(pageParent("transcribeFile")).toBe("meetings");
  });
});

describe("timestamps", () => {
  it.each<[unknown, string | null]>([
    ["2026-03-05T14:07:09Z", "2026-03-05T14:07:09Z"],
    [" 2026-03-05T14:07:09.987Z ", "2026-03-05T14:07:09Z"],
    ["2026-03-05T16:07:09+02:00", "2026-03-05T14:07:09Z"],
    ["2026-03-05T16:07:09+0200", "2026-03-05T14:07:09Z"],
    ["2026-03-05T14:07:09", null],
    ["2026-03-05", null],
    [1741183629000, null],
  ])("normalises %j", (value, expected) => {
    expect(normalizeIsoTimestamp(value)).toBe(expected);
  });

  it("cuts to whole seconds", () => {
    expect(toIsoSeconds(Date.parse("2026-03-05T14:07:09.999Z"))).toBe("2026-03-05T14:07:09Z");
    expect(toIsoSeconds(new Date(0))).toBe("1970-01-01T00:00:00Z");
    expect(parseIsoTimestamp("nope")).toBeNull();
  });
});

it("names every page in the translation table", () => {
  expect(PAGES.map((p) => `nav.section.${p}`).filter((key) => !TABLE[key])).toEqual([]);
});
