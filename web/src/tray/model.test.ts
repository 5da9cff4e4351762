import { describe, expect, it } from "vitest";
import { translate } from "../i18n/translate";
import { defaultSettings } from "../library/settings";
import { createCommands } from "../shell";
import { buildTrayModel, notifyCategory, trayCommandAction, trayCommandSettings } from "./model";

const inputs = { settings: defaultSettings(), signedIn: true, recording: true, meetingActive: true, busy: false, hasTranscript: true };

describe("tray model", () => {
  it("follows the interface language and shows a meeting over a dictation", () => {
    const fr = buildTrayModel(inputs, (k) => translate(k, "fr"));
    const en = buildTrayModel(inputs, (k) => translate(k, "en"));
    expect(fr.activity).toBe("meeting");
    expect(fr.labels.open).toBe("Afficher la fenêtre Tovrelin");
    expect(en.labels.open).toBe("Show Tovrelin window");
    expect(fr.languages).toHaveLength(101);
    expect(fr.languages[0]).toEqual({ value: "system", label: "Langue du système" });
    expect(fr.targets.map((t) => t.value)).toEqual(["fr-FR", "en-US", "es-ES", "de-DE", "it-IT", "pt-BR"]);
    expect(Object.keys(fr)).toEqual([
      "labels",
      "signedIn",
      "activity",
      "busy",
      "hasTranscript",
      "autoInsert",
      "liveInsertion",
      "translationEnabled",
      "spokenLanguage",
      "translationTarget",
      "languages",
      "targets",
    ]);
  });

  it.each([
    [{ command: "setSpokenLanguage", value: "auto" }, { language: "auto" }],
    [{ command: "setSpokenLanguage", value: "xx-YY" }, null],
    [{ command: "setTranslationTarget", value: "pt-PT" }, null],
    [{ command: "setTranslationTarget", value: "pt-BR" }, { translationLanguage: "pt-BR" }],
    [{ command: "setAutoInsert", value: "true" }, null],
    [{ command: "setAutoInsert", value: false }, { autoInsert: false }],
    [{ command: "setLiveInsertion", value: true }, { liveInsertionEnabled: true }],
    [{ command: "setTranslation", value: true }, { liveTranslation: true }],
    [{ command: "copyLast" }, null],
  ])("%j asks for %j", (command, patch) => {
    expect(trayCommandSettings(command)).toEqual(patch);
  });

  it("notifies only an enabled category and only on a true answer", async () => {
    const calls: unknown[] = [];
    const { notifyCategory: notify } = createCommands(async (c, a) => {
      calls.push([c, a]);
      return true;
    });
    const settings = defaultSettings();
    expect(await notifyCategory(notify, settings, "dictionaryLearning", { title: "Tovrelin", body: "b" })).toBe(false);
    settings.notificationCategoriesEnabled.dictionaryLearning = true;
    expect(await notifyCategory(notify, settings, "dictionaryLearning", { title: "Tovrelin", body: "b" })).toBe(true);
    expect(
      await notifyCategory(
        async () => {
          throw new Error("x");
        },
        settings,
        "dictionaryLearning",
        { title: "T", body: "b" },
      ),
    ).toBe(false);
    expect(calls).toEqual([["notify_category", { category: "dictionaryLearning", title: "Tovrelin", body: "b", day: null }]]);
  });

  it.each([
    [{ command: "setLiveInsertion", value: false }, false, "", { kind: "settings", patch: { liveInsertionEnabled: false } }],
    [{ command: "setLiveInsertion", value: "no" }, false, "", null],
    [{ command: "toggleDictation" }, false, "", { kind: "toggleDictation" }],
    [{ command: "cancelDictation" }, false, "", null],
    [{ command: "cancelDictation" }, true, "", { kind: "cancelDictation" }],
    [{ command: "copyLast" }, false, "", null],
    [{ command: "copyLast" }, false, "Bonjour", { kind: "copyLast", text: "Bonjour" }],
    [{ command: "openSettings" }, true, "", { kind: "openSettings" }],
    [{ command: "quit" }, false, "", null],
  ])("%j while recording %s with newest text %j acts as %j", (command, recording, newestText, action) => {
    expect(trayCommandAction(command, { recording, newestText })).toEqual(action);
  });
});
