import { describe, expect, it } from "vitest";
import type { MeetingRecording } from "../shell";
import {
  type MeetingRecord,
  DEFAULT_RETENTION_POLICY,
  MeetingStoreError,
  audioExpiry,
  makeConsent,
  makeMeetingRecord,
  meetingFromRecording,
  plainTranscript,
  privacyWarnings,
  readMeetingRecord,
  renameParticipant,
  storedMeetingRecord,
  transcriptExpiry,
} from "./record";

const consent = makeConsent({ basis: "announcedInMeeting", obtainedAt: "2026-03-10T09:00:00Z", informedParticipantCount: 3, persistentIndicatorShown: true });

// A stored record with every optional part present.
function storedFull(): Record<string, unknown> {
  return {
    id: "m-1",
    title: "Point hebdo",
    startedAt: "2026-03-10T09:00:00Z",
    source: "microphoneAndSystemAudio",
    participants: [
      { id: "p-1", label: "Moi", isLocalUser: true },
      { id: "p-2", label: "Intervenant 2", isLocalUser: false, displayName: "Alice" },
    ],
    consent: { basis: "announcedInMeeting", obtainedAt: "2026-03-10T09:00:00Z", informedParticipantCount: 3, persistentIndicatorShown: true },
    audio: { state: "retained", fileName: "m-1.wav", byteCount: 4400, expiresAt: "2026-03-17T10:00:00Z" },
    segments: [
      { id: "s-1", startSeconds: 0, endSeconds: 2.5, text: "Bonjour", speakerID: "p-1", confidence: 0.5 },
      { id: "s-2", startSeconds: 2.5, endSeconds: 4, text: "Salut" },
    ],
    actionItems: [{ id: "a-1", text: "Envoyer", isDone: false, sourceSegmentIDs: ["s-1"], assigneeSpeakerID: "p-2", dueDate: "2026-03-12T00:00:00Z" }],
    decisions: [{ id: "d-1", text: "On part", sourceSegmentIDs: [], decidedBySpeakerID: "p-1", atSeconds: 3 }],
    createdAt: "2026-03-10T09:00:00Z",
    updatedAt: "2026-03-10T10:00:00Z",
    endedAt: "2026-03-10T10:00:00Z",
    language: "fr",
    summary: { origin: "cloud", generatedAt: "2026-03-10T10:05:00Z", overview: "Rien", keyPoints: ["un"] },
    transcriptionError: { code: "engineFailed", message: "Le moteur a échoué." },
    systemAudioError: { code: "systemAudioLost", message: "Le son du système s’est arrêté." },
  };
}

function withField(path: string[], value: unknown): Record<string, unknown> {
  const root = storedFull();
  let target: Record<string, unknown> = root;
  for (const key of path.slice(0, -1)) target = target[key] as Record<string, unknown>;
  const last = path[path.length - 1]!;
  if (value === undefined) delete target[last];
  else target[last] = value;
  return root;
}

function refusal(value: unknown): { code: string; path: string; message: string } {
  try {
    readMeetingRecord(value, "meetings[0]");
  } catch (error) {
    if (!(error instanceof MeetingStoreError)) throw error;
    return { code: error.code, path: error.path, message: error.message };
  }
  throw new Error("read without refusal");
}

describe("reading a stored meeting", () => {
  it.each([
    ["not an object", [], "corrupted", "meetings[0]", "objet attendu"],
    ["consent absent", withField(["consent"], undefined), "consentMissing", "meetings[0].consent", "le champ « consent » est absent"],
    ["consent not an object", withField(["consent"], "oui"), "consentMissing", "meetings[0].consent", "n'est pas un objet"],
    ["blank basis", withField(["consent", "basis"], "  "), "consentMissing", "meetings[0].consent.basis", "ne porte aucune base"],
    ["unknown basis", withField(["consent", "basis"], "nodded"), "corrupted", "meetings[0].consent.basis", "base de consentement inconnue de cette version"],
    // consent is checked before the source: both broken reports consent
    ["consent before source", { ...withField(["consent"], undefined), source: "tape" }, "consentMissing", "meetings[0].consent", "absent"],
    ["consent date", withField(["consent", "obtainedAt"], "2026-03-10 09:00:00Z"), "corrupted", "meetings[0].consent.obtainedAt", "date ISO 8601 attendue"],
    [
      "informed count",
      withField(["consent", "informedParticipantCount"], "3"),
      "corrupted",
      "meetings[0].consent.informedParticipantCount",
      "nombre fini attendu",
    ],
    ["unknown source", withField(["source"], "tape"), "corrupted", "meetings[0].source", "source de réunion inconnue"],
    ["startedAt", withField(["startedAt"], undefined), "corrupted", "meetings[0].startedAt", "date ISO 8601 attendue"],
    ["createdAt", withField(["createdAt"], 12), "corrupted", "meetings[0].createdAt", "date ISO 8601 attendue"],
    ["id", withField(["id"], 7), "corrupted", "meetings[0].id", "chaîne attendue"],
    ["endedAt", withField(["endedAt"], "demain"), "corrupted", "meetings[0].endedAt", "date ISO 8601 attendue"],
    ["participants", withField(["participants"], {}), "corrupted", "meetings[0].participants", "liste attendue"],
    ["participant element", withField(["participants"], ["Moi"]), "corrupted", "meetings[0].participants[0]", "objet attendu"],
    ["display name", withField(["participants", "1", "displayName"], 4), "corrupted", "meetings[0].participants[1].displayName", "chaîne attendue"],
    ["local user flag", withField(["participants", "0", "isLocalUser"], "yes"), "corrupted", "meetings[0].participants[0].isLocalUser", "booléen attendu"],
    ["language", withField(["language"], 1), "corrupted", "meetings[0].language", "chaîne attendue"],
    ["audio absent", withField(["audio"], undefined), "corrupted", "meetings[0].audio", "objet attendu"],
    ["audio state", withField(["audio", "state"], "kept"), "corrupted", "meetings[0].audio.state", "refuse de deviner"],
    ["file name with a slash", withField(["audio", "fileName"], "a/b.wav"), "corrupted", "meetings[0].audio.fileName", "composant de chemin simple"],
    ["file name with a backslash", withField(["audio", "fileName"], "a\\b.wav"), "corrupted", "meetings[0].audio.fileName", "composant de chemin simple"],
    ["file name ..", withField(["audio", "fileName"], ".."), "corrupted", "meetings[0].audio.fileName", "composant de chemin simple"],
    ["changedAt", withField(["audio"], { state: "deletedByUser" }), "corrupted", "meetings[0].audio.changedAt", "date ISO 8601 attendue"],
    // confidence is checked before the segment's other fields
    ["confidence first", withField(["segments", "1"], { confidence: "x" }), "corrupted", "meetings[0].segments[1].confidence", "nombre fini attendu"],
    ["segment time", withField(["segments", "1", "endSeconds"], Infinity), "corrupted", "meetings[0].segments[1].endSeconds", "nombre fini attendu"],
    ["action items", withField(["actionItems"], null), "corrupted", "meetings[0].actionItems", "liste attendue"],
    ["due date", withField(["actionItems", "0", "dueDate"], "soon"), "corrupted", "meetings[0].actionItems[0].dueDate", "date ISO 8601 attendue"],
    [
      "source segment ids",
      withField(["decisions", "0", "sourceSegmentIDs"], "s-1"),
      "corrupted",
      "meetings[0].decisions[0].sourceSegmentIDs",
      "liste attendue",
    ],
    ["summary origin", withField(["summary", "origin"], "guess"), "corrupted", "meetings[0].summary.origin", "origine de résumé inconnue"],
    ["updatedAt", withField(["updatedAt"], undefined), "corrupted", "meetings[0].updatedAt", "date ISO 8601 attendue"],
    ["transcription error", withField(["transcriptionError"], "failed"), "corrupted", "meetings[0].transcriptionError", "erreur attendue"],
  ])("refuses %s", (_name, value, code, path, detail) => {
    const refused = refusal(value);
    expect(refused).toMatchObject({ code, path });
    expect(refused.message).toContain(detail);
  });

  it("words the two refusals as the user reads them", () => {
    expect(refusal(withField(["source"], "tape")).message).toBe("Réunions illisibles : source de réunion inconnue (meetings[0].source).");
    expect(refusal(withField(["consent"], undefined)).message).toBe(
      "Ce fichier contient une réunion sans trace de consentement : le champ « consent » est absent. Tovrelin refuse de la charger plutôt que d'inventer un consentement.",
    );
  });

  it("clamps counts and confidences, drops non-string ids and normalises times", () => {
    const value = storedFull();
    (value.consent as Record<string, unknown>).informedParticipantCount = 2.6;
    (value.segments as Record<string, unknown>[])[0]!.confidence = 1.7;
    (value.segments as Record<string, unknown>[])[1]!.confidence = -0.2;
    (value.actionItems as Record<string, unknown>[])[0]!.sourceSegmentIDs = [3, "s-1", null];
    value.startedAt = "2026-03-10T10:00:00.750+01:00";
    let read = readMeetingRecord(value, "meetings[0]");
    expect(read.consent.informedParticipantCount).toBe(3);
    expect(read.segments.map((s) => s.confidence)).toEqual([1, 0]);
    expect(read.actionItems[0]!.sourceSegmentIDs).toEqual(["s-1"]);
    expect(read.startedAt).toBe("2026-03-10T09:00:00Z");
    expect(storedMeetingRecord(read).startedAt).toBe("2026-03-10T09:00:00Z");

    (value.consent as Record<string, unknown>).informedParticipantCount = -4;
    read = readMeetingRecord(value, "meetings[0]");
    expect(read.consent.informedParticipantCount).toBe(0);
  });

  it.each([
    ["every optional part present", storedFull()],
    ["no optional part", withField(["summary"], undefined)],
  ])("writes back what it read, key for key (%s)", (_name, value) => {
    const read = readMeetingRecord(value, "meetings[0]");
    const written = storedMeetingRecord(read);
    expect(JSON.stringify(written)).toBe(JSON.stringify(value));
    expect(readMeetingRecord(JSON.parse(JSON.stringify(written)), "meetings[0]")).toEqual(read);
  });

  it("writes a minimal record without the keys it does not hold, in order", () => {
    const minimal = makeMeetingRecord({
      id: "m",
      title: "t",
      startedAt: "2026-03-10T09:00:00Z",
      source: "microphone",
      consent,
      audio: { state: "retained", fileName: "m.wav", byteCount: null, expiresAt: null },
      segments: [{ id: "s", speakerID: null, startSeconds: 0, endSeconds: 1, text: "x", confidence: null }],
    });
    const stored = storedMeetingRecord(minimal);
    expect(Object.keys(stored)).toEqual([
      "id",
      "title",
      "startedAt",
      "source",
      "participants",
      "consent",
      "audio",
      "segments",
      "actionItems",
      "decisions",
      "createdAt",
      "updatedAt",
    ]);
    expect(stored.audio).toEqual({ state: "retained", fileName: "m.wav" });
    expect(Object.keys((stored.segments as object[])[0]!)).toEqual(["id", "startSeconds", "endSeconds", "text"]);
    expect(readMeetingRecord(stored, "meetings[0]")).toEqual(minimal);
  });
});

describe("building records", () => {
  it.each([
    ["obtainedAt", () => makeConsent({ ...consent, obtainedAt: "hier" })],
    ["startedAt", () => makeMeetingRecord({ id: "m", title: "", startedAt: "10:00", source: "microphone", consent })],
    ["createdAt", () => makeMeetingRecord({ id: "m", title: "", startedAt: 0, createdAt: "x", source: "microphone", consent })],
    ["endedAt", () => makeMeetingRecord({ id: "m", title: "", startedAt: 0, endedAt: Number.NaN, source: "microphone", consent })],
    ["updatedAt", () => makeMeetingRecord({ id: "m", title: "", startedAt: 0, updatedAt: new Date(Number.NaN), source: "microphone", consent })],
  ])("refuses a %s that is not a date", (field, build) => {
    expect(build).toThrow(new RangeError(`${field} doit être une date ISO 8601.`));
  });

  it("defaults the dates in a chain and rounds the consent", () => {
    const record = makeMeetingRecord({
      id: "m",
      title: "",
      startedAt: Date.UTC(2026, 2, 10, 9, 0, 0, 999),
      source: "microphone",
      consent: makeConsent({ ...consent, informedParticipantCount: -2.4 }),
    });
    expect(record).toMatchObject({ startedAt: "2026-03-10T09:00:00Z", createdAt: "2026-03-10T09:00:00Z", updatedAt: "2026-03-10T09:00:00Z", endedAt: null });
    expect(record.consent.informedParticipantCount).toBe(0);
    expect(record.audio).toEqual({ state: "neverRetained" });
  });

  const recording = (overrides: Partial<MeetingRecording> = {}): MeetingRecording => ({
    id: "m-1",
    startedMs: Date.UTC(2026, 2, 10, 9),
    endedMs: Date.UTC(2026, 2, 10, 10),
    byteCount: 4400,
    audioFileName: "m-1.wav",
    speakers: [
      { id: "local", number: null, isLocalUser: true },
      { id: "speaker-2", number: 2, isLocalUser: false },
    ],
    segments: [
      { id: "n1", startSeconds: 0, endSeconds: 1, text: " Bonjour ", speakerId: "local" },
      { id: "n2", startSeconds: 1, endSeconds: 2, text: "  ", speakerId: "speaker-2" },
      { id: "n3", startSeconds: 2, endSeconds: 3, text: "Salut", speakerId: "speaker-2" },
      { id: "n4", startSeconds: 3, endSeconds: 4, text: "Qui ?", speakerId: "speaker-9" },
    ],
    ...overrides,
  });
  const pending = { id: "m-1", title: "Point", source: "microphoneAndSystemAudio" as const, consent };

  it("turns a recording into a meeting with fresh ids and labels in the engine's language", () => {
    let n = 0;
    const meeting = meetingFromRecording(pending, recording(), { ...DEFAULT_RETENTION_POLICY, keepAudio: true }, { newId: () => `u${++n}`, language: "fr-FR" });
    expect(meeting.participants).toEqual([
      { id: "u1", label: "Moi", displayName: null, isLocalUser: true },
      { id: "u2", label: "Intervenant 2", displayName: null, isLocalUser: false },
    ]);
    expect(meeting.segments).toEqual([
      { id: "u3", speakerID: "u1", startSeconds: 0, endSeconds: 1, text: " Bonjour ", confidence: null },
      { id: "u4", speakerID: "u2", startSeconds: 2, endSeconds: 3, text: "Salut", confidence: null },
      { id: "u5", speakerID: null, startSeconds: 3, endSeconds: 4, text: "Qui ?", confidence: null },
    ]);
    expect(meeting).toMatchObject({
      startedAt: "2026-03-10T09:00:00Z",
      endedAt: "2026-03-10T10:00:00Z",
      createdAt: "2026-03-10T09:00:00Z",
      summary: null,
      language: null,
    });
    expect(meeting.audio).toEqual({ state: "retained", fileName: "m-1.wav", byteCount: 4400, expiresAt: "2026-03-17T10:00:00Z" });
    expect(meetingFromRecording(pending, recording(), DEFAULT_RETENTION_POLICY, { language: "en" }).participants.map((p) => p.label)).toEqual([
      "Me",
      "Speaker 2",
    ]);
  });

  it.each([
    ["keepAudio off: due at its end", { keepAudio: false }, {}, "2026-03-10T10:00:00Z"],
    ["both day counts unlimited", { keepAudio: true, audioRetentionDays: null, transcriptRetentionDays: null }, {}, null],
    ["a failed transcription keeps its rescue", { keepAudio: false }, { transcriptionError: { code: "engine", message: "x" } }, null],
  ])("sets the audio expiry (%s)", (_name, policy, overrides, expiresAt) => {
    const meeting = meetingFromRecording(pending, recording(overrides), { ...DEFAULT_RETENTION_POLICY, ...policy });
    expect(meeting.audio).toMatchObject({ state: "retained", expiresAt });
  });

  it("carries the capture's failures and writes them after everything else", () => {
    const failure = { code: "systemAudioLost", message: "Le son du système s’est arrêté." };
    const meeting = meetingFromRecording(pending, recording({ systemAudioError: failure, audioFileName: null }), DEFAULT_RETENTION_POLICY);
    expect(meeting.audio).toEqual({ state: "neverRetained" });
    const stored = storedMeetingRecord(meeting);
    expect(Object.keys(stored).slice(-2)).toEqual(["endedAt", "systemAudioError"]);
    expect(readMeetingRecord(stored, "meetings[0]").systemAudioError).toEqual(failure);
    expect("transcriptionError" in stored).toBe(false);
  });
});

describe("the model's helpers", () => {
  const base = readMeetingRecord(storedFull(), "meetings[0]");

  it.each([
    // policy, end, transcript expiry, audio expiry
    [{ transcriptRetentionDays: null, keepAudio: true, audioRetentionDays: null }, 1000, null, null],
    [{ transcriptRetentionDays: 30, keepAudio: true, audioRetentionDays: null }, 1000, 1000 + 30 * 86_400_000, 1000 + 30 * 86_400_000],
    [{ transcriptRetentionDays: 30, keepAudio: true, audioRetentionDays: 1 }, 1000, 1000 + 30 * 86_400_000, 1000 + 86_400_000],
    [{ transcriptRetentionDays: 0, keepAudio: false, audioRetentionDays: 90 }, 1000, 1000, 1000],
  ])("expiries for %o", (policy, end, transcript, audio) => {
    expect(transcriptExpiry(policy, end)).toBe(transcript);
    expect(audioExpiry(policy, end)).toBe(audio);
  });

  const warningCase = (change: Partial<MeetingRecord>) => privacyWarnings({ ...base, summary: null, ...change }).map((w) => w.code);
  it.each([
    ["system audio without indicator", { source: "systemAudio", consent: { ...consent, persistentIndicatorShown: false } }, ["indicatorNotShown"]],
    ["microphone without indicator", { source: "microphone", consent: { ...consent, persistentIndicatorShown: false } }, []],
    ["consent a second late", { consent: { ...consent, obtainedAt: "2026-03-10T09:00:01Z" } }, ["consentAfterRecordingStart"]],
    ["consent in the same second", {}, []],
    ["audio missing", { audio: { state: "missing", changedAt: "2026-03-11T00:00:00Z" } }, ["audioMissing"]],
    ["cloud summary", { summary: { origin: "cloud", generatedAt: "2026-03-10T10:00:00Z", overview: "", keyPoints: [] } }, ["summaryLeftTheMachine"]],
    ["local summary", { summary: { origin: "local", generatedAt: "2026-03-10T10:00:00Z", overview: "", keyPoints: [] } }, []],
    [
      "all four in order",
      {
        source: "importedRecording",
        consent: { ...consent, persistentIndicatorShown: false, obtainedAt: "2026-03-11T00:00:00Z" },
        audio: { state: "missing", changedAt: "2026-03-11T00:00:00Z" },
        summary: { origin: "cloud", generatedAt: "2026-03-10T10:00:00Z", overview: "", keyPoints: [] },
      },
      ["indicatorNotShown", "consentAfterRecordingStart", "audioMissing", "summaryLeftTheMachine"],
    ],
  ] as [string, Partial<MeetingRecord>, string[]][])("privacy warnings: %s", (_name, change, codes) => {
    expect(warningCase(change)).toEqual(codes);
  });

  it("writes the plain transcript with the speakers' names", () => {
    const renamed = renameParticipant(base, "p-1", "  Jean  ");
    expect(plainTranscript(renamed)).toBe("Jean : Bonjour\nSalut");
    expect(plainTranscript(renameParticipant(renamed, "p-1", "   "))).toBe("Moi : Bonjour\nSalut");
    expect(renameParticipant(base, "nobody", "Jean")).toBe(base);
  });
});
