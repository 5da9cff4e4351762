import { describe, expect, it } from "vitest";
import { defaultLibrary } from "./library";
import { restoreUndo } from "./undo";

describe("restoreUndo", () => {
  const library = { ...defaultLibrary(), dictionaryWords: ["a", "b"], snippets: [{ id: "s1", trigger: "sig", content: "x" }] };

  it.each([
    ["a word at its index", { token: "t", kind: "dictionary" as const, item: "c", index: 1 }, ["a", "c", "b"]],
    ["a word past the end, clamped", { token: "t", kind: "dictionary" as const, item: "c", index: 9 }, ["a", "b", "c"]],
  ])("puts back %s", (_label, undo, words) => {
    const outcome = restoreUndo(library, undo);
    expect(outcome.restored && outcome.library.dictionaryWords).toEqual(words);
  });

  it.each([
    [{ token: "t", kind: "dictionary" as const, item: "A", index: 0 }, "dictionary.toast.duplicate", { word: "A" }],
    [{ token: "t", kind: "snippet" as const, item: { id: "s2", trigger: "SIG", content: "y" }, index: 0 }, "snippets.toast.duplicate", { trigger: "SIG" }],
    [{ token: "t", kind: "snippet" as const, item: { id: "s1", trigger: "other", content: "y" }, index: 0 }, "snippets.toast.duplicate", { trigger: "other" }],
  ])("refuses a duplicate %#", (undo, messageKey, params) => {
    expect(restoreUndo(library, undo)).toEqual({ restored: false, messageKey, params });
  });
});
