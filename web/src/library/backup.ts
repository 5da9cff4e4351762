// Backup files of the library and the portable settings: no session, no
// sync bookkeeping, so that a file can be shared without giving access.
import type { Settings } from "./settings";
import { type Library, normalizeLibrary } from "./library";

export const BACKUP_VERSION = 1;

export const PORTABLE_SETTINGS = [
  "language",
  "autoInsert",
  "restoreClipboard",
  "shortcut",
  "shortcutMode",
  "asrEngine",
  "saveToNotes",
  "liveTranslation",
  "translationLanguage",
  "launchAtLogin",
  "personalSyncEnabled",
  "preferredStyle",
  "theme",
  "liveInsertionEnabled",
  "overlayStyle",
  "contextAwarenessEnabled",
  "cloudTranscriptionConsent",
  "notificationCategoriesEnabled",
  "dictationSoundsEnabled",
  "mouseTriggerEnabled",
  "mouseTriggerButton",
  "autoToneEnabled",
  "commandTriggerWords",
  "developerMode",
  "developerContextEnabled",
  "developerCloudContextConsent",
  "aggregatedTelemetryEnabled",
  "commandPreviewLifetimeMinutes",
  "muteOutputDuringDictation",
  "autoLearnDictionary",
] as const satisfies readonly (keyof Settings)[];

const OPTIONAL_PARTS = [
  "starredDictionaryWords",
  "writingSamples",
  "dictationModeRules",
  "categoryStyleProfiles",
  "applicationStyleProfiles",
  "customTransforms",
] as const;
type OptionalPart = (typeof OPTIONAL_PARTS)[number];

export interface PortableLibrary {
  history: Library["history"];
  dictionaryWords: string[];
  dictionaryAliases: Record<string, string>;
  snippets: Library["snippets"];
  notes: { id: string; title: string; content: string; updatedAt: string }[];
  settings: Partial<Settings>;
  starredDictionaryWords?: string[];
  writingSamples?: Library["writingSamples"];
  dictationModeRules?: Library["dictationModeRules"];
  categoryStyleProfiles?: Library["categoryStyleProfiles"];
  applicationStyleProfiles?: Library["applicationStyleProfiles"];
  customTransforms?: { id: string; name: string; instruction: string }[];
}

export interface BackupRecord {
  version: number;
  exportedAt: Date;
  library: string;
  preferences: Record<string, string>;
}

export class BackupError extends Error {
  readonly reason: "corrupted" | "futureVersion";
  readonly code: string;
  readonly params?: { found: number; supported: number };
  readonly found?: number;
  readonly supported?: number;

  constructor(reason: "corrupted" | "futureVersion", found?: number) {
    super(
      reason === "corrupted"
        ? "Le fichier de sauvegarde est illisible ou endommagé."
        : `Cette sauvegarde a été créée par une version plus récente de Tovrelin (format ${found}, cette version lit jusqu'au format ${BACKUP_VERSION}). Mettez l'application à jour avant de la restaurer.`,
    );
    this.name = "BackupError";
    this.reason = reason;
    this.code = `error.backup.${reason}`;
    if (reason === "futureVersion") {
      this.found = found;
      this.supported = BACKUP_VERSION;
      this.params = { found: found!, supported: BACKUP_VERSION };
    }
  }
}

export function portableLibrary(library: Library): PortableLibrary {
  const settings: Partial<Settings> = {};
  for (const key of PORTABLE_SETTINGS) (settings as Record<string, unknown>)[key] = library.settings[key];
  return {
    history: library.history,
    dictionaryWords: library.dictionaryWords,
    dictionaryAliases: library.dictionaryAliases,
    snippets: library.snippets,
    notes: library.notes.map(({ id, title, content, updatedAt }) => ({ id, title, content, updatedAt })),
    settings,
    starredDictionaryWords: library.starredDictionaryWords,
    writingSamples: library.writingSamples,
    dictationModeRules: library.dictationModeRules,
    categoryStyleProfiles: library.categoryStyleProfiles,
    applicationStyleProfiles: library.applicationStyleProfiles,
    customTransforms: library.customTransforms.map(({ id, name, instruction }) => ({ id, name, instruction })),
  };
}

function utf8ToBase64(text: string): string {
  let binary = "";
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
  return btoa(binary);
}

function base64ToUtf8(text: string): string {
  if (!/^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/.test(text)) throw new BackupError("corrupted");
  const binary = atob(text);
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    throw new BackupError("corrupted");
  }
}

export function serializeBackup(record: BackupRecord): string {
  const preferences: Record<string, string> = {};
  for (const key of Object.keys(record.preferences).sort()) preferences[key] = record.preferences[key]!;
  return JSON.stringify({
    exportedAt: Math.floor(record.exportedAt.getTime() / 1000),
    library: utf8ToBase64(record.library),
    preferences,
    version: record.version,
  });
}

export function backupOf(library: Library, now: Date): string {
  return serializeBackup({ version: BACKUP_VERSION, exportedAt: now, library: JSON.stringify(portableLibrary(library)), preferences: {} });
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export function parseBackup(text: string): BackupRecord {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new BackupError("corrupted");
  }
  if (!isRecord(value)) throw new BackupError("corrupted");
  const finite = (v: unknown) => typeof v === "number" && Number.isFinite(v);
  let version = 1;
  if (value.version !== undefined && value.version !== null) {
    if (!finite(value.version)) throw new BackupError("corrupted");
    version = value.version as number;
    if (version > BACKUP_VERSION) throw new BackupError("futureVersion", version);
  }
  let exportedAt = new Date(0);
  if (value.exportedAt !== undefined && value.exportedAt !== null) {
    if (!finite(value.exportedAt)) throw new BackupError("corrupted");
    exportedAt = new Date((value.exportedAt as number) * 1000);
  }
  let library = "";
  if (value.library !== undefined && value.library !== null) {
    if (typeof value.library !== "string") throw new BackupError("corrupted");
    library = base64ToUtf8(value.library);
  }
  const preferences: Record<string, string> = {};
  if (value.preferences !== undefined && value.preferences !== null) {
    if (!isRecord(value.preferences)) throw new BackupError("corrupted");
    for (const [key, v] of Object.entries(value.preferences)) {
      if (typeof v !== "string") throw new BackupError("corrupted");
      preferences[key] = v;
    }
  }
  return { version, exportedAt, library, preferences };
}

export function readPortableLibrary(text: string): PortableLibrary {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new BackupError("corrupted");
  }
  if (!isRecord(value)) throw new BackupError("corrupted");
  const portable = portableLibrary(normalizeLibrary(value));
  for (const part of OPTIONAL_PARTS) if (value[part] === undefined || value[part] === null) delete portable[part];
  return portable;
}

export function mergeRestoredLibrary(current: Library, restored: PortableLibrary): Library {
  const versionsOf = new Map(current.notes.map((n) => [n.id, n.versions]));
  const next: Library = {
    ...current,
    history: restored.history,
    dictionaryWords: restored.dictionaryWords,
    dictionaryAliases: restored.dictionaryAliases,
    snippets: restored.snippets,
    notes: restored.notes.map((n) => ({ ...n, versions: versionsOf.get(n.id) ?? [] })),
    settings: { ...current.settings, ...restored.settings },
  };
  for (const part of OPTIONAL_PARTS) {
    if (restored[part] === undefined) continue;
    if (part === "customTransforms") {
      const shortcuts = new Map(current.customTransforms.map((x) => [x.id, x.shortcut]));
      next.customTransforms = restored.customTransforms!.map((x) => {
        const shortcut = shortcuts.get(x.id);
        return shortcut === undefined ? { ...x } : { ...x, shortcut };
      });
    } else {
      (next as unknown as Record<OptionalPart, unknown>)[part] = restored[part];
    }
  }
  return next;
}

export interface RestoreImpact {
  dictations: number;
  dictionaryEntries: number;
  snippets: number;
  scratchpad: number;
}

export function restoreImpact(library: Library): RestoreImpact {
  return {
    dictations: library.history.length,
    dictionaryEntries: library.dictionaryWords.length + Object.keys(library.dictionaryAliases).length,
    snippets: library.snippets.length,
    scratchpad: library.notes.filter((n) => n.content.trim() !== "").length,
  };
}

// "tovrelin-avant-restauration-2026-03-05-14-07-09.json" (UTC).
export function safetyCopyName(now: Date): string {
  const p = (n: number) => String(n).padStart(2, "0");
  return `tovrelin-avant-restauration-${now.getUTCFullYear()}-${p(now.getUTCMonth() + 1)}-${p(now.getUTCDate())}-${p(now.getUTCHours())}-${p(now.getUTCMinutes())}-${p(now.getUTCSeconds())}.json`;
}

// The backup panel's operations and state, shared by every place that shows it.
export interface PendingRestore {
  file: string;
  impact: RestoreImpact;
  library: PortableLibrary;
}

export interface Backup {
  message: string;
  pending: PendingRestore | null;
  exportBackup(): Promise<void>;
  importBackup(): Promise<void>;
  confirmRestore(): Promise<void>;
  cancelRestore(): void;
}
