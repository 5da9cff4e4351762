import { translate } from "../i18n/translate";
import { defaultSettings } from "../library/settings";
import { type ShortcutCheck, registerShortcutsFromSettings, shortcutRegistration } from "./registration";

describe("shortcutRegistration", () => {
  it.each([
    ["toggle", "toggle"],
    ["hold", "hold"],
    ["holdOrDoubleTap", "hold"],
  ] as const)("sends %s as %s, canonical combinations, and the transforms that have a shortcut", (shortcutMode, mode) => {
    const settings = { ...defaultSettings(), shortcutMode, shortcut: "maj+ctrl+f9", copyShortcuts: ["Ctrl+Alt+C", "ctrl+alt+espace"] };
    const registration = shortcutRegistration(settings, [{ id: "a", shortcut: "alt+ctrl+1" }, { id: "b", shortcut: "  " }, { id: "c" }]);
    expect(registration).toEqual({
      dictation: ["Ctrl+Shift+F9"],
      copy: ["Ctrl+Alt+C", "Ctrl+Alt+Space"],
      paste: [],
      scratchpad: ["Ctrl+Alt+S"],
      voiceCommand: ["Ctrl+Alt+K"],
      handsFree: [],
      dictateToSlack: [],
      dictateToEmail: [],
      dictateToCalendar: [],
      transforms: [["transform:a", "Ctrl+Alt+1"]],
      mode,
    });
  });
});

describe("registerShortcutsFromSettings", () => {
  function run(register: () => Promise<unknown>) {
    const log: string[] = [];
    let check: ShortcutCheck | null = null;
    const done = registerShortcutsFromSettings(shortcutRegistration({ ...defaultSettings(), shortcut: "maj+alt+espace" }, []), {
      register: async (r) => {
        log.push(`register_shortcuts:${r.dictation.join()}`);
        return register();
      },
      resetPressMachine: () => log.push("reset"),
      setCheck: (c) => (check = c),
      notice: (text) => log.push(`notice:${text}`),
      t: (key, params) => translate(key, "fr", params),
      language: "fr",
    });
    return done.then((ok) => ({ ok, log, check }));
  }

  it("resets the press machine, registers, and reports the shortcut active", async () => {
    const { ok, log, check } = await run(async () => null);
    expect(ok).toBe(true);
    expect(log).toEqual(["reset", "register_shortcuts:Alt+Shift+Space"]);
    expect(check).toEqual({ state: "ok", detail: "diagnostics.check.shortcutActive", params: { shortcut: "Alt+Maj+Espace" } });
  });

  it("shows a refusal as the check's error and the notice", async () => {
    const { ok, log, check } = await run(() => Promise.reject({ code: "shortcutStartFailed", message: "Impossible", detail: "Alt+Space est pris" }));
    expect(ok).toBe(false);
    const text = "Impossible de démarrer le raccourci global : Alt+Space est pris";
    expect(check).toEqual({ state: "error", detail: text });
    expect(log.at(-1)).toBe(`notice:Ce raccourci n’a pas pu être activé : ${text}`);
  });
});
