import { describe, expect, it } from "vitest";
import type { CorrectionObservation } from "../library/library";
import {
  type LearningState,
  OBSERVATION_LIMIT,
  TOKEN_PREFIXES,
  confirmLearningProposal,
  currentLearningProposal,
  declineLearningProposal,
  extractCorrection,
  isSensitiveText,
  learnCorrection,
  observeDictionaryCorrection,
  undoLearning,
} from "./learning";

const empty = (): LearningState => ({
  dictionaryWords: [],
  dictionaryAliases: {},
  starredDictionaryWords: [],
  dictionaryCorrectionObservations: [],
  dictionaryLearningHistory: [],
});
const SPOKEN = "on met en ligne sur cube nettes demain";
const FINAL = "on met en ligne sur Kubernetes demain";
let ids = 0;
const newId = () => `id-${++ids}`;
const observation = (spokenText: string, dictionaryTerm: string, occurrences: number, lastObservedAt: string, declined = false): CorrectionObservation => ({
  spokenText,
  dictionaryTerm,
  occurrences,
  lastObservedAt,
  declined,
});

describe("what a correction is", () => {
  it.each([
    ["two words for one", SPOKEN, FINAL, { spokenText: "cube nettes", dictionaryTerm: "Kubernetes" }],
    ["at the start, apostrophes inside words", "l'eau de javel ici", "l’Ô de javel ici", { spokenText: "l'eau", dictionaryTerm: "l’Ô" }],
    ["three words on one side", "dites un deux trois fois", "dites Undeutroi fois", null],
    ["a digit", "version huit sortie", "version 8 sortie", null],
    ["an e-mail address in the text", "écrivez à jean.dupont+x@exemple.fr pour cube nettes", "écrivez à jean.dupont+x@exemple.fr pour Kubernetes", null],
    ["the word password", "le password de cube nettes", "le password de Kubernetes", null],
    ["a web address", "voir www.exemple.fr et cube nettes", "voir www.exemple.fr et Kubernetes", null],
    ["case only", "bonjour paris", "Bonjour Paris", null],
    ["identical words, other punctuation", "bonjour, paris", "bonjour paris!", null],
    ["more than 40 characters on one side", "le mot a", `le ${"x".repeat(41)} a`, null],
  ])("%s", (_, spoken, final, expected) => {
    expect(extractCorrection(spoken, final)).toEqual(expected);
  });

  it.each([
    ["api key", true],
    ["API_KEY", true],
    ["apikey", true],
    ["mon token", true],
    ["Bearer abc", true],
    ...TOKEN_PREFIXES.map((p) => [`clé ${p}abcdefghij`, true] as [string, boolean]),
    [`${TOKEN_PREFIXES[0]}abc`, false],
    ["tokens et secrets", false],
    ["capitale", false],
  ])("sensitive %j → %s", (text, sensitive) => {
    expect(isSensitiveText(text)).toBe(sensitive);
  });
});

describe("observing, proposing and learning", () => {
  it("turns the second same correction into the proposal", () => {
    const once = observeDictionaryCorrection(SPOKEN, FINAL, empty(), { autoLearnDictionary: false }, "2026-01-01T10:00:00.000Z", newId);
    expect([once.suggestion, once.repeatedProposal, once.changed]).toEqual([{ spokenText: "cube nettes", dictionaryTerm: "Kubernetes" }, null, true]);
    const twice = observeDictionaryCorrection(SPOKEN.toUpperCase(), FINAL, once.library, { autoLearnDictionary: false }, "2026-01-01T11:00:00.000Z", newId);
    expect(twice.library.dictionaryCorrectionObservations).toEqual([observation("cube nettes", "Kubernetes", 2, "2026-01-01T11:00:00.000Z")]);
    expect(twice.repeatedProposal?.occurrences).toBe(2);
    // A spoken form that is already a pronunciation records nothing.
    const known = { ...empty(), dictionaryAliases: { "Cube Nettes": "Kubernetes" } };
    expect(observeDictionaryCorrection(SPOKEN, FINAL, known, { autoLearnDictionary: false }, "t", newId).changed).toBe(false);
  });

  it("learns at once with automatic learning, keeping the stars of remaining terms only", () => {
    const state = { ...empty(), starredDictionaryWords: ["gone"], dictionaryWords: ["Alpha"] };
    const result = observeDictionaryCorrection(SPOKEN, FINAL, state, { autoLearnDictionary: true }, "2026-01-01T10:00:00.000Z", () => "h1");
    expect(result.learned).toEqual({
      id: "h1",
      date: "2026-01-01T10:00:00.000Z",
      spokenText: "cube nettes",
      dictionaryTerm: "Kubernetes",
      previousTerm: null,
      addedTerm: true,
      source: "suggestion",
    });
    expect([result.suggestion, result.repeatedProposal]).toEqual([null, null]);
    expect(result.library.dictionaryWords).toEqual(["Alpha", "Kubernetes"]);
    expect(result.library.dictionaryAliases).toEqual({ "cube nettes": "Kubernetes" });
    expect(result.library.starredDictionaryWords).toEqual([]);
  });

  it("chooses the proposal by count, then time, then list order, skipping declined ones and pronunciations", () => {
    const list = [
      observation("a", "A", 3, "2026-01-01T00:00:00Z", true),
      observation("b", "B", 2, "2026-01-02T00:00:00Z"),
      observation("c", "C", 2, "2026-01-03T00:00:00Z"),
      observation("d", "D", 2, "2026-01-03T00:00:00Z"),
      observation("e", "E", 5, "2026-01-01T00:00:00Z"),
    ];
    expect(currentLearningProposal(list, { E: "x" })?.spokenText).toBe("c");
    expect(currentLearningProposal(list, {})?.spokenText).toBe("e");
  });

  it("keeps at most 200 observations, dropping the one observed longest ago", () => {
    let state = empty();
    state.dictionaryCorrectionObservations = Array.from({ length: OBSERVATION_LIMIT }, (_, i) =>
      observation(`mot${String.fromCharCode(97 + (i % 26))}${i}`, "T", 1, new Date(Date.UTC(2026, 0, 1, 0, i)).toISOString()),
    );
    const oldest = state.dictionaryCorrectionObservations[0]!.spokenText;
    state = observeDictionaryCorrection(SPOKEN, FINAL, state, { autoLearnDictionary: false }, "2027-01-01T00:00:00.000Z", newId).library;
    expect(state.dictionaryCorrectionObservations).toHaveLength(OBSERVATION_LIMIT);
    expect(state.dictionaryCorrectionObservations[0]!.spokenText).toBe("cube nettes");
    expect(state.dictionaryCorrectionObservations.some((o) => o.spokenText === oldest)).toBe(false);
  });

  it("confirms and declines the current proposal", () => {
    const state = { ...empty(), dictionaryCorrectionObservations: [observation("cube nettes", "Kubernetes", 2, "2026-01-01T00:00:00Z")] };
    const confirmed = confirmLearningProposal(state, "2026-02-01T00:00:00.000Z", "h2")!;
    expect(confirmed.state.dictionaryCorrectionObservations).toEqual([]);
    expect(confirmed.state.dictionaryLearningHistory[0]).toMatchObject({ id: "h2", source: "repeatedCorrection", addedTerm: true });
    const declined = declineLearningProposal(state)!;
    expect(declined.state.dictionaryCorrectionObservations[0]!.declined).toBe(true);
    expect(currentLearningProposal(declined.state.dictionaryCorrectionObservations, {})).toBeNull();
    expect(confirmLearningProposal(empty(), "t", "x")).toBeNull();
  });
});

describe("undoing a learning", () => {
  const learnedOver = (previous: Record<string, string>, words: string[]) =>
    learnCorrection(
      { ...empty(), dictionaryWords: words, dictionaryAliases: previous },
      { spokenText: "cube nettes", dictionaryTerm: "Kubernetes" },
      "suggestion",
      "t",
      "h",
    ).state;
  const same = (s: LearningState) => s;

  it.each([
    ["restores the alias it replaced", { "cube nettes": "Kubectl" }, [], same, { "cube nettes": "Kubectl" }, []],
    ["removes the alias and the term it added", {}, [], same, {}, []],
    [
      "leaves an alias the user changed since",
      {},
      [],
      (s: LearningState) => ({ ...s, dictionaryAliases: { "cube nettes": "Kubectl" } }),
      { "cube nettes": "Kubectl" },
      [],
    ],
    [
      "keeps the term it added while another alias writes it",
      {},
      [],
      (s: LearningState) => ({ ...s, dictionaryAliases: { ...s.dictionaryAliases, "ku be": "kubernetes" } }),
      { "ku be": "kubernetes" },
      ["Kubernetes"],
    ],
    ["keeps a term it did not add", {}, ["Kubernetes"], same, {}, ["Kubernetes"]],
  ])("%s", (_, previous, words, edit, aliases, finalWords) => {
    const { state } = undoLearning(edit(learnedOver(previous, words)), "h")!;
    expect(state.dictionaryAliases).toEqual(aliases);
    expect(state.dictionaryWords).toEqual(finalWords);
    expect(state.dictionaryLearningHistory).toEqual([]);
  });

  it("ignores an id that is not in the history", () => {
    expect(undoLearning(empty(), "nope")).toBeNull();
  });
});
