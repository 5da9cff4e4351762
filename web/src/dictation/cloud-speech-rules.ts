// The rules of the cloud dictation that hold no connection: its limits, its
// failures, the session request and answer, the service's frames and the
// transcript assembled from their items.
export const CLOUD_SAMPLE_RATE = 24_000;
export const END_PADDING_MS = 1_600;
export const READY_WAIT_MS = 3_000;
export const ROTATION_LEAD_S = 5;
export const ROTATION_DRAIN_MS = 2_000;
export const STOP_DRAIN_MS = 15_000;
// The longest wait, after the capture's stop, for its last audio to arrive.
export const STOP_SETTLE_MS = 150;
export const STALL_LIMIT_MS = 3_000;
export const STALL_CHECK_MS = 500;
// Sixty seconds of 16-bit mono audio at 24 kHz as base64 text.
export const BUFFER_CAP = Math.ceil((60 * CLOUD_SAMPLE_RATE * 2 * 4) / 3);
export const VOCABULARY_TERMS = 60;
export const VOCABULARY_TERM_LENGTH = 80;

export type CloudFailureKind = "invalidSession" | "unavailable" | "connectionClosed" | "serviceError" | "noSpeechDetected";

const FAILURE_MESSAGES: Record<CloudFailureKind, string> = {
  invalidSession: "Le service cloud a renvoyé une session invalide.",
  unavailable: "La transcription cloud est temporairement indisponible.",
  connectionClosed: "La transcription cloud a fermé la connexion.",
  serviceError: "La transcription cloud a signalé une erreur.",
  noSpeechDetected: "Aucune parole n’a été détectée. Parlez un peu plus longtemps, ou vérifiez le microphone sélectionné.",
};

// A failure of the cloud path; the page shows the text of `messageCode`.
export class CloudSpeechError extends Error {
  readonly kind: CloudFailureKind;
  readonly messageCode: string;
  readonly status = null;

  constructor(kind: CloudFailureKind) {
    super(FAILURE_MESSAGES[kind]);
    this.name = "CloudSpeechError";
    this.kind = kind;
    this.messageCode = `error.cloud.${kind}`;
  }
}

export interface CloudRequestInit {
  method: "POST";
  headers: Record<string, string>;
  body: string;
}

export interface CloudSpeechSession {
  client_secret: string;
  websocket_url: string;
  max_session_seconds: number;
}

const OPENERS_AFTER = new Set(["'", "’", "(", "[", "{"]);
const CLOSERS_BEFORE = new Set([",", ".", "…", ")", "]", "}"]);

export function joinTranscriptPieces(first: string, second: string): string {
  const a = first.trim();
  const b = second.trim();
  if (a === "") return b;
  if (b === "") return a;
  if (CLOSERS_BEFORE.has(b[0]!) || OPENERS_AFTER.has(a[a.length - 1]!)) return a + b;
  return `${a} ${b}`;
}

export function sessionLanguage(language: string): string | null {
  const primary = language.split("-")[0]!.toLowerCase();
  if (primary === "" || primary === "auto" || !/^[a-z]{2,3}$/.test(primary)) return null;
  return primary;
}

export function sessionVocabulary(vocabulary: readonly string[], starred: readonly string[]): string[] {
  const starredFolded = new Set(starred.map((w) => w.toLowerCase()));
  const ordered = [...vocabulary.filter((t) => starredFolded.has(t.toLowerCase())), ...vocabulary.filter((t) => !starredFolded.has(t.toLowerCase()))];
  const folded = new Set<string>();
  const taken = new Set<string>();
  const terms: string[] = [];
  for (const term of ordered) {
    const fold = term.toLowerCase();
    if (folded.has(fold)) continue;
    folded.add(fold);
    const trimmed = term.trim();
    if (trimmed === "" || trimmed.length > VOCABULARY_TERM_LENGTH || taken.has(trimmed)) continue;
    taken.add(trimmed);
    terms.push(trimmed);
    if (terms.length === VOCABULARY_TERMS) break;
  }
  return terms;
}

export function sessionRequestBody(options: {
  language: string;
  vocabulary: readonly string[];
  starredVocabulary: readonly string[];
  workspaceId?: string | null;
}): Record<string, unknown> {
  const body: Record<string, unknown> = { processing_consent: true, processing_mode: "ephemeral" };
  if (options.workspaceId) body.workspace_id = options.workspaceId;
  const language = sessionLanguage(options.language);
  if (language) body.language = language;
  const vocabulary = sessionVocabulary(options.vocabulary, options.starredVocabulary);
  if (vocabulary.length > 0) body.vocabulary = vocabulary;
  return body;
}

// The secret travels as a WebSocket subprotocol, so it must be a token there
// (RFC 7230 tchar); anything else would make the socket constructor throw.
const SECRET = /^[a-z]{2}_[!#$%&'*+\-.^_`|~0-9A-Za-z]*$/;

export function validCloudSession(answer: unknown): CloudSpeechSession | null {
  if (typeof answer !== "object" || answer === null) return null;
  const a = answer as Record<string, unknown>;
  if (typeof a.client_secret !== "string" || !SECRET.test(a.client_secret)) return null;
  if (typeof a.websocket_url !== "string" || !a.websocket_url.startsWith("wss://")) return null;
  if (typeof a.max_session_seconds !== "number" || !Number.isFinite(a.max_session_seconds) || a.max_session_seconds <= 0) return null;
  return { client_secret: a.client_secret, websocket_url: a.websocket_url, max_session_seconds: a.max_session_seconds };
}

export function rotationDelayMs(maxSessionSeconds: number): number {
  return Math.max(ROTATION_LEAD_S, maxSessionSeconds - ROTATION_LEAD_S) * 1000;
}

// One session's items, in the order first seen.
export class CloudTranscriptState {
  order: string[] = [];
  byItem = new Map<string, string>();
  completed = new Set<string>();

  // Answers whether the frame concerned an item.
  apply(frame: Record<string, unknown>): boolean {
    const id = frame.item_id;
    if (typeof id !== "string") return false;
    const type = frame.type;
    const item = ITEM_TYPES.has(type as string);
    // The service announces an utterance before its text: known items keep
    // the session incomplete until their transcription ends.
    if (!item && !PENDING_ITEM_TYPES.has(type as string)) return false;
    if (!this.byItem.has(id)) {
      this.order.push(id);
      this.byItem.set(id, "");
    }
    if (type === DELTA) {
      if (typeof frame.delta === "string" && !this.completed.has(id)) this.byItem.set(id, this.byItem.get(id)! + frame.delta);
    } else if (type === COMPLETED) {
      this.completed.add(id);
      if (typeof frame.transcript === "string") this.byItem.set(id, frame.transcript);
    } else if (type === FAILED) {
      this.completed.add(id);
    }
    return item;
  }

  text(): string {
    return this.order
      .map((id) => this.byItem.get(id) ?? "")
      .join(" ")
      .replace(/\s+/g, " ")
      .trim();
  }

  complete(): boolean {
    return this.order.length > 0 && this.order.every((id) => this.completed.has(id));
  }
}

const DELTA = "conversation.item.input_audio_transcription.delta";
const COMPLETED = "conversation.item.input_audio_transcription.completed";
const FAILED = "conversation.item.input_audio_transcription.failed";
const ITEM_TYPES = new Set([DELTA, COMPLETED, FAILED]);
const PENDING_ITEM_TYPES = new Set(["input_audio_buffer.speech_started", "input_audio_buffer.committed"]);
export const READY_TYPES = new Set(["transcription_session.created", "transcription_session.updated", "session.created", "session.updated"]);

export function parseFrame(data: unknown): Record<string, unknown> | null {
  if (typeof data !== "string") return null;
  try {
    const frame: unknown = JSON.parse(data);
    return typeof frame === "object" && frame !== null && !Array.isArray(frame) ? (frame as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

// 1,600 ms of zero samples (76,800 bytes, a multiple of 3: no padding needed) as base64.
export const END_PADDING_BASE64 = "A".repeat((((END_PADDING_MS * CLOUD_SAMPLE_RATE) / 1000) * 2 * 4) / 3);
