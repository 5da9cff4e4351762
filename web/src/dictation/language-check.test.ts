import { detectWrongLanguage } from "./language-check";

describe("detectWrongLanguage", () => {
  it.each<[string, string, string, { detected: string } | null]>([
    ["French spoken, English set", "Je pense que nous avons une réunion dans la salle", "en-US", { detected: "fr" }],
    ["French spoken, French set", "Je pense que nous avons une réunion dans la salle", "fr-FR", null],
    ["five foreign words", "je suis dans la maison", "en", null],
    ["English markers above 8 %", "Je pense que nous allons à la réunion and the team is here", "en", null],
    ["German spoken, Italian set", "Ich glaube, dass wir nicht mit dem Auto fahren", "it_IT", { detected: "de" }],
    ["apostrophes keep a word whole", "l’homme qu’il voit n’est pas très loin de la ville", "en", { detected: "fr" }],
    ["an unchecked set language", "Je pense que nous avons une réunion dans la salle", "ja-JP", null],
    ["automatic language", "Je pense que nous avons une réunion dans la salle", "auto", null],
    ["too few markers", "Réunion budget projet client lundi matin salle", "en", null],
  ])("%s", (_name, text, locale, result) => {
    expect(detectWrongLanguage(text, locale)).toEqual(result);
  });

  it("gives a tie to the earlier language of the table", () => {
    // "que" is a marker of French, Spanish and Portuguese alike.
    expect(detectWrongLanguage("que que xx yy zz ww", "nl")).toEqual({ detected: "fr" });
  });
});
