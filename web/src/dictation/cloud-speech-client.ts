// The streaming client of one cloud dictation: it asks the web service for a
// short-lived session, streams the native feed's audio chunks over the speech
// service's socket and assembles the transcript from the item frames. It
// opens a fresh session shortly before each one's limit, survives one dropped
// connection by replaying the current session's audio, and can have the kept
// audio transcribed locally when the connection is lost at the end.
import type { FocusedApplication, NativeCommands } from "../shell";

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

// The socket as the client uses it; a browser WebSocket is one.
export interface CloudSocket {
  readonly readyState: number;
  readonly bufferedAmount?: number;
  send(data: string): void;
  close(code?: number, reason?: string): void;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onclose: ((event: unknown) => void) | null;
}
const CONNECTING = 0;
const OPEN = 1;

export interface CloudRequestInit {
  method: "POST";
  headers: Record<string, string>;
  body: string;
}

export interface CloudSpeechOptions {
  // The web service's client: bearer authentication, JSON answer, failures thrown.
  request(path: string, init: CloudRequestInit): Promise<unknown>;
  // The capture on the native side, through the shell's typed commands.
  native: Pick<NativeCommands, "startCloudDictation" | "stopCloudDictation">;
  listen(event: "cloud-audio-chunk", handler: (payload: unknown) => void): Promise<() => void>;
  language: string;
  vocabulary: readonly string[];
  starredVocabulary: readonly string[];
  workspaceId?: string | null;
  onPartial(text: string): void;
  onSessionLimit(): void;
  onConnectionLost(): void;
  // Told once, at the first chunk that the full buffers had to drop.
  onAudioDropped?(): void;
  transcribeLocally?(chunks: string[]): Promise<string>;
  openSocket?(url: string, protocols: string[]): CloudSocket;
  uuid?(): string;
}

export interface CloudStopResult {
  text: string;
  usedLocalFallback: boolean;
  // Some of the dictation's audio never reached a transcription.
  incomplete: boolean;
}

export interface CloudSpeechHandle {
  readonly context: FocusedApplication | null;
  readonly usedLocalFallback: boolean;
  stop(): Promise<CloudStopResult>;
  cancel(): Promise<void>;
}

export interface CloudSpeechSession {
  client_secret: string;
  websocket_url: string;
  max_session_seconds: number;
}

// --- pure rules ------------------------------------------------------------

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

export function sessionRequestBody(
  options: Pick<CloudSpeechOptions, "language" | "vocabulary" | "starredVocabulary" | "workspaceId">,
): Record<string, unknown> {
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
const READY_TYPES = new Set(["transcription_session.created", "transcription_session.updated", "session.created", "session.updated"]);

function parseFrame(data: unknown): Record<string, unknown> | null {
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

// --- the client --------------------------------------------------------------

// One cloud session with its socket and items. A session replaced by a
// rotation before its items were done stays listened to for them.
interface Session {
  info: CloudSpeechSession;
  socket: CloudSocket;
  transcript: CloudTranscriptState;
}

class CloudSpeechClient implements CloudSpeechHandle {
  context: FocusedApplication | null = null;
  usedLocalFallback = false;

  private pending: string[] = [];
  private pendingTotal = 0;
  private replay: string[] = [];
  private replayTotal = 0;
  private replayComplete = true;
  private committed = "";
  private retired: Session[] = [];
  private failure: CloudFailureKind | null = null;
  private streaming = false;
  private finished = false;
  private stopping = false;
  private cancelled = false;
  private lost = false;
  private reconnectAttempted = false;
  private audioDropped = false;
  private rotationTimer: ReturnType<typeof setTimeout> | null = null;
  private stallTimer: ReturnType<typeof setInterval> | null = null;
  private rotation: Promise<void> | null = null;
  private reconnection: Promise<boolean> | null = null;
  private lastProgress = 0;
  private lastBuffered = 0;
  private socket: CloudSocket | null = null;
  private session: Session | null = null;
  private unlisten: (() => void) | null = null;
  // The native feed's end mark, which follows its last audio.
  private lastChunk = false;
  // The waits of waitUntil, checked again at every change they may wait for.
  private waiters = new Set<() => void>();

  constructor(private readonly options: CloudSpeechOptions) {}

  async open(): Promise<CloudSpeechHandle> {
    const { options } = this;
    try {
      this.unlisten = await options.listen("cloud-audio-chunk", (payload) => this.chunkArrived(payload));
    } catch (error) {
      this.finish();
      throw error;
    }
    const [native, session] = await Promise.allSettled([options.native.startCloudDictation(), this.openSession()]);
    if (session.status === "rejected") {
      if (native.status === "fulfilled") await options.native.stopCloudDictation().catch(() => undefined);
      this.finish();
      throw session.reason;
    }
    if (native.status === "rejected") {
      this.finish();
      throw native.reason;
    }
    this.session = session.value;
    const answer = native.value as FocusedApplication | null;
    this.context =
      answer && typeof answer.name === "string" && answer.name !== ""
        ? { name: answer.name, ...(typeof answer.executable === "string" ? { executable: answer.executable } : {}) }
        : null;
    if (!this.lost) {
      this.streaming = true;
      this.flush();
      this.scheduleRotation();
    }
    this.stallTimer = setInterval(() => this.checkStall(), STALL_CHECK_MS);
    return this;
  }

  // --- audio ---------------------------------------------------------------

  private chunkArrived(payload: unknown): void {
    if (this.finished || this.cancelled || typeof payload !== "object" || payload === null) return;
    if ((payload as { last?: unknown }).last === true) {
      this.lastChunk = true;
      this.wake();
      return;
    }
    const audio = (payload as { audio?: unknown }).audio;
    if (typeof audio !== "string" || audio === "") return;
    if (this.pendingTotal + audio.length > BUFFER_CAP) {
      this.replayComplete = false;
      this.dropped();
      return;
    }
    this.pending.push(audio);
    this.pendingTotal += audio.length;
    this.flush();
  }

  private dropped(): void {
    if (this.audioDropped) return;
    this.audioDropped = true;
    this.options.onAudioDropped?.();
  }

  private flush(): void {
    while (this.streaming && this.pending.length > 0) {
      const chunk = this.pending.shift()!;
      this.pendingTotal -= chunk.length;
      this.keepForReplay(chunk);
      this.append(chunk);
    }
  }

  private keepForReplay(chunk: string): void {
    if (!this.replayComplete) return;
    if (this.replayTotal + chunk.length > BUFFER_CAP) {
      this.replay = [];
      this.replayTotal = 0;
      this.replayComplete = false;
      return;
    }
    this.replay.push(chunk);
    this.replayTotal += chunk.length;
  }

  private append(chunk: string): void {
    const socket = this.socket;
    if (socket && socket.readyState === OPEN) socket.send(JSON.stringify({ type: "input_audio_buffer.append", audio: chunk }));
  }

  // --- sessions --------------------------------------------------------------

  private async requestSession(): Promise<CloudSpeechSession> {
    const { options } = this;
    const answer = await options.request("/api/transcription-session", {
      method: "POST",
      headers: { "Content-Type": "application/json", "Idempotency-Key": (options.uuid ?? (() => crypto.randomUUID()))() },
      body: JSON.stringify(sessionRequestBody(options)),
    });
    const session = validCloudSession(answer);
    if (!session) throw new CloudSpeechError("invalidSession");
    return session;
  }

  private async openSession(): Promise<Session> {
    const info = await this.requestSession();
    return this.connect(info);
  }

  private async connect(info: CloudSpeechSession): Promise<Session> {
    const open = this.options.openSocket ?? ((url: string, protocols: string[]) => new WebSocket(url, protocols) as unknown as CloudSocket);
    let socket: CloudSocket;
    try {
      socket = open(info.websocket_url, ["realtime", `openai-insecure-api-key.${info.client_secret}`]);
    } catch {
      throw new CloudSpeechError("unavailable");
    }
    this.socket = socket;
    await new Promise<void>((resolve, reject) => {
      socket.onopen = () => resolve();
      socket.onerror = () => reject(new CloudSpeechError("unavailable"));
      socket.onclose = () => reject(new CloudSpeechError("connectionClosed"));
    });
    const ended = await new Promise<CloudFailureKind | null>((resolve) => {
      const timer = setTimeout(() => resolve(null), READY_WAIT_MS);
      const done = (kind: CloudFailureKind | null) => {
        clearTimeout(timer);
        resolve(kind);
      };
      socket.onmessage = (event) => {
        if (READY_TYPES.has(parseFrame(event.data)?.type as string)) done(null);
      };
      socket.onerror = () => done("unavailable");
      socket.onclose = () => done("connectionClosed");
    });
    if (ended) throw new CloudSpeechError(ended);
    const session: Session = { info, socket, transcript: new CloudTranscriptState() };
    this.lastProgress = Date.now();
    this.lastBuffered = 0;
    this.listenTo(session);
    return session;
  }

  private listenTo(session: Session): void {
    const { socket } = session;
    socket.onmessage = (event) => {
      if (this.finished) return;
      const current = socket === this.socket;
      if (!current && !this.retired.includes(session)) return;
      const frame = parseFrame(event.data);
      if (current) this.lastProgress = Date.now();
      if (!frame) return;
      if (frame.type === "error") {
        if (current) this.failure = "serviceError";
        this.wake();
        return;
      }
      if (session.transcript.apply(frame)) this.options.onPartial(joinTranscriptPieces(this.committedText(), this.sessionText()));
      this.wake();
    };
    const ended = (kind: CloudFailureKind) => () => {
      if (this.finished) return;
      const retiredAt = this.retired.indexOf(session);
      if (retiredAt >= 0) {
        // Its unfinished items will not come: what it has is what it gives.
        for (const id of session.transcript.order) session.transcript.completed.add(id);
        this.wake();
        return;
      }
      if (socket !== this.socket) return;
      this.failure = kind;
      this.lost = true;
      this.handleLoss();
    };
    socket.onclose = ended("connectionClosed");
    socket.onerror = ended("unavailable");
  }

  private committedText(): string {
    return this.retired.reduce((text, session) => joinTranscriptPieces(text, session.transcript.text()), this.committed);
  }

  private sessionText(): string {
    return this.session?.transcript.text() ?? "";
  }

  private sessionComplete(): boolean {
    return this.session?.transcript.complete() ?? false;
  }

  private retiredComplete(): boolean {
    return this.retired.every((session) => session.transcript.complete());
  }

  private scheduleRotation(): void {
    this.cancelRotation();
    if (!this.session) return;
    this.rotationTimer = setTimeout(() => {
      this.rotationTimer = null;
      if (this.rotation || this.reconnection) return;
      this.rotation = this.rotate().finally(() => {
        this.rotation = null;
      });
    }, rotationDelayMs(this.session.info.max_session_seconds));
  }

  private cancelRotation(): void {
    if (this.rotationTimer !== null) clearTimeout(this.rotationTimer);
    this.rotationTimer = null;
  }

  private async rotate(): Promise<void> {
    if (this.finished || this.stopping) return;
    this.streaming = false;
    this.append(END_PADDING_BASE64);
    await this.waitUntil(() => this.sessionComplete() || this.lost, ROTATION_DRAIN_MS);
    const old = this.session;
    this.session = null;
    this.socket = null;
    if (old && !old.transcript.complete() && !this.lost) {
      // Its last items are still being transcribed: keep listening to them
      // while the next session streams.
      this.retired.push(old);
    } else {
      this.committed = joinTranscriptPieces(this.committedText(), old?.transcript.text() ?? "");
      for (const session of this.retired) this.closeSocket(session.socket);
      this.retired = [];
      this.closeSocket(old?.socket ?? null);
    }
    this.replay = [];
    this.replayTotal = 0;
    this.replayComplete = true;
    this.lost = false;
    this.failure = null;
    if (this.finished || this.stopping) return;
    try {
      this.session = await this.openSession();
    } catch {
      this.closeSocket(this.socket);
      this.socket = null;
      this.lost = true;
      this.wake();
      this.options.onSessionLimit();
      return;
    }
    if (this.finished) return;
    this.streaming = true;
    this.flush();
    this.scheduleRotation();
  }

  // --- loss ----------------------------------------------------------------

  private checkStall(): void {
    if (this.finished || !this.streaming || !this.socket || this.lost) return;
    const buffered = this.socket.bufferedAmount ?? 0;
    const now = Date.now();
    if (buffered === 0 || buffered < this.lastBuffered) this.lastProgress = now;
    this.lastBuffered = buffered;
    if (now - this.lastProgress >= STALL_LIMIT_MS) {
      this.failure = "unavailable";
      this.lost = true;
      this.handleLoss();
    }
  }

  private handleLoss(): void {
    this.wake();
    if (this.finished || this.stopping || this.rotation || this.reconnection) return;
    if (this.reconnectAttempted) {
      this.options.onConnectionLost();
      return;
    }
    this.reconnection = this.reconnect().finally(() => {
      this.reconnection = null;
    });
    void this.reconnection.then((restored) => {
      if (!restored && !this.finished && !this.stopping) this.options.onConnectionLost();
    });
  }

  private async reconnect(): Promise<boolean> {
    this.reconnectAttempted = true;
    if (!this.replayComplete) return false;
    this.streaming = false;
    this.cancelRotation();
    // The lost session's text stays the text until a new one replaces it.
    const old = this.socket;
    this.socket = null;
    this.closeSocket(old);
    let session: Session;
    try {
      session = await this.openSession();
    } catch {
      this.closeSocket(this.socket);
      this.socket = null;
      return false;
    }
    if (this.finished) {
      this.closeSocket(session.socket);
      return false;
    }
    this.session = session;
    this.failure = null;
    this.lost = false;
    for (const chunk of this.replay) this.append(chunk);
    this.streaming = true;
    this.flush();
    if (!this.stopping) this.scheduleRotation();
    return true;
  }

  // --- the end -------------------------------------------------------------

  async stop(): Promise<CloudStopResult> {
    this.stopping = true;
    this.cancelRotation();
    await this.rotation?.catch(() => undefined);
    await this.reconnection?.catch(() => undefined);
    await this.options.native.stopCloudDictation().catch(() => undefined);
    // Events travel apart from answers: the last audio may still be coming.
    await this.waitUntil(() => this.lastChunk, STOP_SETTLE_MS);
    this.flush();
    await this.drain();
    if (this.lost && !this.reconnectAttempted && (await this.reconnect())) await this.drain();

    let text = this.sessionText();
    let incomplete = this.audioDropped;
    if (this.lost && !this.sessionComplete()) {
      const local = await this.localFallback();
      if (local !== null) {
        text = local;
        this.usedLocalFallback = true;
      } else {
        incomplete = true;
      }
    }
    const result = joinTranscriptPieces(this.committedText(), text);
    this.finish();
    if (result !== "") return { text: result, usedLocalFallback: this.usedLocalFallback, incomplete };
    throw new CloudSpeechError(this.failure ?? "noSpeechDetected");
  }

  private async drain(): Promise<void> {
    this.append(END_PADDING_BASE64);
    await this.waitUntil(() => this.failure !== null || this.lost || (this.sessionComplete() && this.retiredComplete()), STOP_DRAIN_MS);
  }

  private async localFallback(): Promise<string | null> {
    const transcribe = this.options.transcribeLocally;
    if (!transcribe || !this.replayComplete) return null;
    const chunks = [...this.replay, ...this.pending];
    if (chunks.length === 0) return null;
    try {
      const text = (await transcribe(chunks)).trim();
      return text === "" ? null : text;
    } catch {
      return null;
    }
  }

  async cancel(): Promise<void> {
    this.stopping = true;
    // Nothing captured after the cancel may reach the service.
    this.cancelled = true;
    this.cancelRotation();
    await this.rotation?.catch(() => undefined);
    await this.reconnection?.catch(() => undefined);
    await this.options.native.stopCloudDictation().catch(() => undefined);
    this.finish();
  }

  private finish(): void {
    if (this.finished) return;
    this.finished = true;
    this.streaming = false;
    this.cancelRotation();
    if (this.stallTimer !== null) clearInterval(this.stallTimer);
    this.stallTimer = null;
    this.unlisten?.();
    this.unlisten = null;
    this.closeSocket(this.socket);
    for (const session of this.retired) this.closeSocket(session.socket);
    this.wake();
  }

  private closeSocket(socket: CloudSocket | null): void {
    if (socket && (socket.readyState === OPEN || socket.readyState === CONNECTING)) socket.close();
  }

  // Resolves as soon as a change makes `condition` hold, or after `timeoutMs`.
  private waitUntil(condition: () => boolean, timeoutMs: number): Promise<void> {
    if (condition()) return Promise.resolve();
    return new Promise<void>((resolve) => {
      const done = () => {
        clearTimeout(timer);
        this.waiters.delete(check);
        resolve();
      };
      const check = () => {
        if (condition()) done();
      };
      const timer = setTimeout(done, timeoutMs);
      this.waiters.add(check);
    });
  }

  private wake(): void {
    for (const check of [...this.waiters]) check();
  }
}

export function openCloudSpeechClient(options: CloudSpeechOptions): Promise<CloudSpeechHandle> {
  return new CloudSpeechClient(options).open();
}
