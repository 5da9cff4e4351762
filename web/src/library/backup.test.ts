import { describe, expect, it } from "vitest";
import {
  BackupError,
  backupOf,
  mergeRestoredLibrary,
  parseBackup,
  portableLibrary,
  readPortableLibrary,
  restoreImpact,
  safetyCopyName,
  serializeBackup,
} from "./backup";
import { type Library, defaultLibrary } from "./library";

const NOW = new Date("2026-03-05T14:07:09.750Z");

function sample(): Library {
  const base = defaultLibrary();
  return {
    ...base,
    history: [{ id: "h1", date: "2026-03-01T10:00:00.000Z", text: "Bonjour à tous", duration: 2 }],
    dictionaryWords: ["Tovrelin"],
    dictionaryAliases: { tove: "Tovrelin" },
    snippets: [{ id: "s1", trigger: "sig", content: "Camille" }],
    notes: [
      { id: "n1", title: "Idées", content: "une", updatedAt: "2026-03-01T10:00:00.000Z", versions: [{ savedAt: "2026-02-01T10:00:00.000Z", content: "zéro" }] },
      { id: "n2", title: "", content: "  ", updatedAt: "2026-03-01T10:00:00.000Z", versions: [] },
    ],
    settings: { ...base.settings, theme: "light", language: "fr", supabaseUrl: "https://auth.test" },
    session: { accessToken: "at_secret", refreshToken: "rt_secret", email: "c@x.fr" },
    customTransforms: [{ id: "t1", name: "Court", instruction: "Raccourcis", shortcut: "Ctrl+1" }],
  };
}

const encode = (value: unknown) => btoa(String.fromCharCode(...new TextEncoder().encode(JSON.stringify(value))));

describe("backup files", () => {
  it("writes the four keys in order, seconds, base64 of UTF-8, and never the session", () => {
    const text = backupOf(sample(), NOW);
    expect(Object.keys(JSON.parse(text))).toEqual(["exportedAt", "library", "preferences", "version"]);
    expect(JSON.parse(text)).toMatchObject({ exportedAt: 1772719629, preferences: {}, version: 1 });
    const inner = new TextDecoder().decode(Uint8Array.from(atob(JSON.parse(text).library), (c) => c.charCodeAt(0)));
    expect(inner).toContain("Bonjour à tous");
    expect(inner).not.toMatch(/at_secret|rt_secret|"session"|"personalSync"|supabaseUrl|Ctrl\+1/);
    expect(serializeBackup({ version: 1, exportedAt: NOW, library: "", preferences: { b: "2", a: "1" } })).toContain('"preferences":{"a":"1","b":"2"}');
  });

  it("export then restore gives back the same library, except note versions of notes gone", () => {
    const library = sample();
    const restored = mergeRestoredLibrary({ ...defaultLibrary(), session: library.session }, readPortableLibrary(parseBackup(backupOf(library, NOW)).library));
    expect(restored.history).toEqual(library.history);
    expect(restored.dictionaryAliases).toEqual(library.dictionaryAliases);
    expect(restored.notes.map((n) => n.versions)).toEqual([[], []]);
    expect(restored.settings.theme).toBe("light");
    expect(restored.session).toEqual(library.session);
    const onSame = mergeRestoredLibrary(library, readPortableLibrary(parseBackup(backupOf(library, NOW)).library));
    expect(onSame).toEqual(library);
    expect(restoreImpact(library)).toEqual({ dictations: 1, dictionaryEntries: 2, snippets: 1, scratchpad: 1 });
  });

  it.each([
    ["text that is not JSON", "{", "corrupted"],
    ["a list", "[]", "corrupted"],
    ["a version of 2", JSON.stringify({ version: 2, library: "" }), "futureVersion"],
    ["a version that is text", JSON.stringify({ version: "1" }), "corrupted"],
    ["an exportedAt that is text", JSON.stringify({ exportedAt: "now" }), "corrupted"],
    ["a library that is not base64", JSON.stringify({ library: "***" }), "corrupted"],
    ["a library that is not UTF-8", JSON.stringify({ library: btoa("\xff\xfe") }), "corrupted"],
    ["a number among the preferences", JSON.stringify({ preferences: { a: 1 } }), "corrupted"],
  ])("refuses %s", (_name, text, reason) => {
    expect(() => parseBackup(text)).toThrow(expect.objectContaining({ reason }));
  });

  it("names the versions of a newer format", () => {
    const error = (() => {
      try {
        parseBackup(JSON.stringify({ version: 2 }));
      } catch (e) {
        return e as BackupError;
      }
    })()!;
    expect([error.code, error.params]).toEqual(["error.backup.futureVersion", { found: 2, supported: 1 }]);
    expect(error.message).toContain("format 2, cette version lit jusqu'au format 1");
  });

  it("reads a backup without version as 1 and refuses one whose library is missing", () => {
    expect(parseBackup(JSON.stringify({ library: encode({}) })).version).toBe(1);
    expect(() => readPortableLibrary(parseBackup(JSON.stringify({ version: 1 })).library)).toThrow(expect.objectContaining({ reason: "corrupted" }));
  });

  it("keeps current optional parts the file lacks, and the current shortcut of a restored transform", () => {
    const current = sample();
    const withoutTransforms = readPortableLibrary(JSON.stringify({ history: [], settings: {} }));
    expect(mergeRestoredLibrary(current, withoutTransforms).customTransforms).toEqual(current.customTransforms);
    const withTransform = readPortableLibrary(JSON.stringify({ customTransforms: [{ id: "t1", name: "Autre", instruction: "x" }], settings: {} }));
    expect(mergeRestoredLibrary(current, withTransform).customTransforms).toEqual([{ id: "t1", name: "Autre", instruction: "x", shortcut: "Ctrl+1" }]);
    // A portable setting the file lacked takes its default.
    expect(mergeRestoredLibrary(current, withTransform).settings.theme).toBe("dark");
    expect(portableLibrary(current).settings).not.toHaveProperty("supabaseUrl");
  });

  it("names the safety copy after the UTC time", () => {
    expect(safetyCopyName(new Date("2026-03-05T14:07:09Z"))).toBe("tovrelin-avant-restauration-2026-03-05-14-07-09.json");
  });
});
