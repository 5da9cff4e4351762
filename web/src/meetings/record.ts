// The meeting record: what was said, by whom, how the participants were told
// they were recorded, and what happened to the audio. Pure helpers shared by
// the store, the search, the exports and the screens, and the strict reader
// of the stored form.
import type { AppErrorRecord, MeetingRecording } from "../shell";
import { isAppErrorRecord } from "../shell";
import { translate } from "../i18n/translate";
import { normalizeIsoTimestamp, parseIsoTimestamp, toIsoSeconds } from "../library/timestamps";
import { type MeetingSourceKind, MEETING_SOURCE_KINDS, isMeetingSourceKind } from "./ports";

export type { MeetingSourceKind };
export { MEETING_SOURCE_KINDS, isMeetingSourceKind };

export const DAY_MS = 86_400_000;

export interface MeetingParticipant {
  id: string;
  label: string;
  displayName: string | null;
  isLocalUser: boolean;
}

export const CONSENT_BASES = ["announcedInMeeting", "participantsNotifiedInAdvance", "recordingIndicatorAcknowledged", "writtenAgreementOnFile"] as const;
export type ConsentBasis = (typeof CONSENT_BASES)[number];

export function isConsentBasis(value: unknown): value is ConsentBasis {
  return typeof value === "string" && (CONSENT_BASES as readonly string[]).includes(value);
}

export interface MeetingConsent {
  basis: ConsentBasis;
  obtainedAt: string;
  informedParticipantCount: number;
  persistentIndicatorShown: boolean;
}

export type MeetingAudioState =
  | { state: "neverRetained" }
  | { state: "retained"; fileName: string; byteCount: number | null; expiresAt: string | null }
  | { state: "deletedByPolicy" | "deletedByUser" | "missing"; changedAt: string };

export type AudioStateName = MeetingAudioState["state"];
export const AUDIO_STATES: readonly AudioStateName[] = ["neverRetained", "retained", "deletedByPolicy", "deletedByUser", "missing"];

export interface TranscriptSegment {
  id: string;
  speakerID: string | null;
  startSeconds: number;
  endSeconds: number;
  text: string;
  confidence: number | null;
}

export interface ActionItem {
  id: string;
  text: string;
  assigneeSpeakerID: string | null;
  dueDate: string | null;
  isDone: boolean;
  sourceSegmentIDs: string[];
}

export interface MeetingDecision {
  id: string;
  text: string;
  decidedBySpeakerID: string | null;
  atSeconds: number | null;
  sourceSegmentIDs: string[];
}

export type SummaryOrigin = "local" | "cloud" | "manual";
export const SUMMARY_ORIGINS: readonly SummaryOrigin[] = ["local", "cloud", "manual"];

export interface MeetingSummary {
  origin: SummaryOrigin;
  generatedAt: string;
  overview: string;
  keyPoints: string[];
}

export interface MeetingRecord {
  id: string;
  title: string;
  startedAt: string;
  endedAt: string | null;
  source: MeetingSourceKind;
  participants: MeetingParticipant[];
  language: string | null;
  consent: MeetingConsent;
  audio: MeetingAudioState;
  segments: TranscriptSegment[];
  actionItems: ActionItem[];
  decisions: MeetingDecision[];
  summary: MeetingSummary | null;
  createdAt: string;
  updatedAt: string;
  // The transcription failed after the recording was made: the meeting keeps
  // its audio and no segments. Absent when there was no such failure.
  transcriptionError?: AppErrorRecord;
  // The system sound stopped being captured during the meeting.
  systemAudioError?: AppErrorRecord;
}

export interface RetentionPolicy {
  transcriptRetentionDays: number | null;
  keepAudio: boolean;
  audioRetentionDays: number | null;
}

export const DEFAULT_RETENTION_POLICY: RetentionPolicy = { transcriptRetentionDays: null, keepAudio: false, audioRetentionDays: 7 };

export type PrivacyWarningCode = "indicatorNotShown" | "consentAfterRecordingStart" | "audioMissing" | "summaryLeftTheMachine";

export interface PrivacyWarning {
  code: PrivacyWarningCode;
  message: string;
}

export type MeetingStoreErrorCode = "corrupted" | "consentMissing" | "unsupportedVersion";

export class MeetingStoreError extends Error {
  readonly code: MeetingStoreErrorCode;
  readonly path: string;

  constructor(code: MeetingStoreErrorCode, path: string, message: string) {
    super(message);
    this.name = "MeetingStoreError";
    this.code = code;
    this.path = path;
  }

  static corrupted(path: string, detail: string): MeetingStoreError {
    return new MeetingStoreError("corrupted", path, `Réunions illisibles : ${detail} (${path}).`);
  }

  static consentMissing(path: string, detail: string): MeetingStoreError {
    return new MeetingStoreError(
      "consentMissing",
      path,
      `Ce fichier contient une réunion sans trace de consentement : ${detail}. Tovrelin refuse de la charger plutôt que d'inventer un consentement.`,
    );
  }

  static unsupportedVersion(version: number): MeetingStoreError {
    return new MeetingStoreError(
      "unsupportedVersion",
      "$.version",
      `Ce fichier de réunions est en version ${version} ; cette version de Tovrelin lit les versions 1 à 1.`,
    );
  }
}

type DateInput = string | number | Date;

function normalizedDate(value: DateInput): string | null {
  if (typeof value === "string") return normalizeIsoTimestamp(value);
  const ms = value instanceof Date ? value.getTime() : value;
  return Number.isFinite(ms) ? toIsoSeconds(ms) : null;
}

function requiredDate(value: DateInput, field: string): string {
  const normalized = normalizedDate(value);
  if (normalized === null) throw new RangeError(`${field} doit être une date ISO 8601.`);
  return normalized;
}

export interface ConsentInput {
  basis: ConsentBasis;
  obtainedAt: DateInput;
  informedParticipantCount: number;
  persistentIndicatorShown: boolean;
}

export function makeConsent(input: ConsentInput): MeetingConsent {
  return {
    basis: input.basis,
    obtainedAt: requiredDate(input.obtainedAt, "obtainedAt"),
    informedParticipantCount: Math.max(0, Math.round(input.informedParticipantCount)),
    persistentIndicatorShown: input.persistentIndicatorShown,
  };
}

export interface MeetingRecordInput {
  id: string;
  title: string;
  startedAt: DateInput;
  source: MeetingSourceKind;
  consent: MeetingConsent;
  endedAt?: DateInput | null;
  participants?: MeetingParticipant[];
  language?: string | null;
  audio?: MeetingAudioState;
  segments?: TranscriptSegment[];
  actionItems?: ActionItem[];
  decisions?: MeetingDecision[];
  summary?: MeetingSummary | null;
  createdAt?: DateInput | null;
  updatedAt?: DateInput | null;
  transcriptionError?: AppErrorRecord;
  systemAudioError?: AppErrorRecord;
}

export function makeMeetingRecord(input: MeetingRecordInput): MeetingRecord {
  const startedAt = requiredDate(input.startedAt, "startedAt");
  const createdAt = input.createdAt === undefined || input.createdAt === null ? startedAt : requiredDate(input.createdAt, "createdAt");
  const endedAt = input.endedAt === undefined || input.endedAt === null ? null : requiredDate(input.endedAt, "endedAt");
  const updatedAt = input.updatedAt === undefined || input.updatedAt === null ? createdAt : requiredDate(input.updatedAt, "updatedAt");
  const record: MeetingRecord = {
    id: input.id,
    title: input.title,
    startedAt,
    endedAt,
    source: input.source,
    participants: input.participants ?? [],
    language: input.language ?? null,
    consent: input.consent,
    audio: input.audio ?? { state: "neverRetained" },
    segments: input.segments ?? [],
    actionItems: input.actionItems ?? [],
    decisions: input.decisions ?? [],
    summary: input.summary ?? null,
    createdAt,
    updatedAt,
  };
  if (input.transcriptionError) record.transcriptionError = input.transcriptionError;
  if (input.systemAudioError) record.systemAudioError = input.systemAudioError;
  return record;
}

// ---- helpers ----

export function participantDisplayName(participant: MeetingParticipant): string {
  const typed = participant.displayName?.trim() ?? "";
  return typed.length > 0 ? (participant.displayName as string) : participant.label;
}

// What the plain transcript is made from.
export interface TranscriptSource {
  participants?: readonly MeetingParticipant[];
  segments: readonly { text: string; speakerID?: string | null }[];
}

export function findParticipant(record: Pick<TranscriptSource, "participants">, id: string | null | undefined): MeetingParticipant | null {
  if (id === null || id === undefined) return null;
  return record.participants?.find((participant) => participant.id === id) ?? null;
}

export function renameParticipant(record: MeetingRecord, participantId: string, typed: string): MeetingRecord {
  if (!record.participants.some((participant) => participant.id === participantId)) return record;
  const trimmed = typed.trim();
  const displayName = trimmed.length > 0 ? trimmed : null;
  return {
    ...record,
    participants: record.participants.map((participant) => (participant.id === participantId ? { ...participant, displayName } : participant)),
  };
}

export function plainTranscript(record: TranscriptSource): string {
  return record.segments
    .map((segment) => {
      const speaker = findParticipant(record, segment.speakerID);
      return speaker ? `${participantDisplayName(speaker)} : ${segment.text}` : segment.text;
    })
    .join("\n");
}

export function isInProgress(record: MeetingRecord): boolean {
  return record.endedAt === null;
}

export function meetingEndMillis(record: MeetingRecord): number {
  return parseIsoTimestamp(record.endedAt ?? record.startedAt) ?? 0;
}

export function meetingDurationSeconds(record: MeetingRecord): number | null {
  const start = parseIsoTimestamp(record.startedAt);
  const end = parseIsoTimestamp(record.endedAt);
  if (start === null || end === null) return null;
  return Math.max(0, (end - start) / 1000);
}

export function transcriptExpiry(policy: RetentionPolicy, endMs: number): number | null {
  return policy.transcriptRetentionDays === null ? null : endMs + policy.transcriptRetentionDays * DAY_MS;
}

export function audioExpiry(policy: RetentionPolicy, endMs: number): number | null {
  if (!policy.keepAudio) return endMs;
  if (policy.audioRetentionDays === null) return transcriptExpiry(policy, endMs);
  return endMs + policy.audioRetentionDays * DAY_MS;
}

export function consentPrecedesStart(record: MeetingRecord): boolean {
  const consent = parseIsoTimestamp(record.consent.obtainedAt);
  const start = parseIsoTimestamp(record.startedAt);
  return consent !== null && start !== null && consent <= start;
}

export function capturesOthers(source: MeetingSourceKind): boolean {
  return source !== "microphone";
}

const AUDIO_EXPLANATIONS: Record<AudioStateName, string> = {
  neverRetained: "Aucun audio n'a été conservé pour cette réunion.",
  retained: "L'audio de cette réunion est conservé sur cet appareil.",
  deletedByPolicy: "L'audio a été supprimé par la politique de conservation.",
  deletedByUser: "L'audio a été supprimé à votre demande.",
  missing: "L'audio est introuvable alors qu'il devait être conservé.",
};

export function audioExplanation(audio: MeetingAudioState): string {
  return AUDIO_EXPLANATIONS[audio.state];
}

export function retainedAudioFileName(audio: MeetingAudioState): string | null {
  return audio.state === "retained" ? audio.fileName : null;
}

export function isSimpleFileName(value: unknown): value is string {
  return typeof value === "string" && value.length > 0 && value !== "." && value !== ".." && !/[/\\\0]/.test(value);
}

export function privacyWarnings(record: MeetingRecord): PrivacyWarning[] {
  const warnings: PrivacyWarning[] = [];
  if (capturesOthers(record.source) && !record.consent.persistentIndicatorShown)
    warnings.push({ code: "indicatorNotShown", message: "L'indicateur d'enregistrement permanent n'était pas affiché pendant cette réunion." });
  if (!consentPrecedesStart(record))
    warnings.push({ code: "consentAfterRecordingStart", message: "Le consentement a été consigné après le début de l'enregistrement." });
  if (record.audio.state === "missing") warnings.push({ code: "audioMissing", message: AUDIO_EXPLANATIONS.missing });
  if (record.summary?.origin === "cloud")
    warnings.push({
      code: "summaryLeftTheMachine",
      message: "Le résumé de cette réunion a été produit par un service distant : son texte a quitté cet appareil.",
    });
  return warnings;
}

// ---- building from a finished capture ----

export interface PendingCapture {
  id: string;
  title: string;
  source: MeetingSourceKind;
  consent: MeetingConsent;
}

export function audioStateFromRecording(recording: MeetingRecording, policy: RetentionPolicy): MeetingAudioState {
  if (recording.audioFileName === null) return { state: "neverRetained" };
  // A recording whose transcription failed is kept whatever the policy says,
  // so that it can be transcribed again.
  const expiry = recording.transcriptionError ? null : audioExpiry(policy, recording.endedMs);
  return { state: "retained", fileName: recording.audioFileName, byteCount: recording.byteCount, expiresAt: expiry === null ? null : toIsoSeconds(expiry) };
}

export function meetingFromRecording(
  pending: PendingCapture,
  recording: MeetingRecording,
  policy: RetentionPolicy,
  options: { newId?: () => string; language?: string } = {},
): MeetingRecord {
  const newId = options.newId ?? (() => crypto.randomUUID());
  const participantOf = new Map<string, string>();
  const participants = recording.speakers.map((speaker): MeetingParticipant => {
    const id = newId();
    participantOf.set(speaker.id, id);
    const label = speaker.isLocalUser
      ? translate("meetings.speakers.localUser", options.language)
      : translate("meetings.speakers.numbered", options.language, { number: speaker.number === null ? "" : String(speaker.number) });
    return { id, label, displayName: null, isLocalUser: speaker.isLocalUser };
  });
  const segments = recording.segments
    .filter((segment) => segment.text.trim().length > 0)
    .map((segment): TranscriptSegment => ({
      id: newId(),
      speakerID: segment.speakerId === null ? null : (participantOf.get(segment.speakerId) ?? null),
      startSeconds: segment.startSeconds,
      endSeconds: segment.endSeconds,
      text: segment.text,
      confidence: null,
    }));
  return makeMeetingRecord({
    id: pending.id,
    title: pending.title,
    source: pending.source,
    consent: pending.consent,
    startedAt: recording.startedMs,
    endedAt: recording.endedMs,
    participants,
    segments,
    audio: audioStateFromRecording(recording, policy),
    ...(recording.transcriptionError ? { transcriptionError: recording.transcriptionError } : {}),
    ...(recording.systemAudioError ? { systemAudioError: recording.systemAudioError } : {}),
  });
}

// ---- reading the stored form ----

type Json = Record<string, unknown>;

function isObject(value: unknown): value is Json {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

class Reader {
  constructor(
    readonly value: Json,
    readonly path: string,
  ) {}

  at(field: string): string {
    return `${this.path}.${field}`;
  }

  string(field: string): string {
    const value = this.value[field];
    if (typeof value !== "string") throw MeetingStoreError.corrupted(this.at(field), "chaîne attendue");
    return value;
  }

  optionalString(field: string): string | null {
    const value = this.value[field];
    if (value === undefined || value === null) return null;
    if (typeof value !== "string") throw MeetingStoreError.corrupted(this.at(field), "chaîne attendue");
    return value;
  }

  date(field: string): string {
    const normalized = normalizeIsoTimestamp(this.value[field]);
    if (normalized === null) throw MeetingStoreError.corrupted(this.at(field), "date ISO 8601 attendue");
    return normalized;
  }

  optionalDate(field: string): string | null {
    const value = this.value[field];
    if (value === undefined || value === null) return null;
    return this.date(field);
  }

  number(field: string): number {
    const value = this.value[field];
    if (typeof value !== "number" || !Number.isFinite(value)) throw MeetingStoreError.corrupted(this.at(field), "nombre fini attendu");
    return value;
  }

  optionalNumber(field: string): number | null {
    const value = this.value[field];
    if (value === undefined || value === null) return null;
    return this.number(field);
  }

  optionalBoolean(field: string): boolean {
    const value = this.value[field];
    if (value === undefined || value === null) return false;
    if (typeof value !== "boolean") throw MeetingStoreError.corrupted(this.at(field), "booléen attendu");
    return value;
  }

  list<T>(field: string, read: (element: Reader) => T): T[] {
    const value = this.value[field];
    const path = this.at(field);
    if (!Array.isArray(value)) throw MeetingStoreError.corrupted(path, "liste attendue");
    return value.map((element, index) => read(Reader.object(element, `${path}[${index}]`)));
  }

  stringList(field: string): string[] {
    const value = this.value[field];
    if (value === undefined || value === null) return [];
    if (!Array.isArray(value)) throw MeetingStoreError.corrupted(this.at(field), "liste attendue");
    return value.filter((element): element is string => typeof element === "string");
  }

  optionalError(field: string): AppErrorRecord | null {
    const value = this.value[field];
    if (value === undefined || value === null) return null;
    if (!isAppErrorRecord(value)) throw MeetingStoreError.corrupted(this.at(field), "erreur attendue");
    return value.detail === undefined ? { code: value.code, message: value.message } : { code: value.code, message: value.message, detail: value.detail };
  }

  static object(value: unknown, path: string): Reader {
    if (!isObject(value)) throw MeetingStoreError.corrupted(path, "objet attendu");
    return new Reader(value, path);
  }
}

function readConsent(record: Reader): MeetingConsent {
  const path = record.at("consent");
  const value = record.value.consent;
  if (value === undefined || value === null) throw MeetingStoreError.consentMissing(path, "le champ « consent » est absent");
  if (!isObject(value)) throw MeetingStoreError.consentMissing(path, "le champ « consent » n'est pas un objet");
  const consent = new Reader(value, path);
  const basis = value.basis;
  if (basis === undefined || basis === null || (typeof basis === "string" && basis.trim().length === 0))
    throw MeetingStoreError.consentMissing(consent.at("basis"), "le consentement ne porte aucune base");
  if (!isConsentBasis(basis)) throw MeetingStoreError.corrupted(consent.at("basis"), "base de consentement inconnue de cette version");
  const obtainedAt = consent.date("obtainedAt");
  const count = consent.number("informedParticipantCount");
  return {
    basis,
    obtainedAt,
    informedParticipantCount: Math.max(0, Math.round(count)),
    persistentIndicatorShown: consent.optionalBoolean("persistentIndicatorShown"),
  };
}

function readAudio(record: Reader): MeetingAudioState {
  const audio = Reader.object(record.value.audio, record.at("audio"));
  const state = audio.value.state;
  if (typeof state !== "string" || !(AUDIO_STATES as readonly string[]).includes(state))
    throw MeetingStoreError.corrupted(audio.at("state"), "état audio inconnu : Tovrelin refuse de deviner");
  switch (state as AudioStateName) {
    case "neverRetained":
      return { state: "neverRetained" };
    case "retained": {
      const fileName = audio.value.fileName;
      if (!isSimpleFileName(fileName))
        throw MeetingStoreError.corrupted(audio.at("fileName"), "le nom du fichier audio doit être un composant de chemin simple");
      return { state: "retained", fileName, byteCount: audio.optionalNumber("byteCount"), expiresAt: audio.optionalDate("expiresAt") };
    }
    default:
      return { state: state as "deletedByPolicy" | "deletedByUser" | "missing", changedAt: audio.date("changedAt") };
  }
}

function readSummary(record: Reader): MeetingSummary | null {
  const value = record.value.summary;
  if (value === undefined || value === null) return null;
  const summary = Reader.object(value, record.at("summary"));
  const origin = summary.value.origin;
  if (typeof origin !== "string" || !(SUMMARY_ORIGINS as readonly string[]).includes(origin))
    throw MeetingStoreError.corrupted(summary.at("origin"), "origine de résumé inconnue");
  return {
    origin: origin as SummaryOrigin,
    generatedAt: summary.date("generatedAt"),
    overview: summary.string("overview"),
    keyPoints: summary.stringList("keyPoints"),
  };
}

// `segments`, when given, are the record's segments already read (kept apart
// in the file and unchanged since).
export function readMeetingRecord(value: unknown, path: string, segmentsRead?: TranscriptSegment[]): MeetingRecord {
  const record = Reader.object(value, path);
  const consent = readConsent(record);
  const source = record.value.source;
  if (!isMeetingSourceKind(source)) throw MeetingStoreError.corrupted(record.at("source"), "source de réunion inconnue");
  const startedAt = record.date("startedAt");
  const createdAt = record.date("createdAt");
  const id = record.string("id");
  const title = record.string("title");
  const endedAt = record.optionalDate("endedAt");
  const participants = record.list("participants", (p): MeetingParticipant => ({
    id: p.string("id"),
    label: p.string("label"),
    displayName: p.optionalString("displayName"),
    isLocalUser: p.optionalBoolean("isLocalUser"),
  }));
  const language = record.optionalString("language");
  const audio = readAudio(record);
  const segments =
    segmentsRead ??
    record.list("segments", (s): TranscriptSegment => {
      const confidence = s.optionalNumber("confidence");
      return {
        id: s.string("id"),
        speakerID: s.optionalString("speakerID"),
        startSeconds: s.number("startSeconds"),
        endSeconds: s.number("endSeconds"),
        text: s.string("text"),
        confidence: confidence === null ? null : Math.min(1, Math.max(0, confidence)),
      };
    });
  const actionItems = record.list("actionItems", (a): ActionItem => ({
    id: a.string("id"),
    text: a.string("text"),
    assigneeSpeakerID: a.optionalString("assigneeSpeakerID"),
    dueDate: a.optionalDate("dueDate"),
    isDone: a.optionalBoolean("isDone"),
    sourceSegmentIDs: a.stringList("sourceSegmentIDs"),
  }));
  const decisions = record.list("decisions", (d): MeetingDecision => ({
    id: d.string("id"),
    text: d.string("text"),
    decidedBySpeakerID: d.optionalString("decidedBySpeakerID"),
    atSeconds: d.optionalNumber("atSeconds"),
    sourceSegmentIDs: d.stringList("sourceSegmentIDs"),
  }));
  const summary = readSummary(record);
  const updatedAt = record.date("updatedAt");
  const transcriptionError = record.optionalError("transcriptionError");
  const systemAudioError = record.optionalError("systemAudioError");
  const read: MeetingRecord = {
    id,
    title,
    startedAt,
    endedAt,
    source,
    participants,
    language,
    consent,
    audio,
    segments,
    actionItems,
    decisions,
    summary,
    createdAt,
    updatedAt,
  };
  if (transcriptionError) read.transcriptionError = transcriptionError;
  if (systemAudioError) read.systemAudioError = systemAudioError;
  return read;
}

// ---- the stored form ----

function withOptional(target: Json, key: string, value: unknown): Json {
  if (value !== null && value !== undefined) target[key] = value;
  return target;
}

function storedAudio(audio: MeetingAudioState): Json {
  switch (audio.state) {
    case "neverRetained":
      return { state: audio.state };
    case "retained": {
      const stored: Json = { state: audio.state, fileName: audio.fileName };
      withOptional(stored, "byteCount", audio.byteCount);
      return withOptional(stored, "expiresAt", audio.expiresAt);
    }
    default:
      return { state: audio.state, changedAt: audio.changedAt };
  }
}

export function storedMeetingRecord(record: MeetingRecord): Json {
  const stored: Json = {
    id: record.id,
    title: record.title,
    startedAt: record.startedAt,
    source: record.source,
    participants: record.participants.map((p) => withOptional({ id: p.id, label: p.label, isLocalUser: p.isLocalUser }, "displayName", p.displayName)),
    consent: {
      basis: record.consent.basis,
      obtainedAt: record.consent.obtainedAt,
      informedParticipantCount: record.consent.informedParticipantCount,
      persistentIndicatorShown: record.consent.persistentIndicatorShown,
    },
    audio: storedAudio(record.audio),
    segments: record.segments.map((s) =>
      withOptional(
        withOptional({ id: s.id, startSeconds: s.startSeconds, endSeconds: s.endSeconds, text: s.text }, "speakerID", s.speakerID),
        "confidence",
        s.confidence,
      ),
    ),
    actionItems: record.actionItems.map((a) =>
      withOptional(
        withOptional({ id: a.id, text: a.text, isDone: a.isDone, sourceSegmentIDs: [...a.sourceSegmentIDs] }, "assigneeSpeakerID", a.assigneeSpeakerID),
        "dueDate",
        a.dueDate,
      ),
    ),
    decisions: record.decisions.map((d) =>
      withOptional(
        withOptional({ id: d.id, text: d.text, sourceSegmentIDs: [...d.sourceSegmentIDs] }, "decidedBySpeakerID", d.decidedBySpeakerID),
        "atSeconds",
        d.atSeconds,
      ),
    ),
    createdAt: record.createdAt,
    updatedAt: record.updatedAt,
  };
  withOptional(stored, "endedAt", record.endedAt);
  withOptional(stored, "language", record.language);
  withOptional(stored, "summary", record.summary && { ...record.summary, keyPoints: [...record.summary.keyPoints] });
  withOptional(stored, "transcriptionError", record.transcriptionError && { ...record.transcriptionError });
  withOptional(stored, "systemAudioError", record.systemAudioError && { ...record.systemAudioError });
  return stored;
}
