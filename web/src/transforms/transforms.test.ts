import { describe, expect, it } from "vitest";
import { defaultSettings } from "../library/settings";
import { checkCustomShortcut, numberedList, previewLifetimeMinutes, runTransform, undoTransform, validateCustomTransform, wordDiff } from "./transforms";

const START = Date.parse("2026-03-05T10:00:00.000Z");
const MINUTE = 60_000;
const source = (text: string) => ({ destination: "home" as const, text });

describe("local transforms", () => {
  it.each([
    ["«a, b; c» becomes three numbered lines", "a, b; c", "1. a\n2. b\n3. c"],
    ["one piece stays as it is", "abc", "abc"],
    ["a decimal comma does not split", "2,5 kg, 3 l", "1. 2,5 kg\n2. 3 l"],
    ["line feeds split and empty pieces drop", "lait\n\n, pain;", "1. lait\n2. pain"],
  ])("numbered list: %s", (_case, text, expected) => {
    expect(numberedList(text)).toBe(expected);
  });

  it("removes fillers and repeats with French spacing", async () => {
    const outcome = await runTransform({
      request: { id: "removeFillers", action: "removeFillers", label: "x" },
      source: source("Euh, bonjour bonjour"),
      lifetimeMinutes: 10,
      run: () => Promise.reject(new Error("not called")),
    });
    expect(outcome).toMatchObject({ applied: true, preview: { result: "bonjour" } });
  });
});

describe("runTransform", () => {
  const request = { id: "concise", action: "concise" as const, label: "Rendre plus court" };

  it.each([
    ["a blank source", "  \n", () => Promise.resolve("x"), "emptySource"],
    ["a blank answer", "texte", () => Promise.resolve("  "), "emptyResult"],
    ["a failed call", "texte", () => Promise.reject(new Error("hors ligne")), "error"],
  ])("fails on %s", async (_case, text, run, reason) => {
    const outcome = await runTransform({ request, source: source(text), lifetimeMinutes: 10, run });
    expect(outcome).toMatchObject({ failed: true, reason });
  });

  it("applies a result identical to its source, and the diff shows no change", async () => {
    const outcome = await runTransform({
      request,
      source: { destination: "scratchpad", text: "Même texte", noteId: "n1" },
      lifetimeMinutes: 5,
      run: async (t) => t,
      now: () => START,
    });
    expect(outcome).toEqual({
      applied: true,
      preview: { original: "Même texte", result: "Même texte", destination: "scratchpad", noteId: "n1", expiresAt: "2026-03-05T10:05:00.000Z" },
    });
    const diff = wordDiff("Même texte", "Même texte");
    expect([diff.added, diff.removed, diff.segments.map((s) => s.kind)]).toEqual([0, 0, ["unchanged"]]);
  });

  it.each([
    [1, 1],
    [30, 30],
    [0, 10],
    [15, 10],
    [Number.NaN, 10],
  ])("keeps the preview %s minutes → %s", (setting, minutes) => {
    expect(previewLifetimeMinutes(setting)).toBe(minutes);
  });
});

describe("undoTransform", () => {
  const preview = {
    original: "long texte original",
    result: "texte court",
    destination: "home" as const,
    expiresAt: new Date(START + 10 * MINUTE).toISOString(),
  };
  it.each([
    ["11 minutes later", "texte court", START + 11 * MINUTE, "expired"],
    ["after the text was edited", "texte court!", START + MINUTE, "edited"],
    ["in time", "texte court", START + MINUTE, { restore: "long texte original" }],
  ])("%s", (_case, current, now, expected) => {
    expect(undoTransform(preview, current, now)).toEqual(expected);
  });

  it("treats an unreadable expiry as expired", () => {
    expect(undoTransform({ ...preview, expiresAt: "bientôt" }, "texte court", START)).toBe("expired");
  });
});

describe("wordDiff", () => {
  const words = (prefix: string, count: number) => Array.from({ length: count }, (_, i) => `${prefix}${i}`);

  it("marks the changed words of a short text and keeps each word's separator", () => {
    const diff = wordDiff("Le  chat dort\nici", "Le chien dort\nlà ici");
    expect(diff.segments).toEqual([
      { kind: "unchanged", words: ["Le"], text: "Le", position: 0 },
      { kind: "removed", words: ["chat"], text: "chat", position: 1 },
      { kind: "inserted", words: ["chien"], text: "chien", position: 2 },
      { kind: "unchanged", words: ["dort"], text: "dort", position: 3 },
      { kind: "inserted", words: ["là"], text: "là", position: 4 },
      { kind: "unchanged", words: ["ici"], text: "ici", position: 5 },
    ]);
    expect([diff.added, diff.removed]).toEqual([2, 1]);
  });

  it("diffs a 1,201-word text changed in the middle precisely", () => {
    const original = words("w", 1201);
    const changed = [...original];
    changed[600] = "nouveau";
    const diff = wordDiff(original.join(" "), changed.join(" "));
    expect(diff.segments.map((s) => [s.kind, s.words.length])).toEqual([
      ["unchanged", 600],
      ["removed", 1],
      ["inserted", 1],
      ["unchanged", 600],
    ]);
  });

  it("shows 1,300 different words as all removed, then all inserted", () => {
    const diff = wordDiff(words("a", 1300).join(" "), words("b", 1300).join(" "));
    expect(diff.segments.map((s) => [s.kind, s.words.length])).toEqual([
      ["removed", 1300],
      ["inserted", 1300],
    ]);
    expect([diff.added, diff.removed]).toEqual([1300, 1300]);
  });

  it("gives no segment for two empty texts", () => {
    expect(wordDiff("", "  ")).toEqual({ segments: [], added: 0, removed: 0 });
  });
});

describe("custom transforms", () => {
  it.each([
    ["a 100-character name", "n".repeat(100), "Fais court", { name: "n".repeat(100), instruction: "Fais court" }],
    ["a 101-character name", "n".repeat(101), "Fais court", "tooLong"],
    ["a 2,001-character instruction", "Nom", "i".repeat(2001), "tooLong"],
    ["a blank instruction", "Nom", "   ", "required"],
    ["values to trim", "  Nom ", " Fais court\n", { name: "Nom", instruction: "Fais court" }],
  ])("validates %s", (_case, name, instruction, expected) => {
    expect(validateCustomTransform(name, instruction)).toEqual(expected);
  });

  const transforms = [
    { id: "t1", name: "Traduire", instruction: "x", shortcut: "Ctrl+Alt+T" },
    { id: "t2", name: "Poli", instruction: "y" },
  ];
  it.each([
    ["another transform's shortcut", "Ctrl+Alt+T", "t2", { accepted: false, code: "collision" }],
    ["its own shortcut again", "Ctrl+Alt+T", "t1", { accepted: true }],
    ["a slot's shortcut", "Ctrl+Alt+S", null, { accepted: false, code: "collision" }],
    ["a free combination", "Ctrl+Alt+J", null, { accepted: true }],
    ["a key without modifier", "J", null, { accepted: false, code: "noModifier" }],
  ])("checks %s", (_case, shortcut, id, expected) => {
    expect(checkCustomShortcut(shortcut, { ...defaultSettings() }, transforms, id)).toMatchObject(expected);
  });

  it("names the transform it collides with", () => {
    expect(checkCustomShortcut("Ctrl+Alt+T", { ...defaultSettings() }, transforms, null)).toMatchObject({ params: { slot: "Traduire" } });
  });
});
