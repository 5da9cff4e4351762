import { describe, expect, it } from "vitest";
import { type MeetingRecord, type RetentionPolicy, makeConsent, makeMeetingRecord, privacyWarnings } from "./record";
import { AudioFolder, MemoryFile } from "./fake-store";
import { MeetingStore, SetAsideMeetings, emptyMeetingsDocument, openMeetings, readRetentionPolicy } from "./store";

const HOUR = 3_600_000;
const NOW = Date.UTC(2026, 2, 10, 12);
const consent = makeConsent({ basis: "announcedInMeeting", obtainedAt: NOW - 10 * HOUR, informedParticipantCount: 2, persistentIndicatorShown: true });

function meeting(id: string, overrides: Partial<Parameters<typeof makeMeetingRecord>[0]> = {}): MeetingRecord {
  return makeMeetingRecord({
    id,
    title: id,
    startedAt: NOW - 10 * HOUR,
    endedAt: NOW - 9 * HOUR,
    source: "microphone",
    consent,
    participants: [{ id: `${id}-p`, label: "Moi", displayName: null, isLocalUser: true }],
    segments: [{ id: `${id}-s`, speakerID: `${id}-p`, startSeconds: 0, endSeconds: 1, text: "Bonjour", confidence: null }],
    audio: { state: "retained", fileName: `${id}.wav`, byteCount: 44, expiresAt: null },
    ...overrides,
  });
}

function scene(initial?: Record<string, unknown>, ...files: string[]) {
  const file = new MemoryFile(initial);
  const audio = new AudioFolder(...files);
  const store = new MeetingStore({ file, audio, now: () => new Date(NOW) });
  return { file, audio, store };
}

async function stored(meetings: MeetingRecord[], policy: RetentionPolicy = { transcriptRetentionDays: null, keepAudio: true, audioRetentionDays: null }) {
  const s = scene(undefined, ...meetings.flatMap((m) => (m.audio.state === "retained" ? [m.audio.fileName] : [])));
  await s.store.save({ version: 1, meetings, retentionPolicy: policy }, new Date(NOW));
  s.audio.log = [];
  s.file.saves = 0;
  s.file.setKeys = [];
  return s;
}

describe("loading the meetings file", () => {
  it.each([
    ["no version", { meetings: [] }, null],
    [
      "version 2",
      { version: 2 },
      { code: "unsupportedVersion", path: "$.version", message: /en version 2 ; cette version de Tovrelin lit les versions 1 à 1\./ },
    ],
    ["version 0", { version: 0 }, { code: "unsupportedVersion", message: /en version 0 / }],
    ["version 1.5", { version: 1.5 }, { code: "corrupted", path: "$.version", message: /aucun numéro de version entier/ }],
    ['version "1"', { version: "1" }, { code: "corrupted", path: "$.version" }],
    ["meetings not a list", { version: 1, meetings: {} }, { code: "corrupted", path: "$.meetings" }],
    ["a record without consent", { version: 1, meetings: [{ id: "x" }] }, { code: "consentMissing", path: "meetings[0].consent" }],
  ])("%s", async (_name, initial, expected) => {
    const { store } = scene(initial);
    if (expected === null) await expect(store.load()).resolves.toBeNull();
    else await expect(store.load()).rejects.toMatchObject({ name: "MeetingStoreError", ...expected });
  });

  it("reads a version 1 file without meetings or policy as empty with the default policy", async () => {
    const { store } = scene({ version: 1 });
    await expect(store.load()).resolves.toEqual(emptyMeetingsDocument());
    expect(emptyMeetingsDocument().retentionPolicy).toEqual({ transcriptRetentionDays: null, keepAudio: false, audioRetentionDays: 7 });
  });

  it.each([
    [
      { keepAudio: "yes", transcriptRetentionDays: 29.6 },
      { transcriptRetentionDays: 30, keepAudio: false, audioRetentionDays: null },
    ],
    [
      { keepAudio: true, transcriptRetentionDays: -3, audioRetentionDays: Infinity },
      { transcriptRetentionDays: 0, keepAudio: true, audioRetentionDays: null },
    ],
    [null, { transcriptRetentionDays: null, keepAudio: false, audioRetentionDays: 7 }],
    [[1, 2], { transcriptRetentionDays: null, keepAudio: false, audioRetentionDays: 7 }],
  ])("reads the policy %j", (value, policy) => {
    expect(readRetentionPolicy(value)).toEqual(policy);
  });
});

describe("saving with retention", () => {
  it.each([
    [
      "0 days deletes a meeting that has just ended",
      { transcriptRetentionDays: 0, keepAudio: true, audioRetentionDays: null },
      {},
      "gone",
      ["stage a.wav", "commit a.wav"],
    ],
    [
      "25 h old with 1 day of audio",
      { transcriptRetentionDays: null, keepAudio: true, audioRetentionDays: 1 },
      { startedAt: NOW - 26 * HOUR, endedAt: NOW - 25 * HOUR },
      "deletedByPolicy",
      ["stage a.wav", "commit a.wav"],
    ],
    [
      "23 h old with 1 day of audio",
      { transcriptRetentionDays: null, keepAudio: true, audioRetentionDays: 1 },
      { startedAt: NOW - 24 * HOUR, endedAt: NOW - 23 * HOUR },
      "retained",
      [],
    ],
    ["keepAudio off", { transcriptRetentionDays: null, keepAudio: false, audioRetentionDays: 90 }, {}, "deletedByPolicy", ["stage a.wav", "commit a.wav"]],
    [
      "in progress keeps its transcript at 0 days, not its audio",
      { transcriptRetentionDays: 0, keepAudio: true, audioRetentionDays: null },
      { endedAt: null },
      "deletedByPolicy",
      ["stage a.wav", "commit a.wav"],
    ],
    [
      "the record's own earlier expiry wins",
      { transcriptRetentionDays: null, keepAudio: true, audioRetentionDays: 30 },
      { audio: { state: "retained" as const, fileName: "a.wav", byteCount: 44, expiresAt: new Date(NOW - HOUR).toISOString() } },
      "deletedByPolicy",
      ["stage a.wav", "commit a.wav"],
    ],
    [
      "a failed transcription's rescue is spared",
      { transcriptRetentionDays: 0, keepAudio: false, audioRetentionDays: null },
      { segments: [], transcriptionError: { code: "x", message: "y" } },
      "retained",
      [],
    ],
  ])("%s", async (_name, policy, overrides, state, log) => {
    const { store, file, audio } = scene(undefined, "a.wav");
    const document = { version: 1 as const, meetings: [meeting("a", overrides)], retentionPolicy: policy };
    const outcome = await store.save(document, new Date(NOW));
    expect(audio.log).toEqual(log);
    const reread = (await store.load())!;
    if (state === "gone") {
      expect(outcome.deletedMeetingIDs).toEqual(["a"]);
      expect(reread.meetings).toEqual([]);
    } else {
      expect(reread.meetings[0]!.audio.state).toBe(state);
    }
    expect(document.meetings).toEqual(reread.meetings);
    expect(audio.files.has("a.wav")).toBe(state === "retained");
    // The file on disk is what was written before the staged file went.
    expect(file.disk?.version).toBe(1);
  });

  it("rolls the staged file back when the write fails, leaving the file and its values as they were", async () => {
    const s = await stored([meeting("a")]);
    const before = structuredClone(s.file.disk);
    s.file.failNextSave = new Error("disque plein");
    const document = (await s.store.load())!;
    document.retentionPolicy = { ...document.retentionPolicy, keepAudio: false };
    await expect(s.store.save(document, new Date(NOW))).rejects.toThrow("disque plein");
    expect(s.audio.log).toEqual(["stage a.wav", "rollback a.wav"]);
    expect(s.audio.files.has("a.wav")).toBe(true);
    expect(s.file.disk).toEqual(before);
    const reread = (await s.store.load())!;
    expect(reread.meetings[0]!.audio.state).toBe("retained");
    expect(reread.retentionPolicy.keepAudio).toBe(true);
  });

  it("deletes a user's audio through the save, so that a failed save keeps the file", async () => {
    const s = await stored([meeting("a")]);
    let document = (await s.store.load())!;
    document.meetings = [s.store.deleteAudio(document.meetings[0]!)];
    expect(s.audio.files.has("a.wav")).toBe(true);
    s.file.failNextSave = new Error("disque plein");
    await expect(s.store.save(document)).rejects.toThrow("disque plein");
    expect(s.audio.files.has("a.wav")).toBe(true);
    // At the next start the file is where the record says it is: no missing warning.
    document = (await s.store.load())!;
    expect((await s.store.reconcileAudioPresence(document.meetings))[0]).toBe(document.meetings[0]);

    document.meetings = [s.store.deleteAudio(document.meetings[0]!)];
    await s.store.save(document);
    expect(s.audio.files.has("a.wav")).toBe(false);
    expect((await s.store.load())!.meetings[0]!.audio).toEqual({ state: "deletedByUser", changedAt: new Date(NOW).toISOString().replace(".000", "") });
  });

  it("keeps each transcript under its own key and sends it only when it changed", async () => {
    const s = await stored([meeting("a"), meeting("b")]);
    expect((s.file.disk!.meetings as Record<string, unknown>[]).map((entry) => [entry.transcript, "segments" in entry])).toEqual([
      ["transcript:a", false],
      ["transcript:b", false],
    ]);
    await s.store.renameSpeaker("a", "a-p", "Jeanne");
    expect(s.file.setKeys).toEqual(["version", "meetings", "retentionPolicy"]);
    // A fresh run reads the same records back.
    const fresh = new MeetingStore({ file: new MemoryFile(s.file.disk!), audio: s.audio });
    const reread = (await fresh.load())!;
    expect(reread.meetings.map((m) => [m.participants[0]!.displayName, m.segments[0]!.text])).toEqual([
      ["Jeanne", "Bonjour"],
      [null, "Bonjour"],
    ]);
    // A deleted meeting takes its transcript with it.
    await s.store.save({ ...reread, retentionPolicy: { ...reread.retentionPolicy, transcriptRetentionDays: 0 } });
    expect(Object.keys(s.file.disk!).filter((key) => key.startsWith("transcript:"))).toEqual([]);
  });

  it("writes nothing for a rename to the name already there", async () => {
    const s = await stored([meeting("a", { participants: [{ id: "a-p", label: "Moi", displayName: "Jeanne", isLocalUser: true }] })]);
    const unchanged = await s.store.renameSpeaker("a", "a-p", "  Jeanne ");
    expect(unchanged?.participants[0]!.displayName).toBe("Jeanne");
    await s.store.renameSpeaker("a", "nobody", "Paul");
    expect(s.file.saves).toBe(0);
    await expect(s.store.renameSpeaker("z", "a-p", "Paul")).resolves.toBeNull();
    const cleared = await s.store.renameSpeaker("a", "a-p", "");
    expect(cleared?.participants[0]!.displayName).toBeNull();
    expect(s.file.saves).toBe(1);
  });
});

describe("keeping the audio folder in line with the file", () => {
  it("removes nothing when there is no file, and nothing when the file is refused", async () => {
    const none = scene(undefined, "a.wav", "b.wav");
    await expect(none.store.removeOrphanedAudio()).resolves.toEqual([]);
    const refused = scene({ version: 2 }, "a.wav");
    await expect(refused.store.removeOrphanedAudio()).rejects.toMatchObject({ code: "unsupportedVersion" });
    expect([...none.audio.files, ...refused.audio.files]).toEqual(["a.wav", "b.wav", "a.wav"]);
  });

  it("removes the files no record keeps, sparing the unsaved meeting's", async () => {
    const s = await stored([meeting("a")]);
    s.audio.files.add("orphan.wav");
    s.audio.files.add("held.wav");
    await expect(s.store.removeOrphanedAudio(["held.wav"])).resolves.toEqual(["orphan.wav"]);
    expect([...s.audio.files].sort()).toEqual(["a.wav", "held.wav"]);
  });

  it("restores a staged file a record keeps and deletes one no record keeps", async () => {
    const s = await stored([meeting("a")]);
    s.audio.files.delete("a.wav");
    s.audio.staged = new Set(["a.wav", "stray.wav"]);
    await expect(s.store.recoverStagedAudio()).resolves.toEqual({ restored: ["a.wav"], purged: ["stray.wav"] });
    expect([...s.audio.files]).toEqual(["a.wav"]);
  });

  it("marks a kept file removed behind the program's back as missing at the opening, and merges a set-aside meeting", async () => {
    const s = await stored([meeting("a"), meeting("b")]);
    s.audio.files.delete("a.wav");
    const asideFile = new MemoryFile();
    const aside = new SetAsideMeetings(asideFile);
    await aside.add(meeting("held"));
    s.audio.files.add("held.wav");
    const opened = await openMeetings(s.store, aside, new Date(NOW));
    expect(opened.document.meetings.map((m) => [m.id, m.audio.state])).toEqual([
      ["a", "missing"],
      ["b", "retained"],
      ["held", "retained"],
    ]);
    expect(privacyWarnings(opened.document.meetings[0]!).map((w) => w.code)).toContain("audioMissing");
    expect(s.audio.files.has("held.wav")).toBe(true);
    expect((await s.store.load())!.meetings.map((m) => m.id)).toEqual(["a", "b", "held"]);
    await expect(aside.list()).resolves.toEqual([]);
  });

  it("opens when a file that retention would delete is already gone", async () => {
    const s = await stored([meeting("a")], { transcriptRetentionDays: null, keepAudio: true, audioRetentionDays: 1 });
    s.audio.files.delete("a.wav");
    const opened = await openMeetings(s.store, new SetAsideMeetings(new MemoryFile()), new Date(NOW + 48 * HOUR));
    expect(opened.document.meetings[0]!.audio.state).toBe("deletedByPolicy");
    expect(s.audio.log).not.toContain("stage a.wav");
  });

  it("opens from the list alone: a retention save keeps the unread transcripts, moved to their new keys, and a full load reads them", async () => {
    const said = (id: string, text: string) => [{ id: `${id}-s`, speakerID: `${id}-p`, startSeconds: 0, endSeconds: 1, text, confidence: null }];
    const old = meeting("x", { startedAt: NOW - 73 * HOUR, endedAt: NOW - 72 * HOUR, segments: said("x", "Ancien") });
    const s = await stored([old, meeting("x", { segments: said("x", "Récent") }), meeting("a")]);
    // Shortened since: the first meeting is due.
    await s.file.set("retentionPolicy", { transcriptRetentionDays: 1, keepAudio: true, audioRetentionDays: null });
    await s.file.save();
    s.file.saves = 0;
    s.file.setKeys = [];
    // A new run: nothing read yet.
    const fresh = new MeetingStore({ file: s.file, audio: s.audio, now: () => new Date(NOW) });
    const read: string[] = [];
    const get = s.file.get.bind(s.file);
    s.file.get = async (key: string) => (read.push(key), get(key));
    const opened = await openMeetings(fresh, new SetAsideMeetings(new MemoryFile()), new Date(NOW));

    expect(opened.document.meetings.map((m) => [m.id, m.segments.length])).toEqual([
      ["x", 0],
      ["a", 0],
    ]);
    expect(s.file.saves).toBe(1);
    expect(s.file.setKeys.filter((key) => key.startsWith("transcript:"))).toEqual(["transcript:x"]);
    // Only the keys the write touches are read (to carry over, or to put back on failure).
    expect(read).not.toContain("transcript:a");
    expect(Object.keys(s.file.disk!).filter((key) => key.startsWith("transcript:"))).toEqual(["transcript:x", "transcript:a"]);
    const full = (await fresh.load())!;
    expect(full.meetings.map((m) => [m.id, m.segments.map((segment) => segment.text)])).toEqual([
      ["x", ["Récent"]],
      ["a", ["Bonjour"]],
    ]);
  });

  it.each([
    ["nothing is due", 0, 0, "retained"],
    ["the audio is due", 48 * HOUR, 1, "deletedByPolicy"],
  ])("writes the file at the opening only when retention removes something: %s", async (_name, later, saves, state) => {
    const s = await stored([meeting("a")], { transcriptRetentionDays: null, keepAudio: true, audioRetentionDays: 1 });
    const opened = await openMeetings(s.store, new SetAsideMeetings(new MemoryFile()), new Date(NOW + later));
    expect(opened.document.meetings[0]!.audio.state).toBe(state);
    expect(s.file.saves).toBe(saves);
  });
});
