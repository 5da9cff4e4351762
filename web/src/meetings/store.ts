// The meetings store: every meeting record in `meetings.json`, the user's
// retention policy applied on every write, and the meeting audio folder kept
// consistent with the records through staged deletion (a file is set aside,
// the records are written, then the file is deleted, or put back when the
// write failed).
//
// A long meeting holds a thousand segments, and a call from the page to the
// native side carries at most 32 MiB: two hundred hour-long meetings written
// as one value would not fit. So each meeting's segments are kept under a key
// of their own in the same file ("transcript:" and the meeting id), named by
// the meeting's `transcript` in the list; only changed transcripts are sent,
// and the file is still written in one atomic save.
import { Store, commands, path } from "../shell";
import {
  type MeetingRecord,
  type RetentionPolicy,
  type TranscriptSegment,
  DEFAULT_RETENTION_POLICY,
  MeetingStoreError,
  audioExpiry,
  isInProgress,
  isSimpleFileName,
  meetingEndMillis,
  readMeetingRecord,
  renameParticipant,
  retainedAudioFileName,
  storedMeetingRecord,
  transcriptExpiry,
} from "./record";
import { parseIsoTimestamp, toIsoSeconds } from "../library/timestamps";

export interface MeetingsDocument {
  version: 1;
  meetings: MeetingRecord[];
  retentionPolicy: RetentionPolicy;
}

export function emptyMeetingsDocument(): MeetingsDocument {
  return { version: 1, meetings: [], retentionPolicy: { ...DEFAULT_RETENTION_POLICY } };
}

export interface RetentionOutcome {
  deletedMeetingIDs: string[];
  audioForgottenMeetingIDs: string[];
  removedAudioFileNames: string[];
}

const emptyOutcome = (): RetentionOutcome => ({ deletedMeetingIDs: [], audioForgottenMeetingIDs: [], removedAudioFileNames: [] });

// The part of the shell's JSON store file that the meetings need.
export interface KeyValueFile {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<void>;
  delete(key: string): Promise<boolean>;
  keys(): Promise<string[]>;
  save(): Promise<void>;
}

export interface MeetingAudioOperations {
  exists(fileName: string): Promise<boolean>;
  remove(fileName: string): Promise<void>;
  stage(fileName: string): Promise<void>;
  commit(fileName: string): Promise<void>;
  rollback(fileName: string): Promise<void>;
  listStaged(): Promise<string[]>;
  list(): Promise<string[]>;
}

export const nativeMeetingAudio: MeetingAudioOperations = {
  exists: (fileName) => commands.meetingAudioExists({ fileName }),
  remove: async (fileName) => void (await commands.removeMeetingAudio({ fileName })),
  stage: async (fileName) => void (await commands.stageMeetingAudio({ fileName })),
  commit: async (fileName) => void (await commands.commitMeetingAudio({ fileName })),
  rollback: async (fileName) => void (await commands.rollbackMeetingAudio({ fileName })),
  listStaged: () => commands.listStagedMeetingAudio(),
  list: () => commands.listMeetingAudio(),
};

const TRANSCRIPT_PREFIX = "transcript:";

function isRecordObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function readRetentionPolicy(value: unknown): RetentionPolicy {
  if (!isRecordObject(value)) return { ...DEFAULT_RETENTION_POLICY };
  const days = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? Math.max(0, Math.round(v)) : null);
  return {
    transcriptRetentionDays: days(value.transcriptRetentionDays),
    keepAudio: value.keepAudio === true,
    audioRetentionDays: days(value.audioRetentionDays),
  };
}

// Reads the raw values of the file's three keys. `transcriptOf` gives the
// segments kept apart for a list element: already read ones, or the raw value.
export function readMeetingsDocument(
  raw: unknown,
  transcriptOf: (element: Record<string, unknown>) => { read: TranscriptSegment[] } | { raw: unknown } | null = () => null,
): MeetingsDocument {
  if (!isRecordObject(raw)) throw MeetingStoreError.corrupted("$", "la racine n'est pas un objet JSON");
  const version = raw.version;
  if (typeof version !== "number" || !Number.isInteger(version)) throw MeetingStoreError.corrupted("$.version", "aucun numéro de version entier");
  if (version !== 1) throw MeetingStoreError.unsupportedVersion(version);
  const list = raw.meetings ?? [];
  if (!Array.isArray(list)) throw MeetingStoreError.corrupted("$.meetings", "liste attendue");
  const retentionPolicy = readRetentionPolicy(raw.retentionPolicy);
  const meetings = list.map((element: unknown, index) => {
    const path = `meetings[${index}]`;
    const kept = isRecordObject(element) && !("segments" in element) ? transcriptOf(element) : null;
    if (kept === null) return readMeetingRecord(element, path);
    if ("read" in kept) return readMeetingRecord(element, path, kept.read);
    return readMeetingRecord({ ...(element as Record<string, unknown>), segments: kept.raw }, path);
  });
  return { version: 1, meetings, retentionPolicy };
}

export function applyRetention(
  policy: RetentionPolicy,
  records: readonly MeetingRecord[],
  nowMs: number,
): { kept: MeetingRecord[]; outcome: RetentionOutcome } {
  const outcome = emptyOutcome();
  const kept: MeetingRecord[] = [];
  const now = toIsoSeconds(nowMs);
  for (const record of records) {
    // A recording whose transcription failed is the only copy of what was
    // said: retention leaves it until the user deletes it.
    if (record.transcriptionError && record.audio.state === "retained") {
      kept.push(record);
      continue;
    }
    const end = meetingEndMillis(record);
    const transcriptDue = transcriptExpiry(policy, end);
    if (!isInProgress(record) && transcriptDue !== null && nowMs >= transcriptDue) {
      outcome.deletedMeetingIDs.push(record.id);
      const fileName = retainedAudioFileName(record.audio);
      if (fileName !== null) outcome.removedAudioFileNames.push(fileName);
      continue;
    }
    if (record.audio.state === "retained") {
      const ownExpiry = parseIsoTimestamp(record.audio.expiresAt);
      const policyExpiry = audioExpiry(policy, end);
      if (!policy.keepAudio || (ownExpiry !== null && nowMs >= ownExpiry) || (policyExpiry !== null && nowMs >= policyExpiry)) {
        outcome.removedAudioFileNames.push(record.audio.fileName);
        outcome.audioForgottenMeetingIDs.push(record.id);
        kept.push({ ...record, audio: { state: "deletedByPolicy", changedAt: now }, updatedAt: now });
        continue;
      }
    }
    kept.push(record);
  }
  return { kept, outcome };
}

function keptFileNames(records: readonly MeetingRecord[]): Set<string> {
  const names = new Set<string>();
  for (const record of records) {
    const name = retainedAudioFileName(record.audio);
    if (name !== null) names.add(name);
  }
  return names;
}

export interface MeetingStoreOptions {
  file: KeyValueFile;
  audio: MeetingAudioOperations;
  now?: () => Date;
}

// One store per run; writes go one after the other through its queue.
export class MeetingStore {
  private readonly file: KeyValueFile;
  private readonly audio: MeetingAudioOperations;
  private readonly now: () => Date;
  private queue: Promise<unknown> = Promise.resolve();
  // Transcripts known to be in the file, by key: the very lists the last load
  // or write handed out, so that an unchanged meeting is not sent again.
  private readonly transcripts = new Map<string, TranscriptSegment[]>();
  // Records read from the list alone hold an empty list of their own in
  // place of their transcript, with the key it stands for: a write never
  // sends one, and keeps the transcript the file holds under that key.
  private readonly unfetched = new Map<string, TranscriptSegment[]>();
  private readonly standIns = new WeakMap<TranscriptSegment[], string>();

  constructor(options: MeetingStoreOptions) {
    this.file = options.file;
    this.audio = options.audio;
    this.now = options.now ?? (() => new Date());
  }

  // Without `transcripts`, only the list is read: each transcript not read
  // yet stays in the file, and its record has none until a full load.
  async load(transcripts = true): Promise<MeetingsDocument | null> {
    const version = await this.file.get("version");
    if (version === undefined || version === null) return null;
    const meetings = await this.file.get("meetings");
    const retentionPolicy = await this.file.get("retentionPolicy");
    const fetched = new Map<string, unknown>();
    if (version === 1 && Array.isArray(meetings)) {
      const wanted = new Set<string>();
      for (const element of meetings as unknown[]) {
        if (!isRecordObject(element) || "segments" in element || typeof element.transcript !== "string") continue;
        const key = element.transcript;
        if (key.startsWith(TRANSCRIPT_PREFIX) && !this.transcripts.has(key)) wanted.add(key);
      }
      if (transcripts) {
        // All at once: one after the other, each call's round trip through
        // the bridge would add up over a long-time user's hundreds of meetings.
        const values = await Promise.all([...wanted].map((key) => this.file.get(key)));
        [...wanted].forEach((key, index) => fetched.set(key, values[index]));
      } else {
        for (const key of wanted) {
          if (this.unfetched.has(key)) continue;
          const standIn: TranscriptSegment[] = [];
          this.unfetched.set(key, standIn);
          this.standIns.set(standIn, key);
        }
      }
    }
    const transcriptOf = (element: Record<string, unknown>) => {
      const key = element.transcript;
      if (typeof key !== "string" || !key.startsWith(TRANSCRIPT_PREFIX)) return null;
      const known = this.transcripts.get(key) ?? (fetched.has(key) ? undefined : this.unfetched.get(key));
      return known ? { read: known } : { raw: fetched.get(key) };
    };
    const document = readMeetingsDocument({ version, meetings, retentionPolicy }, transcriptOf);
    (Array.isArray(meetings) ? (meetings as unknown[]) : []).forEach((element, index) => {
      const key = isRecordObject(element) ? element.transcript : undefined;
      if (typeof key === "string" && fetched.has(key)) {
        this.transcripts.set(key, document.meetings[index]!.segments);
        this.unfetched.delete(key);
      }
    });
    return document;
  }

  async loadOrEmpty(): Promise<MeetingsDocument> {
    return (await this.load()) ?? emptyMeetingsDocument();
  }

  // Writes the document as it stands; on failure the file's values in memory
  // are put back and the file keeps its previous content.
  private write(document: MeetingsDocument): Promise<void> {
    const run = this.queue.then(() => this.writeNow(document));
    this.queue = run.catch(() => undefined);
    return run;
  }

  private async writeNow(document: MeetingsDocument): Promise<void> {
    const entries: Record<string, unknown>[] = [];
    const wanted = new Map<string, MeetingRecord>();
    for (const record of document.meetings) {
      let key = `${TRANSCRIPT_PREFIX}${record.id}`;
      for (let n = 2; wanted.has(key); n++) key = `${TRANSCRIPT_PREFIX}${record.id}#${n}`;
      wanted.set(key, record);
      const stored = storedMeetingRecord({ ...record, segments: [] });
      const entry: Record<string, unknown> = {};
      for (const [name, value] of Object.entries(stored)) {
        if (name === "segments") entry.transcript = key;
        else entry[name] = value;
      }
      entries.push(entry);
    }
    const present = (await this.file.keys()).filter((key) => key.startsWith(TRANSCRIPT_PREFIX));
    const changed: Array<[string, unknown]> = [];
    for (const [key, record] of wanted) {
      const standsFor = this.standIns.get(record.segments);
      if (standsFor === undefined) {
        if (this.transcripts.get(key) !== record.segments) changed.push([key, storedMeetingRecord(record).segments]);
      } else if (standsFor !== key) {
        // A transcript not read yet whose record moves to another key (one
        // of two meetings sharing an id went) is carried over as stored.
        changed.push([key, await this.file.get(standsFor)]);
      }
    }
    const dropped = present.filter((key) => !wanted.has(key));

    const touched = ["version", "meetings", "retentionPolicy", ...changed.map(([key]) => key), ...dropped];
    const previous = new Map<string, unknown>();
    for (const key of touched) previous.set(key, await this.file.get(key));
    try {
      await this.file.set("version", 1);
      await this.file.set("meetings", entries);
      await this.file.set("retentionPolicy", { ...document.retentionPolicy });
      for (const [key, value] of changed) await this.file.set(key, value);
      for (const key of dropped) await this.file.delete(key);
      await this.file.save();
    } catch (failure) {
      for (const [key, value] of previous) {
        try {
          if (value === undefined) await this.file.delete(key);
          else await this.file.set(key, value);
        } catch {
          // The next load reads what could be put back; the failure below is the one to report.
        }
      }
      for (const [key] of changed) this.transcripts.delete(key);
      throw failure;
    }
    for (const key of dropped) {
      this.transcripts.delete(key);
      this.unfetched.delete(key);
    }
    for (const [key, record] of wanted) {
      if (this.standIns.has(record.segments)) {
        // Read again from the file by the next full load.
        this.transcripts.delete(key);
        this.unfetched.set(key, record.segments);
        this.standIns.set(record.segments, key);
      } else {
        this.transcripts.set(key, record.segments);
        this.unfetched.delete(key);
      }
    }
  }

  // Names of the files the stored records keep (none when there is no file).
  private async storedKeptNames(): Promise<Set<string> | null> {
    const document = await this.load(false);
    return document === null ? null : keptFileNames(document.meetings);
  }

  async save(document: MeetingsDocument, date: Date = this.now()): Promise<RetentionOutcome> {
    await this.recoverStagedAudio();
    const { kept, outcome } = applyRetention(document.retentionPolicy, document.meetings, date.getTime());
    // Files the stored records keep and the new ones do not (a meeting whose
    // audio the user deleted, or a meeting left out) go too, through the same
    // staging, so that a failed write puts them back.
    const keepsNow = keptFileNames(kept);
    const removals = [...outcome.removedAudioFileNames];
    for (const name of (await this.storedKeptNames()) ?? []) if (!keepsNow.has(name) && !removals.includes(name)) removals.push(name);

    const staged: string[] = [];
    for (const name of removals) {
      if (!isSimpleFileName(name) || keepsNow.has(name) || staged.includes(name)) continue;
      try {
        // A file already gone needs no staging; staging it would fail the
        // save, and at start-up leave the store unavailable for the run.
        if (!(await this.audio.exists(name))) continue;
        await this.audio.stage(name);
      } catch (failure) {
        await this.rollBack(staged);
        throw failure;
      }
      staged.push(name);
    }
    try {
      await this.write({ ...document, meetings: kept });
    } catch (failure) {
      await this.rollBack(staged);
      throw failure;
    }
    for (const name of staged) await this.audio.commit(name);
    document.meetings = kept;
    return outcome;
  }

  private async rollBack(staged: readonly string[]): Promise<void> {
    for (const name of staged) {
      try {
        await this.audio.rollback(name);
      } catch {
        // Left staged: the next save or start-up resolves it against the file.
      }
    }
  }

  // Writes only when the policy removes something: at start-up a long-time
  // user's file is not written back unchanged.
  async enforceRetention(date: Date = this.now()): Promise<RetentionOutcome> {
    const document = await this.load(false);
    if (document === null) return emptyOutcome();
    const { outcome } = applyRetention(document.retentionPolicy, document.meetings, date.getTime());
    if (outcome.deletedMeetingIDs.length === 0 && outcome.audioForgottenMeetingIDs.length === 0) return outcome;
    return this.save(document, date);
  }

  // The record with its audio marked deleted; the file goes with the save of
  // the document, through its staging.
  deleteAudio(record: MeetingRecord, date: Date = this.now()): MeetingRecord {
    if (record.audio.state !== "retained") return record;
    const now = toIsoSeconds(date);
    return { ...record, audio: { state: "deletedByUser", changedAt: now }, updatedAt: now };
  }

  async renameSpeaker(meetingId: string, participantId: string, typed: string, date: Date = this.now()): Promise<MeetingRecord | null> {
    const document = await this.load();
    if (document === null) return null;
    const index = document.meetings.findIndex((meeting) => meeting.id === meetingId);
    if (index < 0) return null;
    const current = document.meetings[index]!;
    const renamed = renameParticipant(current, participantId, typed);
    if (renamed === current) return current;
    const before = current.participants.find((p) => p.id === participantId)?.displayName ?? null;
    const after = renamed.participants.find((p) => p.id === participantId)?.displayName ?? null;
    if (before === after) return current;
    const updated = { ...renamed, updatedAt: toIsoSeconds(date) };
    document.meetings[index] = updated;
    await this.save(document, date);
    return updated;
  }

  async reconcileAudioPresence(records: readonly MeetingRecord[], date: Date = this.now()): Promise<MeetingRecord[]> {
    const now = toIsoSeconds(date);
    const answered: MeetingRecord[] = [];
    for (const record of records) {
      const name = retainedAudioFileName(record.audio);
      if (name !== null && !(await this.audio.exists(name))) answered.push({ ...record, audio: { state: "missing", changedAt: now }, updatedAt: now });
      else answered.push(record);
    }
    return answered;
  }

  async recoverStagedAudio(): Promise<{ restored: string[]; purged: string[] }> {
    const staged = (await this.audio.listStaged()).filter(isSimpleFileName);
    if (staged.length === 0) return { restored: [], purged: [] };
    const kept = (await this.storedKeptNames()) ?? new Set<string>();
    const restored: string[] = [];
    const purged: string[] = [];
    for (const name of staged) {
      if (kept.has(name)) {
        await this.audio.rollback(name);
        restored.push(name);
      } else {
        await this.audio.commit(name);
        purged.push(name);
      }
    }
    return { restored, purged };
  }

  // Removes the files of the audio folder that no stored record keeps, except
  // `spare` (meetings not saved yet). Without a file nothing is an orphan: a
  // first run or a removed file must not cost the user their recordings.
  async removeOrphanedAudio(spare: readonly string[] = []): Promise<string[]> {
    const kept = await this.storedKeptNames();
    if (kept === null) return [];
    const removed: string[] = [];
    for (const name of await this.audio.list()) {
      if (!isSimpleFileName(name) || kept.has(name) || spare.includes(name)) continue;
      await this.audio.remove(name);
      removed.push(name);
    }
    return removed;
  }
}

// Meetings whose save failed, kept beside the store so that quitting before
// the retry loses nothing; the next opening merges them.
export class SetAsideMeetings {
  constructor(private readonly file: KeyValueFile) {}

  async list(): Promise<MeetingRecord[]> {
    const value = await this.file.get("meetings");
    if (!Array.isArray(value)) return [];
    const read: MeetingRecord[] = [];
    value.forEach((element: unknown, index) => {
      try {
        read.push(readMeetingRecord(element, `meetings[${index}]`));
      } catch {
        // A side record that does not read is not merged; the audio it names stays spared.
      }
    });
    return read;
  }

  async fileNames(): Promise<string[]> {
    const value = await this.file.get("meetings");
    if (!Array.isArray(value)) return [];
    return value.flatMap((element: unknown) => {
      const audio = isRecordObject(element) && isRecordObject(element.audio) ? element.audio : null;
      return audio && audio.state === "retained" && isSimpleFileName(audio.fileName) ? [audio.fileName] : [];
    });
  }

  async add(meeting: MeetingRecord): Promise<void> {
    const value = await this.file.get("meetings");
    const others: unknown[] = Array.isArray(value) ? (value as unknown[]).filter((element) => !(isRecordObject(element) && element.id === meeting.id)) : [];
    await this.file.set("meetings", [...others, storedMeetingRecord(meeting)]);
    await this.file.save();
  }

  async remove(id: string): Promise<void> {
    const value = await this.file.get("meetings");
    if (!Array.isArray(value)) return;
    const others = value.filter((element: unknown) => !(isRecordObject(element) && element.id === id));
    if (others.length === value.length) return;
    await this.file.set("meetings", others);
    await this.file.save();
  }
}

export interface OpenedMeetings {
  store: MeetingStore;
  aside: SetAsideMeetings;
  document: MeetingsDocument;
}

// The opening at start-up: staged files resolved, orphans removed (sparing
// set-aside meetings), retention applied, set-aside meetings merged, and kept
// files that are gone marked missing. Any failure leaves the store unavailable.
// The stored meetings come without their transcripts, read from the list
// alone so that a long-time user's list shows at once: `load()` reads them.
export async function openMeetings(store: MeetingStore, aside: SetAsideMeetings, date?: Date): Promise<OpenedMeetings> {
  await store.recoverStagedAudio();
  await store.removeOrphanedAudio(await aside.fileNames());
  await store.enforceRetention(date);
  const document = (await store.load(false)) ?? emptyMeetingsDocument();
  let changed = false;
  const waiting = await aside.list();
  const merged: string[] = [];
  for (const meeting of waiting) {
    if (!document.meetings.some((stored) => stored.id === meeting.id)) {
      document.meetings.push(meeting);
      changed = true;
    }
    merged.push(meeting.id);
  }
  const reconciled = await store.reconcileAudioPresence(document.meetings, date);
  if (reconciled.some((record, index) => record !== document.meetings[index])) changed = true;
  document.meetings = reconciled;
  if (changed) await store.save(document, date);
  for (const id of merged) await aside.remove(id);
  return { store, aside, document };
}

// The store files in the data folder's `Halvenor` folder, saved only when asked.
export async function openMeetingStoreFiles(): Promise<{ store: MeetingStore; aside: SetAsideMeetings }> {
  const folder = await path.join(await path.appDataDir(), "Halvenor");
  const file = await Store.load(await path.join(folder, "meetings.json"), { autoSave: false });
  const asideFile = await Store.load(await path.join(folder, "meetings-unsaved.json"), { autoSave: false });
  return { store: new MeetingStore({ file, audio: nativeMeetingAudio }), aside: new SetAsideMeetings(asideFile) };
}
