// The scratchpad's note operations: pure changes of the library's notes.
import { type HistoryEntry, type Library, type Note, saveNoteVersion } from "../library/library";

export type NoteChange = Partial<Pick<Note, "title" | "content">>;

function replaceNote(library: Library, id: string, change: (note: Note) => Note): Library {
  const index = library.notes.findIndex((n) => n.id === id);
  if (index < 0) return library;
  const notes = [...library.notes];
  notes[index] = change(notes[index]!);
  return { ...library, notes };
}

export function findNote(library: Pick<Library, "notes">, id: string | null): Note | undefined {
  return id === null ? undefined : library.notes.find((n) => n.id === id);
}

// The note the page shows: the open one, else the first, else none.
export function shownNote(library: Pick<Library, "notes">, openId: string | null): Note | undefined {
  return findNote(library, openId) ?? library.notes[0];
}

export function createNote(library: Library, id: string, now: string): Library {
  return { ...library, notes: [{ id, title: "", content: "", updatedAt: now, versions: [] }, ...library.notes] };
}

// A copy of the open note (the first one when none is open), without versions.
export function duplicateNote(library: Library, openId: string | null, id: string, now: string): Library {
  const source = shownNote(library, openId);
  if (!source) return library;
  return { ...library, notes: [{ id, title: source.title, content: source.content, updatedAt: now, versions: [] }, ...library.notes] };
}

// Typing: only the fields given change; `updatedAt` stays.
export function updateNote(library: Library, id: string, change: NoteChange): Library {
  return replaceNote(library, id, (note) => ({ ...note, ...change }));
}

// Versions are found and deleted by `savedAt`, so two of one note never share
// one: a clash takes the next free millisecond.
export function uniqueSavedAt(note: Note, now: string): string {
  const taken = new Set(note.versions.map((v) => v.savedAt));
  if (!taken.has(now)) return now;
  let ms = Date.parse(now);
  if (!Number.isFinite(ms)) ms = Date.now();
  let candidate = new Date(ms).toISOString();
  while (taken.has(candidate)) candidate = new Date(++ms).toISOString();
  return candidate;
}

export function keepNoteVersion(library: Library, id: string, now: string): Library {
  return replaceNote(library, id, (note) => saveNoteVersion(note, uniqueSavedAt(note, now)));
}

// The restored text replaces the current one, which is kept as a version first
// unless it is already the restored text or the newest version.
export function restoreNoteVersion(library: Library, id: string, savedAt: string, now: string): Library {
  return replaceNote(library, id, (note) => {
    const version = note.versions.find((v) => v.savedAt === savedAt);
    if (!version) return note;
    const restored = version.content;
    const keep = note.content !== restored && note.versions[0]?.content !== note.content;
    const kept = keep ? saveNoteVersion(note, uniqueSavedAt(note, now)) : note;
    return { ...kept, content: restored, updatedAt: now };
  });
}

export function deleteNoteVersion(library: Library, id: string, savedAt: string): Library {
  return replaceNote(library, id, (note) => ({ ...note, versions: note.versions.filter((v) => v.savedAt !== savedAt) }));
}

export function deleteNote(library: Library, id: string): Library {
  return { ...library, notes: library.notes.filter((n) => n.id !== id) };
}

// A history entry opened as a new note at the head of the list.
export function noteFromHistory(library: Library, entry: Pick<HistoryEntry, "text">, id: string, now: string): Library {
  return { ...library, notes: [{ id, title: "", content: entry.text, updatedAt: now, versions: [] }, ...library.notes] };
}

// A rewrite's result: the previous text is kept as a version. Nothing changes
// when the note is gone or its text is no longer the one that was rewritten.
export function rewriteNote(library: Library, id: string, source: string, result: string, now: string): Library | null {
  const note = library.notes.find((n) => n.id === id);
  if (!note || note.content !== source) return null;
  return replaceNote(library, id, (n) => ({ ...saveNoteVersion(n, uniqueSavedAt(n, now)), content: result, updatedAt: now }));
}

export function noteTitle(note: Note, untitled: string): string {
  const title = note.title.trim();
  return title === "" ? untitled : title;
}

export const EXCERPT_LENGTH = 90;

export function versionExcerpt(content: string): string {
  const text = content.replace(/\s+/g, " ").trim();
  const chars = Array.from(text);
  return chars.length > EXCERPT_LENGTH ? `${chars.slice(0, EXCERPT_LENGTH).join("")}…` : text;
}

export function wordCount(text: string): number {
  const trimmed = text.trim();
  return trimmed === "" ? 0 : trimmed.split(/\s+/).length;
}

// Day number, short month, two-digit hour and minute.
export function noteDate(iso: string, interfaceLanguage: string): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return "";
  return date.toLocaleString(interfaceLanguage === "fr" ? "fr-FR" : "en-US", { day: "numeric", month: "short", hour: "2-digit", minute: "2-digit" });
}
