// The user's library (format version 3): everything kept locally, and the
// pure functions that restore it from disk and change it.
import { APPLICATION_CATEGORIES, type Settings, defaultSettings, isOneOf, isRecord, normalizeSettings, normalizeWritingStyle } from "./settings";
import type { StoredSession } from "../shell";

export type { StoredSession };

export interface HistoryEntry {
  id: string;
  date: string;
  text: string;
  duration: number;
  targetApplication?: string;
  firstResultMilliseconds?: number;
  finalResultMilliseconds?: number;
  insertionResultCode?: string;
  insertionResultParams?: Record<string, unknown>;
  provider?: string;
  rawText?: string;
  audioFile?: string;
  [key: string]: unknown;
}

export interface NoteVersion {
  savedAt: string;
  content: string;
}

export interface Note {
  id: string;
  title: string;
  content: string;
  updatedAt: string;
  versions: NoteVersion[];
}

export interface Snippet {
  id: string;
  trigger: string;
  content: string;
  [key: string]: unknown;
}

export interface PersonalSync {
  deviceId: string;
  workspaceId: string | null;
  versions: Record<string, unknown>;
  extras: Record<string, unknown>;
  lastSyncedAt: string | null;
  pendingMutations: unknown[];
  [key: string]: unknown;
}

export interface CorrectionObservation {
  spokenText: string;
  dictionaryTerm: string;
  occurrences: number;
  lastObservedAt: string;
  declined: boolean;
}

export interface LearningEvent {
  id: string;
  date: string;
  spokenText: string;
  dictionaryTerm: string;
  previousTerm: string | null;
  addedTerm: boolean;
  source: "suggestion" | "repeatedCorrection";
}

export interface Library {
  version: 3;
  history: HistoryEntry[];
  dictionaryWords: string[];
  dictionaryAliases: Record<string, string>;
  snippets: Snippet[];
  notes: Note[];
  settings: Settings;
  session: StoredSession | null;
  personalSync: PersonalSync;
  dictationModeRules: Record<string, unknown>[];
  categoryStyleProfiles: { category: string; style: string }[];
  applicationStyleProfiles: { bundleIdentifier: string; applicationName: string; style: string }[];
  customTransforms: { id: string; name: string; instruction: string; shortcut?: string }[];
  starredDictionaryWords: string[];
  dictionaryCorrectionObservations: CorrectionObservation[];
  dictionaryLearningHistory: LearningEvent[];
  writingSamples: { id: string; title: string; text: string }[];
}

export const HISTORY_LIMIT = 500;
export const NOTE_VERSION_LIMIT = 50;
export const EPOCH_ISO = "1970-01-01T00:00:00.000Z";

export function defaultPersonalSync(): PersonalSync {
  return { deviceId: "", workspaceId: null, versions: {}, extras: {}, lastSyncedAt: null, pendingMutations: [] };
}

export function defaultLibrary(): Library {
  return {
    version: 3,
    history: [],
    dictionaryWords: [],
    dictionaryAliases: {},
    snippets: [],
    notes: [],
    settings: defaultSettings(),
    session: null,
    personalSync: defaultPersonalSync(),
    dictationModeRules: [],
    categoryStyleProfiles: [],
    applicationStyleProfiles: [],
    customTransforms: [],
    starredDictionaryWords: [],
    dictionaryCorrectionObservations: [],
    dictionaryLearningHistory: [],
    writingSamples: [],
  };
}

const isText = (v: unknown): v is string => typeof v === "string";
const isFilledText = (v: unknown): v is string => typeof v === "string" && v !== "";
const isNonBlankText = (v: unknown): v is string => typeof v === "string" && v.trim() !== "";
const objectsOf = (v: unknown): Record<string, unknown>[] => (Array.isArray(v) ? v.filter(isRecord) : []);

export function isStoredSession(v: unknown): v is StoredSession {
  return isRecord(v) && isText(v.accessToken) && (isText(v.refreshToken) || v.refreshToken === null) && isText(v.email);
}

function normalizeHistory(stored: unknown): HistoryEntry[] {
  // The dictation controller defines entries; only what every screen relies
  // on is checked, so a malformed element cannot break a list.
  return objectsOf(stored)
    .filter((e) => isFilledText(e.id) && isText(e.date) && isText(e.text))
    .map((e) => {
      const entry = { ...e } as HistoryEntry;
      if (typeof entry.duration !== "number" || !Number.isFinite(entry.duration)) entry.duration = 0;
      if (!isNonBlankText(entry.rawText)) delete entry.rawText;
      return entry;
    });
}

function normalizeNotes(stored: unknown, legacyScratchpad: unknown, now: string): Note[] {
  if (!Array.isArray(stored)) {
    return isNonBlankText(legacyScratchpad) ? [{ id: "main", title: "", content: legacyScratchpad, updatedAt: now, versions: [] }] : [];
  }
  const notes: Note[] = [];
  const taken = new Set<string>();
  for (const element of stored) {
    if (!isRecord(element)) continue;
    const id = isText(element.id) ? element.id.trim() : "";
    if (id === "" || taken.has(id)) continue;
    taken.add(id);
    notes.push({
      id,
      title: isText(element.title) ? element.title : "",
      content: isText(element.content) ? element.content : "",
      updatedAt: isText(element.updatedAt) ? element.updatedAt : now,
      versions: objectsOf(element.versions)
        .filter((v) => isText(v.savedAt) && isText(v.content))
        .map((v) => ({ savedAt: v.savedAt as string, content: v.content as string }))
        .slice(0, NOTE_VERSION_LIMIT),
    });
  }
  return notes;
}

function normalizeAliases(stored: unknown): Record<string, string> {
  if (!isRecord(stored)) return {};
  const aliases: Record<string, string> = {};
  for (const [spoken, written] of Object.entries(stored)) if (isText(written)) aliases[spoken] = written;
  return aliases;
}

export function normalizeLibrary(stored: unknown, now: string = new Date().toISOString()): Library {
  const source: Record<string, unknown> = isRecord(stored) ? { ...stored } : {};
  const legacyScratchpad = source.scratchpad;
  delete source.scratchpad;

  const library = { ...defaultLibrary(), ...source } as Library;
  library.settings = normalizeSettings(source.settings);
  library.version = 3;

  // Every list read from disk is type-checked and its bad elements dropped.
  library.history = normalizeHistory(source.history);
  library.dictionaryWords = Array.isArray(source.dictionaryWords) ? source.dictionaryWords.filter(isText) : [];
  library.dictionaryAliases = normalizeAliases(source.dictionaryAliases);
  library.snippets = objectsOf(source.snippets).filter((s): s is Snippet => isFilledText(s.id) && isText(s.trigger) && isText(s.content)) as Snippet[];
  library.session = isStoredSession(source.session) ? source.session : null;

  library.notes = normalizeNotes(source.notes, legacyScratchpad, now);
  library.dictationModeRules = objectsOf(source.dictationModeRules).map((rule) =>
    "writingStyle" in rule ? { ...rule, writingStyle: normalizeWritingStyle(rule.writingStyle) } : rule,
  );
  library.starredDictionaryWords = Array.isArray(source.starredDictionaryWords) ? source.starredDictionaryWords.filter(isText) : [];
  library.dictionaryCorrectionObservations = objectsOf(source.dictionaryCorrectionObservations)
    .filter((o) => isText(o.spokenText) && isText(o.dictionaryTerm) && typeof o.occurrences === "number" && Number.isFinite(o.occurrences))
    .map((o) => ({
      spokenText: o.spokenText as string,
      dictionaryTerm: o.dictionaryTerm as string,
      occurrences: Math.max(0, Math.trunc(o.occurrences as number)),
      lastObservedAt: isText(o.lastObservedAt) ? o.lastObservedAt : EPOCH_ISO,
      declined: o.declined === true,
    }));
  library.dictionaryLearningHistory = objectsOf(source.dictionaryLearningHistory)
    .filter((e) => isFilledText(e.id) && isText(e.spokenText) && isText(e.dictionaryTerm))
    .map((e) => ({
      id: e.id as string,
      date: isText(e.date) ? e.date : EPOCH_ISO,
      spokenText: e.spokenText as string,
      dictionaryTerm: e.dictionaryTerm as string,
      previousTerm: isText(e.previousTerm) ? e.previousTerm : null,
      addedTerm: e.addedTerm === true,
      source: e.source === "suggestion" ? "suggestion" : "repeatedCorrection",
    }));
  library.writingSamples = objectsOf(source.writingSamples)
    .filter((s) => isFilledText(s.id) && isText(s.title) && isText(s.text))
    .map((s) => ({ id: s.id as string, title: s.title as string, text: s.text as string }));
  library.categoryStyleProfiles = objectsOf(source.categoryStyleProfiles)
    .filter((p) => isOneOf(APPLICATION_CATEGORIES, p.category) && isText(p.style))
    .map((p) => ({ category: p.category as string, style: normalizeWritingStyle(p.style) }));
  library.applicationStyleProfiles = objectsOf(source.applicationStyleProfiles)
    .filter((p) => isFilledText(p.bundleIdentifier) && isFilledText(p.applicationName) && isText(p.style))
    .map((p) => ({
      bundleIdentifier: p.bundleIdentifier as string,
      applicationName: p.applicationName as string,
      style: normalizeWritingStyle(p.style),
    }));
  library.customTransforms = objectsOf(source.customTransforms)
    .filter((t) => isFilledText(t.id) && isNonBlankText(t.name) && isNonBlankText(t.instruction))
    .map((t) => {
      const transform: Library["customTransforms"][number] = {
        id: t.id as string,
        name: t.name as string,
        instruction: t.instruction as string,
      };
      if (isNonBlankText(t.shortcut)) transform.shortcut = t.shortcut;
      return transform;
    });

  const sync = isRecord(source.personalSync) ? source.personalSync : {};
  library.personalSync = {
    ...defaultPersonalSync(),
    ...sync,
    deviceId: isText(sync.deviceId) ? sync.deviceId : "",
    workspaceId: isText(sync.workspaceId) ? sync.workspaceId : null,
    versions: isRecord(sync.versions) ? sync.versions : {},
    extras: isRecord(sync.extras) ? sync.extras : {},
    lastSyncedAt: isText(sync.lastSyncedAt) ? sync.lastSyncedAt : null,
    pendingMutations: Array.isArray(sync.pendingMutations) ? sync.pendingMutations : [],
  };
  return library;
}

const DAY_MS = 86_400_000;

export function applyHistoryRetention(library: Library, now: number = Date.now()): Library {
  const retention = library.settings.localRetention;
  if (retention === "forever") return library;
  if (retention === "never") return library.history.length === 0 ? library : { ...library, history: [] };
  const kept = library.history.filter((entry) => {
    const time = Date.parse(entry.date);
    return Number.isFinite(time) && time >= now - DAY_MS;
  });
  return kept.length === library.history.length ? library : { ...library, history: kept };
}

export function prependHistoryEntry(library: Library, entry: HistoryEntry): Library {
  return { ...library, history: [entry, ...library.history].slice(0, HISTORY_LIMIT) };
}

export function saveNoteVersion(note: Note, savedAt: string): Note {
  return { ...note, versions: [{ savedAt, content: note.content }, ...note.versions].slice(0, NOTE_VERSION_LIMIT) };
}

export function appendToNote(library: Library, noteId: string, text: string, now: string = new Date().toISOString()): Library {
  const index = library.notes.findIndex((n) => n.id === noteId);
  if (index < 0) {
    return { ...library, notes: [{ id: noteId, title: "", content: text, updatedAt: now, versions: [] }, ...library.notes] };
  }
  const notes = [...library.notes];
  const note = notes[index]!;
  notes[index] = { ...note, content: note.content === "" ? text : `${note.content}\n\n${text}`, updatedAt: now };
  return { ...library, notes };
}

// The resource types of what a purge erases; their sync keys are "type:id".
const PURGED_RESOURCE_TYPES = ["dictionary_alias", "snippet", "scratchpad_note"];
const SYNC_BUCKET = "~sync";

const isPurgedKey = (key: string) => PURGED_RESOURCE_TYPES.some((type) => key.startsWith(`${type}:`));

// Erases what is on this device only. The sync bookkeeping of the erased
// items is forgotten too (versions, dead marks, extras, pending mutations),
// so no deletion is ever pushed for them and the next sync brings the
// account's copy back whole.
export function purgeLocalLibrary(library: Library): Library {
  const sync = library.personalSync;
  const versions = Object.fromEntries(Object.entries(sync.versions).filter(([key]) => !isPurgedKey(key)));
  const extras: Record<string, unknown> = Object.fromEntries(Object.entries(sync.extras).filter(([key]) => !isPurgedKey(key)));
  const bucket = extras[SYNC_BUCKET];
  if (bucket && typeof bucket === "object" && !Array.isArray(bucket)) {
    const kept = Object.fromEntries(Object.entries(bucket).filter(([entry]) => !(entry.startsWith("dead:") && isPurgedKey(entry.slice("dead:".length)))));
    if (Object.keys(kept).length > 0) extras[SYNC_BUCKET] = kept;
    else delete extras[SYNC_BUCKET];
  }
  const pendingMutations = sync.pendingMutations.filter((mutation) => {
    const type = typeof mutation === "object" && mutation !== null ? (mutation as { resource_type?: unknown }).resource_type : undefined;
    return !(typeof type === "string" && PURGED_RESOURCE_TYPES.includes(type));
  });
  return {
    ...library,
    history: [],
    notes: [],
    dictionaryWords: [],
    snippets: [],
    dictationModeRules: [],
    dictionaryAliases: {},
    starredDictionaryWords: [],
    dictionaryCorrectionObservations: [],
    dictionaryLearningHistory: [],
    personalSync: { ...sync, versions, extras, pendingMutations },
  };
}

// The form written to disk: the session never leaves the credential store.
export function storedForm(library: Library): Library {
  return { ...library, session: null };
}
