import { describe, expect, it } from "vitest";
import { matchFolded, matchForm } from "../text/notions";
import { makeConsent, makeMeetingRecord } from "./record";
import { findFolded, foldForSearch, matchExcerpt, meetingsMatching, searchKey, searchMeetings, warmMeetingsSearch } from "./search";

const consent = makeConsent({ basis: "announcedInMeeting", obtainedAt: "2026-03-10T09:00:00Z", informedParticipantCount: 1, persistentIndicatorShown: true });
const meeting = (id: string, title: string, texts: string[] = []) =>
  makeMeetingRecord({
    id,
    title,
    startedAt: "2026-03-10T09:00:00Z",
    source: "systemAudio",
    consent,
    participants: [{ id: `${id}-p`, label: "Intervenant 1", displayName: "Hélène", isLocalUser: false }],
    segments: texts.map((text, n) => ({ id: `${id}-s${n}`, speakerID: null, startSeconds: n, endSeconds: n + 1, text, confidence: null })),
    summary: { origin: "local", generatedAt: "2026-03-10T10:00:00Z", overview: "Budget validé", keyPoints: ["Prochaine étape"] },
  });

describe("folding", () => {
  it.each([
    ["accents and capitals", "Réunion ÉTÉ", "reunion ete", true],
    ["a ligature is not two letters", "cœur", "coeur", false],
    ["a ligature finds itself", "CŒUR", "cœur", true],
  ])("%s", (_name, text, query, found) => {
    expect(findFolded(text, searchKey(query)) >= 0).toBe(found);
  });

  it.each([
    ["ASCII with capitals and signs", "Hello World, ^caret^ and `tick` 42!"],
    ["accents of both cases", "Réunion ÉTÉ à Noël, ÇA"],
    ["ligatures and sharp s", "CŒUR, ﬁn, Straße"],
    ["astral and lone surrogates", "a😀É \ud800 z"],
    ["other scripts", "İstanbul ΣΟΦΙΑ Ёлка"],
  ])("the list's folded text is the match form's: %s", (_name, text) => {
    expect(matchFolded(text)).toBe(matchForm(text).folded);
  });

  it("maps each folded unit back to its character, surrogate pairs included", () => {
    expect(foldForSearch("a😀É")).toEqual({ text: "a😀e", map: [0, 1, 1, 3] });
    expect(findFolded("x😀 Élan", "elan")).toBe(4);
    expect(findFolded("anything", "")).toBe(-1);
  });
});

describe("excerpts", () => {
  const long = "a".repeat(250) + "MOT" + "b".repeat(250);
  it.each([
    ["near the start", "MOT" + "c".repeat(497), 0, (e: string) => !e.startsWith("…") && e.endsWith("…") && e.length === 91],
    ["in the middle", long, 250, (e: string) => e.startsWith("…") && e.endsWith("…") && e.slice(1, -1).length === 180],
    ["no match, short", "court", -1, (e: string) => e === "court"],
    ["no match, long", long, -1, (e: string) => e === "a".repeat(180) + "…"],
  ])("%s", (_name, text, index, check) => {
    expect(check(matchExcerpt(text, index))).toBe(true);
  });

  it("keeps an emoji before the match whole", () => {
    const text = "x".repeat(100) + "😀" + "y".repeat(89) + "MOT";
    expect(matchExcerpt(text, text.indexOf("MOT"))).toBe(`…😀${"y".repeat(89)}MOT`);
  });
});

describe("searching meetings", () => {
  const records = [meeting("a", "Point budget", ["On parle du BUDGET", "rien"]), meeting("b", "Café", ["Rien à dire"])];

  it("collects matches field by field in order, with excerpts", () => {
    const [first] = searchMeetings(records, "  budget ");
    expect(first!.matches.map((m) => [m.field, m.itemId, m.index])).toEqual([
      ["title", null, 6],
      ["segment", "a-s0", 12],
      ["summary", null, 0],
    ]);
    expect(first!.privacyWarnings).toEqual([]);
    expect(first!.audioExplanation).toBe("Aucun audio n'a été conservé pour cette réunion.");
  });

  it.each([
    ["blank query", "   ", {}, []],
    ["participant names", "helene", {}, ["a", "b"]],
    ["the source by its code", "systemaudio", {}, ["a", "b"]],
    ["limited", "rien", { limit: 1 }, ["a"]],
    ["only some fields", "cafe", { fields: ["segment" as const] }, []],
    ["key points", "ETAPE", {}, ["a", "b"]],
  ])("%s", (_name, query, options, ids) => {
    expect(searchMeetings(records, query, options).map((r) => r.meeting.id)).toEqual(ids);
    // The list's filter finds the same meetings.
    if (!("fields" in options) && !("limit" in options)) expect(meetingsMatching(records, query).map((m) => m.id)).toEqual(ids);
  });
});

describe("warming the list's search", () => {
  // A meeting that counts how often its segments are read, that is folded.
  function counted(id: string) {
    const record = meeting(id, id, ["Bonjour"]);
    let reads = 0;
    const watched = Object.defineProperty({ ...record }, "segments", {
      get: () => {
        reads += 1;
        return record.segments;
      },
    });
    return { watched, reads: () => reads };
  }

  it("folds a slice at a time, so that the first keystroke folds nothing, and stops when asked", () => {
    const meetings = ["a", "b", "c"].map(counted);
    const slices: (() => void)[] = [];
    let clock = 0;
    // Each record takes the whole slice.
    const stop = warmMeetingsSearch(
      meetings.map((m) => m.watched),
      { sliceMs: 1, now: () => (clock += 1), schedule: (run) => slices.push(run) },
    );
    slices.shift()!();
    expect(meetings.map((m) => m.reads())).toEqual([1, 0, 0]);
    slices.shift()!();
    stop();
    slices.shift()!();
    expect(meetings.map((m) => m.reads())).toEqual([1, 1, 0]);
    expect(
      meetingsMatching(
        meetings.slice(0, 2).map((m) => m.watched),
        "bonjour",
      ),
    ).toHaveLength(2);
    expect(meetings.map((m) => m.reads())).toEqual([1, 1, 0]);
  });
});
