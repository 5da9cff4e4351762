import { describe, expect, it } from "vitest";
import { LANGUAGES, LANGUAGE_CHOICES, languageChoice, languageDisplayName, resolveProcessingLanguage, resolveSpokenLanguage } from "./languages";

describe("languages", () => {
  it("lists 99 languages and 101 choices with their badges", () => {
    expect(LANGUAGES).toHaveLength(99);
    expect(LANGUAGE_CHOICES).toHaveLength(101);
    expect(LANGUAGE_CHOICES.slice(0, 3).map((c) => c.badge)).toEqual(["globe", "globe", "FR"]);
    expect(LANGUAGE_CHOICES.find((c) => c.value === "haw-US")?.badge).toBe("HAW");
  });

  it.each([
    ["system", ["pt-BR", "fr-FR"], "pt-PT"],
    ["system", ["xx-YY"], "en-US"],
    ["system", [], "en-US"],
    ["system", ["", "de_AT"], "de-DE"],
    ["auto", ["fr-FR"], "auto"],
    ["it-IT", ["fr-FR"], "it-IT"],
  ])("resolves %s with %j to %s", (setting, tags, expected) => {
    expect(resolveSpokenLanguage(setting, tags)).toBe(expected);
  });

  it("resolves processing, display names and choices", () => {
    expect(resolveProcessingLanguage("auto", ["fr-CA"])).toBe("fr-FR");
    expect(languageDisplayName("pt-BR")).toBe("Português");
    expect(languageDisplayName("xx-ZZ")).toBe("xx-ZZ");
    expect(languageChoice("nope").value).toBe("system");
  });
});
