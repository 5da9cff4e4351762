import { describe, expect, it } from "vitest";
import { formatPositional, pluralKey, primaryLanguage, resolveInterfaceLanguage, translate } from "./translate";

describe("translate", () => {
  it.each([
    ["an absent key shows as itself", "no.such.key", "fr", undefined, "no.such.key"],
    ["French text", "error.native.focusLost", "fr", undefined, "Le champ visé n’est plus au premier plan."],
    ["English text", "error.native.focusLost", "en", undefined, "The target field is no longer in the foreground."],
    ["another language falls back to English", "nav.section.home", "de-DE", undefined, "Home"],
    ["a regional French tag", "nav.section.home", "fr-CA", undefined, "Accueil"],
    ["named placeholders are filled", "history.count.dictationsOne", "en", { count: 1 }, "1 dictation"],
    ["a missing parameter leaves its placeholder", "backup.message.saved", "en", { other: "x" }, "Backup saved to {file}."],
    ["no parameters keep {detail}", "error.native.sessionVaultUnavailable", "fr", undefined, "Le coffre de session n’a pas répondu : {detail}"],
  ])("%s", (_label, key, language, params, expected) => {
    expect(translate(key, language, params)).toBe(expected);
  });

  it("prefers the Linux wording on a Linux host", () => {
    expect(translate("error.native.sessionVaultRequiresWindows", "fr", undefined, true)).toBe(
      "Le coffre de session nécessite le trousseau de clés du système.",
    );
    expect(translate("error.native.sessionVaultRequiresWindows", "fr", undefined, false)).toContain("Windows");
  });

  it.each([
    ["auto", "fr-CA", "fr"],
    ["auto", "de-DE", "en"],
    ["en", "fr-FR", "en"],
    ["fr", "en-US", "fr"],
  ])("resolves %s with the system tag %s to %s", (setting, tag, expected) => {
    expect(resolveInterfaceLanguage(setting, tag)).toBe(expected);
  });

  it("fills positional placeholders in order", () => {
    const t = (key: string) => translate(key, "fr");
    expect(formatPositional(t, { key: "dictation.wrongLanguage.warning", params: ["anglais", "français"] })).toBe(
      "Vous semblez parler anglais alors que la dictée attend français.",
    );
  });

  it("picks plural keys by the language's rules", () => {
    expect(pluralKey("history.count.dictations", 1, "en")).toBe("history.count.dictationsOne");
    expect(pluralKey("history.count.dictations", 2, "en")).toBe("history.count.dictationsMany");
    expect(pluralKey("history.count.dictations", 0, "fr")).toBe("history.count.dictationsOne");
    expect(primaryLanguage("pt_BR")).toBe("pt");
  });

  // French counts 0 and 1 as one; English only 1.
  it.each([
    ["fr", 0, "0 terme ou prononciation", "0 texte rapide", "0 terme importé."],
    ["fr", 1, "1 terme ou prononciation", "1 texte rapide", "1 terme importé."],
    ["fr", 2, "2 termes et prononciations", "2 textes rapides", "2 termes importés."],
    ["fr", 5, "5 termes et prononciations", "5 textes rapides", "5 termes importés."],
    ["en", 0, "0 terms and pronunciations", "0 quick texts", "0 terms imported."],
    ["en", 1, "1 term or pronunciation", "1 quick text", "1 term imported."],
    ["en", 2, "2 terms and pronunciations", "2 quick texts", "2 terms imported."],
    ["en", 5, "5 terms and pronunciations", "5 quick texts", "5 terms imported."],
  ] as const)("counts in %s: %i", (language, count, terms, quickTexts, imported) => {
    const counted = (base: string) => translate(pluralKey(base, count, language), language, { count: String(count) });
    expect([counted("dictionary.list.count"), counted("quickTexts.list.count"), counted("dictionary.toast.imported")]).toEqual([terms, quickTexts, imported]);
  });
});
