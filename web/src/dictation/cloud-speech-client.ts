// The streaming client of one cloud dictation: it asks the web service for a
// short-lived session, streams the native feed's audio chunks over the speech
// service's socket and assembles the transcript from the item frames. It
// opens a fresh session shortly before each one's limit, survives one dropped
// connection by replaying the current session's audio, and can have the kept
// audio transcribed locally when the connection is lost at the end.
import type { FocusedApplication } from "../shell";
import type { CloudSpeechHandle, CloudSpeechOptions, CloudStopResult } from "./cloud-speech-contract";
import {
  type CloudFailureKind,
  CloudSpeechError,
  type CloudSpeechSession,
  CloudTranscriptState,
  END_PADDING_BASE64,
  ROTATION_DRAIN_MS,
  STALL_CHECK_MS,
  STALL_LIMIT_MS,
  STOP_DRAIN_MS,
  STOP_SETTLE_MS,
  joinTranscriptPieces,
  parseFrame,
  rotationDelayMs,
  sessionRequestBody,
  validCloudSession,
} from "./cloud-speech-rules";
import { type CloudSocket, closeSocket, openReadySocket, sendAudio } from "./cloud-speech-socket";
import { CloudAudioBuffer } from "./cloud-audio-buffer";
import { ChangeWaiters } from "./change-waiters";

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

  private readonly audio = new CloudAudioBuffer();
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
  private readonly waiters = new ChangeWaiters();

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
      this.waiters.wake();
      return;
    }
    const audio = (payload as { audio?: unknown }).audio;
    if (typeof audio !== "string" || audio === "") return;
    if (!this.audio.add(audio)) {
      this.dropped();
      return;
    }
    this.flush();
  }

  private dropped(): void {
    if (this.audioDropped) return;
    this.audioDropped = true;
    this.options.onAudioDropped?.();
  }

  private flush(): void {
    while (this.streaming && this.audio.hasPending()) this.append(this.audio.next()!);
  }

  private append(chunk: string): void {
    sendAudio(this.socket, chunk);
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
    const socket = await openReadySocket(info, this.options.openSocket, (created) => {
      this.socket = created;
    });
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
        this.waiters.wake();
        return;
      }
      if (session.transcript.apply(frame)) this.options.onPartial(joinTranscriptPieces(this.committedText(), this.sessionText()));
      this.waiters.wake();
    };
    const ended = (kind: CloudFailureKind) => () => {
      if (this.finished) return;
      const retiredAt = this.retired.indexOf(session);
      if (retiredAt >= 0) {
        // Its unfinished items will not come: what it has is what it gives.
        for (const id of session.transcript.order) session.transcript.completed.add(id);
        this.waiters.wake();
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
    await this.waiters.waitUntil(() => this.sessionComplete() || this.lost, ROTATION_DRAIN_MS);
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
    this.audio.newSession();
    this.lost = false;
    this.failure = null;
    if (this.finished || this.stopping) return;
    try {
      this.session = await this.openSession();
    } catch {
      this.closeSocket(this.socket);
      this.socket = null;
      this.lost = true;
      this.waiters.wake();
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
    this.waiters.wake();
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
    if (!this.audio.replayWhole()) return false;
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
    for (const chunk of this.audio.replayChunks()) this.append(chunk);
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
    await this.waiters.waitUntil(() => this.lastChunk, STOP_SETTLE_MS);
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
    await this.waiters.waitUntil(() => this.failure !== null || this.lost || (this.sessionComplete() && this.retiredComplete()), STOP_DRAIN_MS);
  }

  private async localFallback(): Promise<string | null> {
    const transcribe = this.options.transcribeLocally;
    if (!transcribe || !this.audio.replayWhole()) return null;
    const chunks = this.audio.keptChunks();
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
    this.waiters.wake();
  }

  private closeSocket(socket: CloudSocket | null): void {
    closeSocket(socket);
  }
}

export function openCloudSpeechClient(options: CloudSpeechOptions): Promise<CloudSpeechHandle> {
  return new CloudSpeechClient(options).open();
}
