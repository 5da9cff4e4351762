import { describe, expect, it } from "vitest";
import {
  type HistoryEntry,
  type Library,
  appendToNote,
  applyHistoryRetention,
  defaultLibrary,
  normalizeLibrary,
  prependHistoryEntry,
  purgeLocalLibrary,
  saveNoteVersion,
  storedForm,
} from "./library";

const NOW = "2026-03-05T14:07:09.000Z";
const entry = (id: string, date = NOW): HistoryEntry => ({ id, date, text: `t${id}`, duration: 1 });

describe("normalizeLibrary", () => {
  it.each<[string, unknown, (l: Library) => unknown, unknown]>([
    ["nothing stored", undefined, (l) => l, defaultLibrary()],
    ["a list instead of an object", [1, 2], (l) => l.version, 3],
    ["a legacy scratchpad", { scratchpad: "Idées" }, (l) => l.notes, [{ id: "main", title: "", content: "Idées", updatedAt: NOW, versions: [] }]],
    ["a blank legacy scratchpad", { scratchpad: "  " }, (l) => l.notes, []],
    [
      "notes with a blank and a repeated id",
      { notes: [{ id: "  " }, { id: " a ", content: "1" }, { id: "a", content: "2" }, "x"] },
      (l) => l.notes.map((n) => [n.id, n.content]),
      [["a", "1"]],
    ],
    [
      "a note with 60 versions",
      { notes: [{ id: "n", versions: Array.from({ length: 60 }, (_, i) => ({ savedAt: `${i}`, content: "c" })) }] },
      (l) => l.notes[0]!.versions.length,
      50,
    ],
    [
      "note versions of the wrong kind",
      {
        notes: [
          {
            id: "n",
            versions: [
              { savedAt: 1, content: "c" },
              { savedAt: "s", content: "c" },
            ],
          },
        ],
      },
      (l) => l.notes[0]!.versions,
      [{ savedAt: "s", content: "c" }],
    ],
    [
      "observations with fractional and negative counts",
      {
        dictionaryCorrectionObservations: [
          { spokenText: "a", dictionaryTerm: "A", occurrences: 3.7 },
          { spokenText: "b", dictionaryTerm: "B", occurrences: -2, declined: "yes" },
          { spokenText: "c", dictionaryTerm: "C", occurrences: Infinity },
        ],
      },
      (l) => l.dictionaryCorrectionObservations.map((o) => [o.occurrences, o.declined, o.lastObservedAt]),
      [
        [3, false, "1970-01-01T00:00:00.000Z"],
        [0, false, "1970-01-01T00:00:00.000Z"],
      ],
    ],
    [
      "learning events",
      {
        dictionaryLearningHistory: [
          { id: "1", spokenText: "s", dictionaryTerm: "T", source: "suggestion", previousTerm: 4 },
          { id: "", spokenText: "s", dictionaryTerm: "T" },
        ],
      },
      (l) => l.dictionaryLearningHistory,
      [{ id: "1", date: "1970-01-01T00:00:00.000Z", spokenText: "s", dictionaryTerm: "T", previousTerm: null, addedTerm: false, source: "suggestion" }],
    ],
    [
      "style profiles",
      {
        categoryStyleProfiles: [
          { category: "email", style: "Amical" },
          { category: "fax", style: "Clair" },
        ],
        applicationStyleProfiles: [{ bundleIdentifier: "b", applicationName: "", style: "Clair" }],
      },
      (l) => [l.categoryStyleProfiles, l.applicationStyleProfiles],
      [[{ category: "email", style: "Naturel" }], []],
    ],
    [
      "custom transforms",
      {
        customTransforms: [
          { id: "t", name: "N", instruction: "I", shortcut: " " },
          { id: "u", name: " ", instruction: "I" },
        ],
      },
      (l) => l.customTransforms,
      [{ id: "t", name: "N", instruction: "I" }],
    ],
    [
      "malformed lists",
      {
        history: "x",
        snippets: [
          { id: "s", trigger: 1, content: "" },
          { id: "s2", trigger: "t", content: "c" },
        ],
        dictionaryWords: ["a", 2],
        dictionaryAliases: { a: "b", c: 3 },
        starredDictionaryWords: "a",
      },
      (l) => [l.history, l.snippets.length, l.dictionaryWords, l.dictionaryAliases, l.starredDictionaryWords],
      [[], 1, ["a"], { a: "b" }, []],
    ],
    [
      "history entries that no screen could show",
      { history: [entry("1"), { id: "2" }, null, { ...entry("3"), rawText: " " }] },
      (l) => l.history.map((e) => [e.id, "rawText" in e]),
      [
        ["1", false],
        ["3", false],
      ],
    ],
    ["a session of the wrong shape", { session: { accessToken: 1 } }, (l) => l.session, null],
    ["an unknown top-level key", { future: { a: 1 } }, (l) => (l as unknown as Record<string, unknown>).future, { a: 1 }],
    [
      "personal sync of the wrong kinds",
      { personalSync: { deviceId: "d", versions: [], pendingMutations: {} } },
      (l) => l.personalSync,
      { deviceId: "d", workspaceId: null, versions: {}, extras: {}, lastSyncedAt: null, pendingMutations: [] },
    ],
  ])("%s", (_label, stored, pick, expected) => {
    expect(pick(normalizeLibrary(stored, NOW))).toEqual(expected);
  });
});

describe("library changes", () => {
  it.each([
    ["forever", [entry("old", "2000-01-01T00:00:00Z")], ["old"]],
    ["never", [entry("a")], []],
    ["twentyFourHours", [entry("fresh", "2026-03-04T14:07:09.000Z"), entry("stale", "2026-03-04T14:07:08.999Z"), entry("bad", "hier")], ["fresh"]],
  ] as const)("history retention %s", (retention, history, kept) => {
    const library = { ...defaultLibrary(), history: [...history] };
    library.settings.localRetention = retention;
    expect(applyHistoryRetention(library, Date.parse(NOW)).history.map((e) => e.id)).toEqual(kept);
  });

  it("returns the same library when retention drops nothing", () => {
    const library = { ...defaultLibrary(), history: [entry("a")] };
    library.settings.localRetention = "twentyFourHours";
    expect(applyHistoryRetention(library, Date.parse(NOW))).toBe(library);
  });

  it("keeps 500 entries, newest first", () => {
    let library = defaultLibrary();
    for (let i = 0; i < 501; i++) library = prependHistoryEntry(library, entry(String(i)));
    expect(library.history).toHaveLength(500);
    expect(library.history[0]!.id).toBe("500");
    expect(library.history.at(-1)!.id).toBe("1");
  });

  it("appends to notes and keeps versions", () => {
    let library = appendToNote(defaultLibrary(), "main", "un", NOW);
    library = appendToNote(library, "main", "deux", NOW);
    expect(library.notes).toEqual([{ id: "main", title: "", content: "un\n\ndeux", updatedAt: NOW, versions: [] }]);
    const note = saveNoteVersion({ ...library.notes[0]!, versions: Array.from({ length: 50 }, () => ({ savedAt: "x", content: "y" })) }, NOW);
    expect(note.versions).toHaveLength(50);
    expect(note.versions[0]).toEqual({ savedAt: NOW, content: "un\n\ndeux" });
  });

  it("purges local data but keeps settings, and never writes the session", () => {
    const library = {
      ...defaultLibrary(),
      history: [entry("a")],
      dictionaryAliases: { a: "b" },
      starredDictionaryWords: ["x"],
      session: { accessToken: "a", refreshToken: "r", email: "e" },
    };
    const purged = purgeLocalLibrary(library);
    expect([purged.history, purged.dictionaryAliases, purged.starredDictionaryWords]).toEqual([[], {}, []]);
    expect(storedForm(library).session).toBeNull();
    expect(library.session).not.toBeNull();
  });

  it("forgets the sync bookkeeping of what it erases, and only that, so that no deletion is pushed", () => {
    const mutation = (type: string, id: string) => ({ resource_type: type, resource_id: id, version: 2, payload: null, tombstone: { deleted_at: "x" } });
    const library = {
      ...defaultLibrary(),
      dictionaryWords: ["Tovrelin"],
      dictionaryCorrectionObservations: [{ spokenText: "a", dictionaryTerm: "b", occurrences: 2, lastObservedAt: "x", declined: false }],
      personalSync: {
        ...defaultLibrary().personalSync,
        deviceId: "d",
        workspaceId: "w",
        versions: { "dictionary_alias:term:tovrelin": 3, "snippet:s1": 2, "scratchpad_note:n1": 1, "style_profile:global-style": 4 },
        extras: {
          "snippet:s1": { color: "red" },
          "style_profile:app:x": { note: "kept" },
          "~sync": { "dead:snippet:s2": "1", "dead:style_profile:category:email": "1", "note:old": "n1" },
        },
        pendingMutations: [mutation("snippet", "s2"), mutation("style_profile", "global-style"), mutation("scratchpad_note", "n1")],
      },
    };
    const purged = purgeLocalLibrary(library);
    expect(purged.dictionaryWords).toEqual([]);
    expect(purged.dictionaryCorrectionObservations).toEqual([]);
    expect(purged.dictionaryLearningHistory).toEqual([]);
    expect(purged.personalSync).toEqual({
      ...library.personalSync,
      versions: { "style_profile:global-style": 4 },
      extras: { "style_profile:app:x": { note: "kept" }, "~sync": { "dead:style_profile:category:email": "1", "note:old": "n1" } },
      pendingMutations: [mutation("style_profile", "global-style")],
    });
  });
});
