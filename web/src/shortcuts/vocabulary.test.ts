import { translate } from "../i18n/translate";
import { canonicalShortcut, existingShortcutsBySlotLabel, parseShortcut, shortcutDisplayText, shortcutVerdictMessageKey, validateShortcut } from "./vocabulary";
import { defaultSettings } from "../library/settings";

describe("reading and writing a combination", () => {
  it.each([
    ["maj+ctrl+entrée", "Ctrl+Shift+Enter", "Ctrl+Maj+Entrée", "Ctrl+Shift+Enter"],
    ["Alt+Space", "Alt+Space", "Alt+Espace", "Alt+Space"],
    [" control + option + é ", "Ctrl+Alt+E", "Ctrl+Alt+E", "Ctrl+Alt+E"],
    ["⌘⇧k", "Shift+Win+K", "Maj+Super+K", "Shift+Super+K"],
    ["super+ctrl+ctrl+f5", "Ctrl+Win+F5", "Ctrl+Super+F5", "Ctrl+Super+F5"],
    ["Ctrl+Échap", "Ctrl+Esc", "Ctrl+Échap", "Ctrl+Esc"],
    ["ctrl+alt+suppr", "Ctrl+Alt+Delete", "Ctrl+Alt+Suppr", "Ctrl+Alt+Delete"],
    ["Ctrl+Tabulation", "Ctrl+Tab", "Ctrl+Tab", "Ctrl+Tab"],
    ["alt+up", "Alt+Up", "Alt+Flèche haut", "Alt+Up arrow"],
    ["cmdorcontrol+retour arrière", "Ctrl+Backspace", "Ctrl+Retour arrière", "Ctrl+Backspace"],
    ["ctrl++", "Ctrl", "Ctrl", "Ctrl"],
    ["", "", "", ""],
  ])("%j → canonical %j, French %j, English %j", (text, canonical, french, english) => {
    expect(canonicalShortcut(text)).toBe(canonical);
    expect(shortcutDisplayText(text)).toBe(french);
    expect(shortcutDisplayText(text, "en")).toBe(english);
    // The canonical form reads back to itself.
    expect(canonicalShortcut(canonical)).toBe(canonical);
  });

  it("keeps keys in typing order and modifiers in their fixed order", () => {
    expect(parseShortcut("a+shift+b+ctrl")).toEqual({ modifiers: ["ctrl", "shift"], keys: ["A", "B"] });
  });
});

describe("validateShortcut", () => {
  const existing = existingShortcutsBySlotLabel({
    ...defaultSettings(),
    shortcut: "Alt+Space",
    copyShortcuts: ["Ctrl+Alt+C", " ctrl+maj+c "],
    pasteShortcuts: ["Ctrl+Alt+C"],
  });

  it.each([
    ["", "mainKeyRequired", { example: "Alt+Espace" }],
    ["Ctrl+Super", "mainKeyRequired", { example: "Alt+Espace" }],
    ["Super", "mainKeyRequired", { example: "Alt+Espace" }],
    ["Ctrl+A+B", "mainKeyUnique", {}],
    ["espace", "noModifier", { key: "Espace", modifiers: "Ctrl, Alt, Maj ou Super" }],
    ["Win+l", "reserved", { shortcut: "Super+L", system: "Linux", usage: "Verrouiller la session" }],
    ["ctrl+alt+suppr", "reserved", { shortcut: "Ctrl+Alt+Suppr", system: "Linux", usage: "Fermer la session ou redémarrer" }],
    ["alt+tab", "reserved", { shortcut: "Alt+Tab", system: "Linux", usage: "Basculer entre les fenêtres" }],
    ["ctrl+alt+backspace", "reserved", { shortcut: "Ctrl+Alt+Retour arrière", system: "X11", usage: "Arrêter le serveur graphique" }],
    ["alt+ctrl+f3", "reserved", { shortcut: "Ctrl+Alt+F3", system: "Linux", usage: "Passer à la console 3" }],
    // Ctrl+Alt+C is in Copier and Coller: Coller comes first by code units.
    ["maj+ctrl+c", "collision", { shortcut: "Ctrl+Maj+C", slot: "Copier" }],
    ["ctrl+alt+c", "collision", { shortcut: "Ctrl+Alt+C", slot: "Coller" }],
  ])("%j while editing Dictée → %s", (combination, code, params) => {
    expect(validateShortcut(combination, { slot: "Dictée", existing })).toEqual({ accepted: false, code, params });
  });

  it.each([
    ["Maj+A", "Dictée"],
    ["Alt+Space", "Dictée"],
    ["Ctrl+Delete", "Dictée"],
    ["Ctrl+F25", "Dictée"],
  ])("accepts %j for %s", (combination, slot) => {
    expect(validateShortcut(combination, { slot, existing })).toEqual({ accepted: true });
  });

  it("checks in order: a reserved combination held by another slot is reported as reserved", () => {
    const verdict = validateShortcut("Alt+F4", { slot: "Copier", existing: { Dictée: "Alt+F4" } });
    expect(verdict).toMatchObject({ code: "reserved" });
  });

  it("names the other slot in the user's language and fills the English message", () => {
    const verdict = validateShortcut("Alt+Espace", { slot: "Copier", existing, language: "en" });
    expect(verdict).toEqual({ accepted: false, code: "collision", params: { shortcut: "Alt+Space", slot: "Dictation" } });
    if (verdict.accepted) throw new Error("accepted");
    expect(translate(shortcutVerdictMessageKey(verdict.code), "en", verdict.params)).toBe("Alt+Space is already assigned to “Dictation”.");
    const french = validateShortcut("Alt+Espace", { slot: "Copier", existing });
    if (french.accepted) throw new Error("accepted");
    expect(translate(shortcutVerdictMessageKey(french.code), "fr", french.params)).toBe("Alt+Espace est déjà attribué à « Dictée ».");
  });

  it("honours a given reserved list", () => {
    expect(validateShortcut("Alt+Tab", { slot: "Dictée", existing: {}, reserved: [] })).toEqual({ accepted: true });
  });
});

describe("existingShortcutsBySlotLabel", () => {
  it("joins the lists and falls back to the single texts of older settings", () => {
    const map = existingShortcutsBySlotLabel({
      shortcut: "Alt+Space",
      copyShortcut: "Ctrl+Alt+C",
      voiceCommandShortcuts: ["A", "B"],
      pasteShortcut: "ignored",
    });
    expect(map).toEqual({
      Dictée: "Alt+Space",
      Copier: "Ctrl+Alt+C",
      Coller: "",
      Brouillon: "",
      "Commande vocale": "A; B",
      "Mains libres": "",
      "Dictée vers Slack": "",
      "Dictée vers e-mail": "",
      "Dictée vers agenda": "",
    });
  });
});
