import { describe, expect, it } from "vitest";
import { defaultLibrary, type Library, type Note, type Snippet } from "../library/library";
import { DEFAULT_POLICY } from "../team/policy";
import { type FetchedResource, type SyncMutation, collectLocalResources, syncResourceId } from "./contract";
import { computeSyncMutations, mergeRemoteResources, namesProgram, normalizeLibraryIds } from "./engine";
import { nameBasedUuid } from "./contract";

const NOW = "2026-04-01T10:00:00.000Z";
const SID = "0f8fad5b-d9cb-469f-a165-70867728950e";
const NID = "4f2c1c3e-0000-4000-8000-000000000001";
let counter = 0;
const options = { uuid: () => `00000000-0000-4000-8000-${String(++counter).padStart(12, "0")}`, systemLanguages: ["en-US"] };

function synced(fields: Partial<Library> = {}): Library {
  const base = defaultLibrary();
  return {
    ...base,
    ...fields,
    settings: { ...base.settings, personalSyncEnabled: true, ...fields.settings },
    personalSync: { ...base.personalSync, deviceId: "dev-a", workspaceId: "ws", ...fields.personalSync },
  };
}

const change = (previous: Library, next: Library) => computeSyncMutations(previous, next, NOW, DEFAULT_POLICY, options);
const keysOf = (mutations: SyncMutation[]) => mutations.map((m) => `${m.resource_type}:${m.resource_id}@${m.version}${m.payload ? "" : " deleted"}`);

describe("computeSyncMutations", () => {
  it("the first upload of an empty library is the global style alone, at version 1", () => {
    const library = synced();
    const { mutations, library: next } = change(library, library);
    expect(keysOf(mutations)).toEqual(["style_profile:global-style@1"]);
    expect(mutations[0]).toMatchObject({ payload: { kind: "global", style: "Clair" }, device_id: "dev-a", occurred_at: NOW, tombstone: null });
    expect(next.personalSync.versions).toEqual({ "style_profile:global-style": 1 });
    expect(next.personalSync.pendingMutations).toEqual(mutations);
  });

  it("renames, deletes once, and re-creates a snippet, each with the next version", () => {
    let library = change(synced(), synced()).library;
    const steps: [string, (l: Library) => Library, string[]][] = [
      ["added", (l) => ({ ...l, snippets: [{ id: SID, trigger: "sig", content: "Bye" }] }), [`snippet:${SID}@1`]],
      ["trigger renamed", (l) => ({ ...l, snippets: [{ id: SID, trigger: "sign", content: "Bye" }] }), [`snippet:${SID}@2`]],
      ["unchanged", (l) => ({ ...l }), []],
      ["deleted", (l) => ({ ...l, snippets: [] }), [`snippet:${SID}@3 deleted`]],
      ["deleted again", (l) => ({ ...l, snippets: [] }), []],
      ["re-created", (l) => ({ ...l, snippets: [{ id: SID, trigger: "sig", content: "Hi" }] }), [`snippet:${SID}@4`]],
    ];
    for (const [label, edit, expected] of steps) {
      const result = change(library, edit(library));
      expect(keysOf(result.mutations), label).toEqual(expected);
      library = result.library;
    }
    // The re-creation cleared the dead mark, and with it the bucket.
    expect(library.personalSync.extras).toEqual({});
    // One pending mutation per key: the newest.
    expect(keysOf(library.personalSync.pendingMutations as SyncMutation[])).toEqual(["style_profile:global-style@1", `snippet:${SID}@4`]);
    expect((library.personalSync.pendingMutations[1] as SyncMutation).tombstone).toBeNull();
  });

  it("leaves an item grown past a limit unsynced instead of pushing its deletion", () => {
    const start = change(synced(), synced({ snippets: [{ id: SID, trigger: "t", content: "short" }] })).library;
    const grown = change(start, { ...start, snippets: [{ id: SID, trigger: "t", content: "x".repeat(20_000) }] });
    expect(grown.mutations).toEqual([]);
    expect(grown.oversize).toEqual([`snippet:${SID}`]);
    // Shrunk again, it goes out as an upsert.
    const shrunk = change(grown.library, { ...grown.library, snippets: [{ id: SID, trigger: "t", content: "shorter" }] });
    expect(keysOf(shrunk.mutations)).toEqual([`snippet:${SID}@2`]);
  });

  it("does nothing while sync is off, without a device, or when the policy forbids it", () => {
    const on = synced({ snippets: [{ id: SID, trigger: "a", content: "b" }] });
    const off = { ...on, settings: { ...on.settings, personalSyncEnabled: false } };
    expect(change(off, off).library).toBe(off);
    const noDevice = { ...on, personalSync: { ...on.personalSync, deviceId: "" } };
    expect(change(noDevice, noDevice).mutations).toEqual([]);
    expect(computeSyncMutations(on, on, NOW, { ...DEFAULT_POLICY, zeroDataRetention: true }, options).mutations).toEqual([]);
  });

  it("retires a known legacy id with a deletion", () => {
    const library = synced({ personalSync: { ...synced().personalSync, versions: { "style_profile:preferred": 4, "style_profile:global-style": 1 } } });
    const { mutations } = change(library, library);
    expect(keysOf(mutations)).toEqual(["style_profile:preferred@5 deleted"]);
  });

  it("retires each legacy id once, also from a copy of the library, and one merged in later", () => {
    const library = synced({ personalSync: { ...synced().personalSync, versions: { "style_profile:preferred": 4, "style_profile:global-style": 1 } } });
    const first = change(library, library).library;
    // As after the push: the same lists, a new bookkeeping object.
    const pushed = { ...first, personalSync: { ...first.personalSync, pendingMutations: [] } };
    expect(keysOf(change(pushed, { ...pushed, dictionaryWords: ["Kubernetes"] }).mutations)).toEqual([
      `dictionary_alias:${syncResourceId("term", "kubernetes")}@1`,
    ]);
    const merged = merge(pushed, [remote({ resource_id: "Legacy-Snippet", payload: { trigger: "old", content: "c" } })]);
    expect(keysOf(change(merged, merged).mutations)).toEqual([`snippet:${nameBasedUuid("snippet:legacy-snippet")}@1`, "snippet:Legacy-Snippet@2 deleted"]);
  });

  it("records each step of a large library's edits from the last, whatever repeats, grows past a limit or changes in place", () => {
    const id = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
    const term = (text: string) => `dictionary_alias:${syncResourceId("term", text)}`;
    const snippets = Array.from({ length: 30 }, (_, i) => ({ id: id(i), trigger: `t${i}`, content: `c${i}` }));
    let library = change(
      synced(),
      synced({ dictionaryWords: Array.from({ length: 30 }, (_, i) => `w${i}`), dictionaryAliases: { spoken: "w3" }, starredDictionaryWords: ["w5"], snippets }),
    ).library;
    const withSnippet = (l: Library, at: number, fields: Partial<Snippet>) => ({
      ...l,
      snippets: l.snippets.map((s, i) => (i === at ? { ...s, ...fields } : s)),
    });
    const withWord = (l: Library, at: number, word: string) => ({ ...l, dictionaryWords: l.dictionaryWords.map((w, i) => (i === at ? word : w)) });
    const steps: [string, (l: Library) => Library, string[]][] = [
      ["a snippet edited", (l) => withSnippet(l, 10, { content: "new" }), [`snippet:${id(10)}@2`]],
      [
        "one snippet edited, another changed in place before it",
        (l) => {
          collectLocalResources(l, options.systemLanguages);
          l.snippets[2]!.content = "in place";
          return withSnippet(l, 20, { content: "new" });
        },
        [`snippet:${id(2)}@2`, `snippet:${id(20)}@2`],
      ],
      [
        "a snippet given the id of an earlier one",
        (l) => withSnippet(l, 25, { id: id(4).toUpperCase() }),
        [`snippet:${id(4)}@2`, `snippet:${id(25)}@2 deleted`],
      ],
      ["the earlier one of the pair edited", (l) => withSnippet(l, 4, { content: "first" }), []],
      ["the later one of the pair edited", (l) => withSnippet(l, 25, { content: "second" }), [`snippet:${id(4)}@3`]],
      ["the later one given its id back", (l) => withSnippet(l, 25, { id: id(25) }), [`snippet:${id(4)}@4`, `snippet:${id(25)}@3`]],
      ["a snippet grown past a limit", (l) => withSnippet(l, 12, { content: "x".repeat(20_000) }), []],
      ["another edited while it is too large", (l) => withSnippet(l, 13, { content: "new" }), [`snippet:${id(13)}@2`]],
      ["shrunk again", (l) => withSnippet(l, 12, { content: "short" }), [`snippet:${id(12)}@2`]],
      [
        "a snippet removed and one added",
        (l) => ({ ...l, snippets: [...l.snippets.filter((_, i) => i !== 7), { id: id(99), trigger: "t", content: "c" }] }),
        [`snippet:${id(7)}@2 deleted`, `snippet:${id(99)}@1`],
      ],
      ["a word renamed", (l) => withWord(l, 8, "renamed"), [term("w8") + "@2 deleted", term("renamed") + "@1"]],
      ["a word's case changed", (l) => withWord(l, 8, "Renamed"), [term("renamed") + "@2"]],
      ["a starred word renamed", (l) => withWord(l, 5, "w5b"), [term("w5") + "@2 deleted", term("w5b") + "@1"]],
      ["a word renamed to a later one's text in another case", (l) => withWord(l, 9, "W20"), [term("w9") + "@2 deleted", term("w20") + "@2"]],
      ["the later one renamed", (l) => withWord(l, 20, "other"), [term("other") + "@1"]],
      ["the earlier one renamed: none is left", (l) => withWord(l, 9, "w9"), [term("w20") + "@3 deleted", term("w9") + "@3"]],
      ["a spoken form's word renamed: the spoken form keeps the term", (l) => withWord(l, 3, "w3b"), [term("w3b") + "@1"]],
      ["a word blanked", (l) => withWord(l, 11, "  "), [term("w11") + "@2 deleted"]],
      ["a word renamed to the spoken form's term", (l) => withWord(l, 12, " w3 "), [term("w12") + "@2 deleted"]],
      [
        "a word changed in place",
        (l) => {
          collectLocalResources(l, options.systemLanguages);
          l.dictionaryWords[14] = "w14b";
          return { ...l };
        },
        [term("w14") + "@2 deleted", term("w14b") + "@1"],
      ],
    ];
    for (const [label, edit, expected] of steps) {
      const result = change(library, edit(library));
      expect(keysOf(result.mutations), label).toEqual(expected);
      library = { ...result.library, personalSync: { ...result.library.personalSync, pendingMutations: [] } };
    }
  });
});

describe("normalizeLibraryIds", () => {
  it("gives items canonical ids, maps old notes and drops a duplicate", () => {
    const note = (id: string, content: string, title = ""): Note => ({ id, title, content, updatedAt: NOW, versions: [] });
    const library = synced({
      snippets: [
        { id: SID.toUpperCase(), trigger: "a", content: "1" },
        { id: "legacy", trigger: "b", content: "2" },
      ],
      notes: [note(NID, "same"), note("old-1", "same"), note("old-2", "other"), note(NID.toUpperCase().replace("1", "2"), "x")],
    });
    const normalized = normalizeLibraryIds(library, options.uuid);
    expect(normalized.snippets.map((s) => s.id)).toEqual([SID, expect.stringMatching(/^[0-9a-f-]{36}$/)]);
    expect(normalized.notes.map((n) => n.id)).toEqual([NID, expect.stringMatching(/^00000000-/), NID.replace("1", "2")]);
    const bucket = normalized.personalSync.extras["~sync"] as Record<string, string>;
    expect(bucket["note:old-1"]).toBe(NID);
    expect(bucket["note:old-2"]).toBe(normalized.notes[1]!.id);
    expect(normalizeLibraryIds(normalized, options.uuid)).toBe(normalized);
  });
});

describe("namesProgram", () => {
  it.each<[string, boolean]>([
    ["soffice.bin", true],
    ["python3.11", true],
    ["firefox-esr", true],
    ["WINWORD.EXE", true],
    ["com.example.editor", false],
    ["org.gnome.TextEditor", false],
  ])("%s: %s", (identifier, active) => expect(namesProgram(identifier)).toBe(active));
});

const remote = (fields: Partial<FetchedResource>): FetchedResource => ({
  resource_type: "snippet",
  resource_id: SID,
  version: 1,
  device_id: "dev-b",
  occurred_at: "2026-04-01T09:00:00Z",
  payload: { id: SID, trigger: "sig", content: "Remote" },
  deleted_at: null,
  ...fields,
});
const merge = (library: Library, resources: FetchedResource[]) => mergeRemoteResources(library, resources, DEFAULT_POLICY, NOW);

describe("mergeRemoteResources", () => {
  const withPending = () => change(synced(), synced({ snippets: [{ id: SID, trigger: "sig", content: "Local" }] })).library;

  it("a remote change above the pending one replaces it and drops the pending mutation", () => {
    const merged = merge(withPending(), [remote({ version: 2 })]);
    expect(merged.snippets).toEqual([{ id: SID, trigger: "sig", content: "Remote" }]);
    expect(keysOf(merged.personalSync.pendingMutations as SyncMutation[])).toEqual(["style_profile:global-style@1"]);
    expect(merged.personalSync.versions[`snippet:${SID}`]).toBe(2);
    expect(merged.personalSync.lastSyncedAt).toBe(NOW);
  });

  it("this device's own change echoed back is not applied again", () => {
    const library = withPending();
    const merged = merge(library, [remote({ version: 1, device_id: "dev-a", payload: { id: SID, trigger: "sig", content: "Echo" } })]);
    expect(merged.snippets[0]!.content).toBe("Local");
    expect(keysOf(merged.personalSync.pendingMutations as SyncMutation[])).toEqual(["style_profile:global-style@1"]);
  });

  it("another device's change at the same version is a conflict: the local change is re-based above it", () => {
    const merged = merge(withPending(), [remote({ version: 1 })]);
    expect(merged.snippets[0]!.content).toBe("Local");
    const pending = merged.personalSync.pendingMutations as SyncMutation[];
    expect(keysOf(pending)).toEqual(["style_profile:global-style@1", `snippet:${SID}@2`]);
    expect(pending[1]!.payload).toMatchObject({ content: "Local" });
    expect(merged.personalSync.versions[`snippet:${SID}`]).toBe(2);
    // The same change from both devices needs no new push.
    const alike = merge(withPending(), [remote({ version: 1, payload: { id: SID, trigger: "sig", content: "Local" } })]);
    expect(keysOf(alike.personalSync.pendingMutations as SyncMutation[])).toEqual(["style_profile:global-style@1"]);
  });

  it("ignores a version not above the known one", () => {
    const library = merge(synced(), [remote({ version: 3 })]);
    const again = merge(library, [
      remote({ version: 3, payload: { id: SID, trigger: "sig", content: "Old" } }),
      remote({ version: 2, payload: null, deleted_at: NOW }),
    ]);
    expect(again.snippets[0]!.content).toBe("Remote");
  });

  it("applies a legacy preferred style only while no global-style version is known, recording it either way", () => {
    const preferred = remote({ resource_type: "style_profile", resource_id: "preferred", payload: { name: "Amical" } });
    expect(merge(synced(), [preferred]).settings.preferredStyle).toBe("Naturel");
    const global = remote({ resource_type: "style_profile", resource_id: "global-style", payload: { kind: "global", style: "Formel" } });
    const both = merge(synced(), [global, preferred]);
    expect(both.settings.preferredStyle).toBe("Formel");
    expect(both.personalSync.versions).toMatchObject({ "style_profile:preferred": 1, "style_profile:global-style": 1 });
  });

  it("keeps a reverse-domain application style inactive, out of the library", () => {
    const id = syncResourceId("app", "com.example.editor");
    const merged = merge(synced(), [
      remote({ resource_type: "style_profile", resource_id: id, payload: { kind: "application", bundle_id: "com.example.editor", style: "Clair" } }),
    ]);
    expect(merged.applicationStyleProfiles).toEqual([]);
    expect((merged.personalSync.extras["~sync"] as Record<string, string>)[`inactive:style_profile:${id}`]).toContain("com.example.editor");
  });

  it("keeps a note's previous text in its history, at most 50 entries", () => {
    const versions = Array.from({ length: 50 }, (_, i) => ({ savedAt: NOW, content: `v${i}` }));
    const library = synced({ notes: [{ id: NID, title: "T", content: "mine", updatedAt: "2026-03-01T00:00:00.000Z", versions }] });
    const merged = merge(library, [
      remote({ resource_type: "scratchpad_note", resource_id: NID, payload: { id: NID, title: "T2", text: "theirs", updated_at: "2026-04-01T08:00:00Z" } }),
    ]);
    const note = merged.notes[0]!;
    expect(note).toMatchObject({ content: "theirs", title: "T2", updatedAt: "2026-04-01T08:00:00.000Z" });
    expect(note.versions).toHaveLength(50);
    expect(note.versions[0]).toEqual({ savedAt: "2026-03-01T00:00:00.000Z", content: "mine" });
  });

  it("keeps unknown fields for the next push and drops them with a deletion", () => {
    const merged = merge(synced(), [remote({ payload: { id: SID, trigger: "t", content: "c", color: "blue" } })]);
    expect(merged.personalSync.extras[`snippet:${SID}`]).toEqual({ color: "blue" });
    const edited = change(merged, { ...merged, snippets: [{ id: SID, trigger: "t2", content: "c" }] });
    expect(edited.mutations.find((m) => m.resource_type === "snippet")!.payload).toEqual({ color: "blue", id: SID, trigger: "t2", content: "c" });
    const deleted = merge(merged, [remote({ version: 2, payload: null, deleted_at: NOW })]);
    expect(deleted.snippets).toEqual([]);
    expect(deleted.personalSync.extras[`snippet:${SID}`]).toBeUndefined();
  });

  it("adds a fetched term once whatever its case, and follows its star through a deletion and a re-creation", () => {
    const term = (version: number, text: string | null, starred = "false"): FetchedResource =>
      remote({
        resource_type: "dictionary_alias",
        resource_id: syncResourceId("term", "docker"),
        version,
        payload: text === null ? null : { term: text, pronunciation: "", language: "en-US", starred },
        deleted_at: text === null ? NOW : null,
      });
    const library = synced({ dictionaryWords: ["Kubernetes", "Docker"], starredDictionaryWords: ["docker"] });
    const cases: [string, FetchedResource[], string[], string[]][] = [
      ["another case, unstarred", [term(1, "DOCKER")], ["Kubernetes", "Docker"], []],
      ["starred again", [term(1, "docker", "true")], ["Kubernetes", "Docker"], ["docker"]],
      ["deleted then re-created", [term(1, "Docker", "true"), term(2, null), term(3, "docker", "true")], ["Kubernetes", "docker"], ["docker"]],
    ];
    for (const [label, resources, words, starred] of cases) {
      const merged = merge(library, resources);
      expect([merged.dictionaryWords, merged.starredDictionaryWords], label).toEqual([words, starred]);
    }
  });

  it("a term deletion removes the word, its aliases and its star", () => {
    const library = synced({ dictionaryWords: ["Kubernetes"], dictionaryAliases: { cube: "Kubernetes", x: "Y" }, starredDictionaryWords: ["kubernetes"] });
    const merged = merge(library, [
      remote({ resource_type: "dictionary_alias", resource_id: syncResourceId("term", "KUBERNETES"), payload: null, deleted_at: NOW }),
    ]);
    expect(merged).toMatchObject({ dictionaryWords: [], dictionaryAliases: { x: "Y" }, starredDictionaryWords: [] });
  });

  it("changes nothing when the policy forbids sync", () => {
    const library = synced();
    expect(mergeRemoteResources(library, [remote({})], { ...DEFAULT_POLICY, disablePersonalSync: true }, NOW)).toBe(library);
  });
});
