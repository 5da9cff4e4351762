import { describe, expect, it } from "vitest";
import {
  type DictionaryTriple,
  addDictionaryTerm,
  filterDictionary,
  removeDictionaryTerm,
  saveDictionaryPronunciation,
  starredFirstVocabulary,
  toggleDictionaryStar,
} from "./terms";

const triple = (words: string[], aliases: Record<string, string> = {}, starred: string[] = []): DictionaryTriple => ({ words, aliases, starred });
const changed = (c: ReturnType<typeof addDictionaryTerm>) => {
  if ("error" in c) throw new Error(`refused: ${c.error.key}`);
  return c;
};

describe("terms", () => {
  it.each([
    ["kubernetes", "dictionary.error.duplicate"],
    ["   ", "dictionary.error.termRequired"],
    ["x".repeat(201), "dictionary.error.termRequired"],
  ])("refuses %j", (typed, key) => {
    const answer = addDictionaryTerm(triple(["Kubernetes"]), typed);
    expect("error" in answer && answer.error.key).toBe(key);
  });

  it("adds a trimmed term of 200 code points in collation order", () => {
    const long = "é".repeat(199) + "😀";
    const added = changed(addDictionaryTerm(triple(["zèbre", "Abricot"]), `  ${long} `, "fr"));
    expect(added.triple.words).toEqual(["Abricot", long, "zèbre"]);
    expect(added.toast).toEqual({ key: "dictionary.toast.termAdded", params: { word: long } });
    expect(changed(addDictionaryTerm(triple(["ecole"]), "École", "fr")).triple.words).toEqual(["ecole", "École"]);
  });

  it("keeps pronunciations unique ignoring case and edits only the key being edited", () => {
    const first = changed(saveDictionaryPronunciation(triple([]), " cube nettes ", "Kubernetes", null));
    expect(first.triple).toEqual(triple(["Kubernetes"], { "cube nettes": "Kubernetes" }));
    expect(first.toast.params).toEqual({ alias: "cube nettes", word: "Kubernetes" });
    const twice = saveDictionaryPronunciation(first.triple, "Cube Nettes", "Kubernetes", null);
    expect("error" in twice && twice.error.key).toBe("dictionary.error.aliasExists");
    const edited = changed(saveDictionaryPronunciation(first.triple, "cube net", "Kubernetes", "cube nettes"));
    expect(edited.triple.aliases).toEqual({ "cube net": "Kubernetes" });
    // Re-saving the edited key under another case is no collision with itself.
    expect("triple" in saveDictionaryPronunciation(first.triple, "CUBE NETTES", "Kubernetes", "cube nettes")).toBe(true);
    const blank = saveDictionaryPronunciation(first.triple, "cube", " ", null);
    expect("error" in blank && blank.error.key).toBe("dictionary.error.aliasFieldsRequired");
  });

  it("removes a term with its stars but keeps the pronunciations that write it", () => {
    const { triple: after } = removeDictionaryTerm(triple(["API", "Kubernetes"], { "a p i": "API" }, ["api"]), "API");
    expect(after).toEqual(triple(["Kubernetes"], { "a p i": "API" }, []));
  });

  it("toggles a star ignoring case", () => {
    const off = toggleDictionaryStar(triple(["API"], {}, ["API"]), "api");
    expect([off.starred, off.triple.starred, off.toast.key]).toEqual([false, [], "dictionary.toast.unstarred"]);
    const on = toggleDictionaryStar(off.triple, "API");
    expect([on.starred, on.triple.starred]).toEqual([true, ["API"]]);
  });

  it("filters by match form, starred terms first, pronunciations by either side", () => {
    const t = triple(["Bêta", "Alpha", "Bécane", "Kubernetes"], { "cube nettes": "Kubernetes", "be ta": "Bêta" }, ["Bécane"]);
    expect(filterDictionary(t, " be ", "fr")).toEqual({
      terms: ["Bécane", "Bêta", "Kubernetes"],
      pronunciations: [
        { spoken: "be ta", written: "Bêta" },
        { spoken: "cube nettes", written: "Kubernetes" },
      ],
    });
    expect(filterDictionary(t, "", "fr").terms).toEqual(["Bécane", "Alpha", "Bêta", "Kubernetes"]);
  });

  it("orders the vocabulary starred first, each term once", () => {
    expect(starredFirstVocabulary(["API", "Kubernetes", "api", "Zed"], ["zed", "kubernetes"])).toEqual(["Kubernetes", "Zed", "API"]);
  });
});
