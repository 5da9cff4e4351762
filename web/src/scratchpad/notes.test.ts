import { describe, expect, it } from "vitest";
import { type Library, type Note, defaultLibrary } from "../library/library";
import { recordDictation } from "../dictation/completion";
import {
  createNote,
  deleteNote,
  deleteNoteVersion,
  duplicateNote,
  keepNoteVersion,
  restoreNoteVersion,
  rewriteNote,
  shownNote,
  updateNote,
  versionExcerpt,
  wordCount,
} from "./notes";

const T0 = "2026-03-05T10:00:00.000Z";
const T1 = "2026-03-05T10:05:00.000Z";
const note = (id: string, content = "", versions: Note["versions"] = []): Note => ({ id, title: "", content, updatedAt: T0, versions });
const withNotes = (...notes: Note[]): Library => ({ ...defaultLibrary(), notes });
const only = (library: Library, id = "a") => library.notes.find((n) => n.id === id)!;

describe("note operations", () => {
  it.each([
    ["the open note", "b", "b", "a"],
    ["another note", "b", "a", "b"],
    ["the last note", null, "only", undefined],
  ])("deleting %s shows the right note", (_case, open, deleted, shown) => {
    const library = deleted === "only" ? withNotes(note("only")) : withNotes(note("a"), note("b"));
    const after = deleteNote(library, deleted!);
    const stillOpen = open === deleted ? null : open;
    expect(shownNote(after, stillOpen)?.id).toBe(shown);
  });

  it("keeps at most 50 versions, dropping the oldest", () => {
    let library = withNotes(note("a", "v0"));
    for (let i = 1; i <= 51; i++)
      library = keepNoteVersion(updateNote(library, "a", { content: `v${i}` }), "a", `2026-03-05T10:00:${String(i).padStart(2, "0")}.000Z`);
    const versions = only(library).versions;
    expect(versions).toHaveLength(50);
    expect(versions[0]!.content).toBe("v51");
    expect(versions.at(-1)!.content).toBe("v2");
  });

  it("gives two versions kept in one millisecond distinct times, so deleting one keeps the other", () => {
    let library = keepNoteVersion(withNotes(note("a", "first")), "a", T0);
    library = keepNoteVersion(updateNote(library, "a", { content: "second" }), "a", T0);
    const [newer, older] = only(library).versions;
    expect(older).toEqual({ savedAt: T0, content: "first" });
    expect(newer).toEqual({ savedAt: "2026-03-05T10:00:00.001Z", content: "second" });
    expect(only(deleteNoteVersion(library, "a", T0)).versions).toEqual([newer]);
  });

  it("keeps the replaced text once when a version is restored twice", () => {
    const library = withNotes(note("a", "draft in progress", [{ savedAt: T0, content: "kept text" }]));
    const once = restoreNoteVersion(library, "a", T0, T1);
    const twice = restoreNoteVersion(once, "a", T0, "2026-03-05T10:06:00.000Z");
    for (const restored of [once, twice]) {
      expect(only(restored).content).toBe("kept text");
      expect(only(restored).updatedAt).not.toBe(T0);
    }
    expect(only(twice).versions.map((v) => v.content)).toEqual(["draft in progress", "kept text"]);
  });

  it("does not keep the current text again when it is already the newest version", () => {
    const library = withNotes(
      note("a", "same", [
        { savedAt: T1, content: "same" },
        { savedAt: T0, content: "old" },
      ]),
    );
    expect(only(restoreNoteVersion(library, "a", T0, T1)).versions).toHaveLength(2);
  });

  it("duplicates a note with ten versions into a copy without versions, at the head", () => {
    const versions = Array.from({ length: 10 }, (_, i) => ({ savedAt: `2026-03-05T09:00:0${i}.000Z`, content: `v${i}` }));
    const library = duplicateNote(withNotes(note("x"), { ...note("a", "body", versions), title: "Plan" }), "a", "copy", T1);
    expect(library.notes[0]).toEqual({ id: "copy", title: "Plan", content: "body", updatedAt: T1, versions: [] });
    expect(only(library).versions).toHaveLength(10);
  });

  it("puts a new note first and changes only the typed field", () => {
    const library = updateNote(createNote(withNotes(note("a", "text")), "n", T1), "a", { title: "Titre" });
    expect(library.notes.map((n) => n.id)).toEqual(["n", "a"]);
    expect(only(library)).toEqual({ ...note("a", "text"), title: "Titre" });
  });

  it("keeps both a dictation appended to the main note and the typing staged before it", () => {
    // The editor stages its typing on the newest library; the dictation's
    // change is then applied on top of it.
    const typed = updateNote(withNotes(note("main", "Bonjour")), "main", { content: "Bonjour Camille" });
    const entry = { id: "h1", date: T1, text: "à demain", duration: 1 };
    const { library } = recordDictation(typed, entry, "à demain", T1);
    expect(only(library, "main").content).toBe("Bonjour Camille\n\nà demain");
  });

  it.each([
    ["the note still holds the source", "source", true],
    ["the text was edited meanwhile", "edited", false],
  ])("a rewrite applies only when %s", (_case, current, applies) => {
    const library = withNotes(note("a", current));
    const after = rewriteNote(library, "a", "source", "result", T1);
    if (!applies) return expect(after).toBeNull();
    expect(only(after!)).toMatchObject({ content: "result", updatedAt: T1, versions: [{ savedAt: T1, content: "source" }] });
  });

  it("does not rewrite a deleted note", () => {
    expect(rewriteNote(withNotes(note("b")), "a", "", "x", T1)).toBeNull();
  });
});

describe("note display", () => {
  it.each([
    ["90 characters show whole", "a".repeat(90), "a".repeat(90)],
    ["91 characters are cut to 90 and an ellipsis", "a".repeat(91), `${"a".repeat(90)}…`],
    ["white space runs become one space", "  un\n\n deux\tTrois ", "un deux Trois"],
  ])("excerpt: %s", (_case, content, excerpt) => {
    expect(versionExcerpt(content)).toBe(excerpt);
  });

  it.each([
    ["", 0],
    ["   \n ", 0],
    ["un", 1],
    [" deux  mots\n", 2],
  ])("counts the words of %j as %i", (text, count) => {
    expect(wordCount(text)).toBe(count);
  });
});
