import { describe, expect, it } from "vitest";
import { translate } from "../i18n/translate";
import { defaultSettings, type Settings } from "../library/settings";
import { checkDictationShortcut, checkNewCombination, mouseButtonFromField, removeCombination, shortcutVerdictText } from "./shortcut-settings";

const fr = (key: string, params?: Record<string, string | number>) => translate(key, "fr", params, true);
const settings = (patch: Partial<Settings> = {}): Settings => ({ ...defaultSettings(), ...patch });
const transforms = [
  { id: "t1", shortcut: "Ctrl+Alt+T" },
  { id: "blank", shortcut: " " },
];

describe("dictation shortcut field", () => {
  it.each(["Alt+Space", "alt+space", " Alt + Space ", "Alt+Espace", "espace+alt"])("%j is the stored combination: nothing is sent", (typed) => {
    expect(checkDictationShortcut(typed, settings(), transforms, "fr")).toEqual({ kind: "unchanged" });
  });

  it.each([
    ["Win+L", "« Win+L » : Super+L est réservé par Linux (Verrouiller la session).", "Super+L est réservé par Linux (Verrouiller la session)."],
    ["K", "", "« K » seul n’est pas un raccourci global : ajoutez Ctrl, Alt, Maj ou Super."],
    ["Ctrl+Alt+S", "", "Ctrl+Alt+S est déjà attribué à « Brouillon »."],
    ["Ctrl+K+L", "", "Le raccourci clavier doit contenir une seule touche principale."],
  ])("refuses %j", (typed, _unused, message) => {
    const checked = checkDictationShortcut(typed, settings(), transforms, "fr");
    expect(checked.kind).toBe("refused");
    if (checked.kind === "refused") expect(shortcutVerdictText(checked.refusal, fr)).toBe(message);
  });

  it("tries the new combination with every other shortcut and the transforms", () => {
    const checked = checkDictationShortcut("ctrl+shift+d", settings({ shortcutMode: "holdOrDoubleTap" }), transforms, "fr");
    expect(checked.kind).toBe("accepted");
    if (checked.kind !== "accepted") return;
    expect(checked.accepted.fields).toEqual({ shortcut: "Ctrl+Shift+D" });
    expect(checked.accepted.registration).toMatchObject({
      dictation: ["Ctrl+Shift+D"],
      copy: ["Ctrl+Alt+C"],
      scratchpad: ["Ctrl+Alt+S"],
      transforms: [["transform:t1", "Ctrl+Alt+T"]],
      mode: "hold",
    });
  });
});

describe("slot editor", () => {
  it("refuses another slot's combination by that slot's name, and its own by its own", () => {
    const other = checkNewCombination("Ctrl+Alt+S", settings(), "copy", [], "fr");
    expect("refusal" in other && shortcutVerdictText(other.refusal, fr)).toBe("Ctrl+Alt+S est déjà attribué à « Brouillon ».");
    const own = checkNewCombination("ctrl+alt+c", settings(), "copy", [], "fr");
    expect("refusal" in own && shortcutVerdictText(own.refusal, fr)).toBe("Ctrl+Alt+C est déjà attribué à « Copier ».");
  });

  it("asks for a main key when the field is empty", () => {
    const empty = checkNewCombination("   ", settings(), "paste", [], "fr");
    expect("refusal" in empty && shortcutVerdictText(empty.refusal, fr)).toBe("Choisissez une touche principale, par exemple Alt+Espace.");
  });

  it("refuses a fifth combination with its own message, not a collision", () => {
    const full = settings({ pasteShortcuts: ["Ctrl+Alt+1", "Ctrl+Alt+2", "Ctrl+Alt+3", "Ctrl+Alt+4"] });
    const fifth = checkNewCombination("Ctrl+Alt+5", full, "paste", [], "fr");
    expect("refusal" in fifth && fifth.refusal.code).toBe("slotFull");
    expect("refusal" in fifth && shortcutVerdictText(fifth.refusal, fr)).toBe("Ce raccourci a déjà 4 combinaisons, le maximum : retirez-en une d’abord.");
  });

  it("adds in canonical form, registering hold for hold-or-double-tap, with the transforms", () => {
    const added = checkNewCombination("maj+ctrl+p", settings({ shortcutMode: "holdOrDoubleTap" }), "paste", transforms, "fr");
    expect("accepted" in added).toBe(true);
    if (!("accepted" in added)) return;
    expect(added.accepted.fields).toEqual({ pasteShortcuts: ["Ctrl+Shift+P"] });
    expect(added.accepted.registration).toMatchObject({ paste: ["Ctrl+Shift+P"], mode: "hold", transforms: [["transform:t1", "Ctrl+Alt+T"]] });
  });

  it("removes by position", () => {
    const removed = removeCombination(settings({ copyShortcuts: ["Ctrl+Alt+C", "Ctrl+Alt+V"] }), "copy", 0, transforms);
    expect(removed.fields).toEqual({ copyShortcuts: ["Ctrl+Alt+V"] });
    expect(removed.registration.copy).toEqual(["Ctrl+Alt+V"]);
    expect(removed.registration.transforms).toHaveLength(1);
  });
});

describe("mouse button field", () => {
  it.each([
    ["1", 2],
    ["3", 2],
    ["4", 3],
    ["32", 31],
    ["40", 31],
    ["7.9", 6],
    ["", 2],
    ["abc", null],
  ])("typing %j stores %j", (typed, stored) => {
    expect(mouseButtonFromField(typed)).toBe(stored);
  });
});
