// Drives one meeting recording at a time: refuses a request without consent
// or without a source it can capture, clears what an earlier failure left,
// starts the native capture with a fresh id and the retention's keep-audio
// choice, and on stop turns the native recording into a stored meeting.
import { type AppErrorRecord, commands, isAppErrorRecord } from "../shell";
import type { MeetingRecording } from "../shell";
import {
  type CaptureFailureListen,
  type MeetingBuilder,
  type MeetingCaptureCommands,
  type MeetingConsent,
  type MeetingDocumentShape,
  type MeetingRecordShape,
  type MeetingSourceKind,
  type MeetingStorePort,
  isMeetingSourceKind,
} from "./ports";

export type CapturePhase = "idle" | "recording" | "finalizing";

export interface StartRequest {
  title: string;
  consent: MeetingConsent | null | undefined;
  source: MeetingSourceKind | string;
}

export const meetingCaptureCommands: MeetingCaptureCommands = {
  start: (args) => commands.startMeetingCapture(args),
  stop: () => commands.stopMeetingCapture(),
  cancel: () => commands.cancelMeetingCapture(),
};

// The text of a failure: an Error's message, a native record's message, or
// the value as text.
export function failureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (isAppErrorRecord(failure)) return failure.message;
  return String(failure);
}

export interface CaptureControllerOptions<M extends MeetingRecordShape, D extends MeetingDocumentShape<M>> {
  store: MeetingStorePort<M, D>;
  buildMeeting: MeetingBuilder<M, D>;
  commands?: MeetingCaptureCommands;
  // Registers for the native capture failure during a meeting; none: not told.
  listenCaptureFailure?: CaptureFailureListen;
  newId?: () => string;
}

export class MeetingCaptureController<M extends MeetingRecordShape, D extends MeetingDocumentShape<M>> {
  private readonly store: MeetingStorePort<M, D>;
  private readonly buildMeeting: MeetingBuilder<M, D>;
  private readonly commands: MeetingCaptureCommands;
  private readonly listenCaptureFailure?: CaptureFailureListen;
  private readonly newId: () => string;

  private phase: CapturePhase = "idle";
  private pendingId: string | null = null;
  private pendingTitle = "";
  private pendingConsent: MeetingConsent | null = null;
  private pendingSource: MeetingSourceKind | null = null;
  private error: string | null = null;
  private diarizationError: AppErrorRecord | null = null;
  private transcriptionError: AppErrorRecord | null = null;
  private captureFailure: AppErrorRecord | null = null;
  // A finished meeting whose save failed: kept (with its audio) to be saved
  // again before the next start, never deleted for the failure.
  private heldMeeting: M | null = null;
  // The native side may still hold a capture or its temporary file. Set at
  // construction: after a reload of the page, a capture the native side kept
  // running is ended by the first start instead of refusing every start.
  private pendingNativeCleanup = true;
  private stopListening: (() => void) | null = null;
  private readonly listeners = new Set<() => void>();

  constructor(options: CaptureControllerOptions<M, D>) {
    this.store = options.store;
    this.buildMeeting = options.buildMeeting;
    this.commands = options.commands ?? meetingCaptureCommands;
    this.listenCaptureFailure = options.listenCaptureFailure;
    this.newId = options.newId ?? (() => crypto.randomUUID());
  }

  get recording(): boolean {
    return this.phase === "recording";
  }
  get finalizing(): boolean {
    return this.phase === "finalizing";
  }
  get lastError(): string | null {
    return this.error;
  }
  get lastDiarizationError(): AppErrorRecord | null {
    return this.diarizationError;
  }
  // The last stop's transcription failure: the meeting was saved with its
  // audio and without segments.
  get lastTranscriptionError(): AppErrorRecord | null {
    return this.transcriptionError;
  }
  // The system-audio capture's failure during the current or last meeting.
  get lastCaptureFailure(): AppErrorRecord | null {
    return this.captureFailure;
  }
  // A finished meeting not saved yet; the page lists it as such.
  get unsavedMeeting(): M | null {
    return this.heldMeeting;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  notify(): void {
    for (const listener of [...this.listeners]) listener();
  }

  reset(): void {
    this.phase = "idle";
    this.pendingId = null;
    this.pendingTitle = "";
    this.pendingConsent = null;
    this.pendingSource = null;
    this.stopListening?.();
    this.stopListening = null;
    this.notify();
  }

  async start(request: StartRequest): Promise<void> {
    if (this.phase !== "idle") throw new Error("Une réunion est déjà en cours.");
    if (request.consent === null || request.consent === undefined) throw new Error("Aucune capture sans trace de consentement.");
    if (!isMeetingSourceKind(request.source) || request.source === "importedRecording") throw new Error("Aucune capture sans source audio capturable.");
    const source = request.source;
    const consent = request.consent;

    if (this.pendingNativeCleanup) {
      try {
        await this.commands.cancel();
        this.pendingNativeCleanup = false;
      } catch (failure) {
        this.fail(`Un ancien audio temporaire n’a pas pu être supprimé : ${failureText(failure)}`);
        throw failure;
      }
    }
    await this.retryHeldSave();
    try {
      const held = this.heldMeeting;
      const heldFile = held ? (this.store.audioFileNameOf ? this.store.audioFileNameOf(held) : (held.audioFileName ?? null)) : null;
      const spare = heldFile ? [heldFile] : [];
      await this.store.removeOrphanedAudio(spare);
    } catch (failure) {
      this.fail(`Un ancien audio n’a pas pu être supprimé : ${failureText(failure)}`);
      throw failure;
    }

    const document = await this.store.load();
    const id = this.newId();
    try {
      await this.commands.start({ id, keepAudio: document.retentionPolicy.keepAudio, source });
    } catch (failure) {
      this.fail(failureText(failure));
      throw failure;
    }
    this.pendingId = id;
    this.pendingTitle = request.title;
    this.pendingConsent = consent;
    this.pendingSource = source;
    this.error = null;
    this.diarizationError = null;
    this.transcriptionError = null;
    this.captureFailure = null;
    this.phase = "recording";
    this.listenForCaptureFailure(id);
    this.notify();
  }

  async stop(): Promise<M> {
    if (this.phase !== "recording" || this.pendingId === null || this.pendingConsent === null || this.pendingSource === null) {
      throw new Error("Aucune réunion en cours à arrêter.");
    }
    const id = this.pendingId;
    const title = this.pendingTitle;
    const consent = this.pendingConsent;
    const source = this.pendingSource;
    this.phase = "finalizing";
    this.notify();

    let recording: MeetingRecording;
    try {
      recording = await this.commands.stop();
    } catch (failure) {
      this.pendingNativeCleanup = true;
      return this.failAndReset(failure);
    }
    let meeting: M;
    let document: D;
    try {
      this.diarizationError = recording.diarizationError ?? null;
      this.transcriptionError = recording.transcriptionError ?? null;
      if (recording.systemAudioError) this.captureFailure = recording.systemAudioError;
      document = await this.store.load();
      meeting = this.buildMeeting({ id, title, source, consent, recording, retentionPolicy: document.retentionPolicy });
    } catch (failure) {
      return this.failAndReset(failure);
    }
    try {
      await this.store.save(this.store.withMeeting(document, meeting));
    } catch (saveFailure) {
      return this.afterFailedSave(meeting, saveFailure);
    }
    // The meeting is stored; a failure the recording carries is still the
    // user's to see.
    const carried = this.transcriptionError ?? recording.systemAudioError ?? null;
    if (carried) this.error = carried.message;
    this.reset();
    return meeting;
  }

  async cancel(): Promise<void> {
    if (this.phase !== "recording") return;
    try {
      await this.commands.cancel();
    } catch (failure) {
      this.pendingNativeCleanup = true;
      this.error = failureText(failure);
      this.reset();
      throw failure;
    }
    this.reset();
  }

  // The save failed: the meeting may be stored all the same (a write that
  // failed after it landed); otherwise it is held with its audio, set aside
  // beside the store, and saved again before the next start.
  private async afterFailedSave(meeting: M, saveFailure: unknown): Promise<M> {
    try {
      const reread = await this.store.load();
      if (reread.meetings.some((stored) => stored.id === meeting.id)) {
        this.error = failureText(saveFailure);
        this.reset();
        return meeting;
      }
    } catch {
      // The store cannot be read either: the meeting is held below.
    }
    this.heldMeeting = meeting;
    await this.store.setAside(meeting).catch(() => undefined);
    return this.failAndReset(saveFailure);
  }

  private async retryHeldSave(): Promise<void> {
    const held = this.heldMeeting;
    if (!held) return;
    try {
      const document = await this.store.load();
      if (!document.meetings.some((stored) => stored.id === held.id)) await this.store.save(this.store.withMeeting(document, held));
      this.heldMeeting = null;
      await this.store.clearAside(held.id).catch(() => undefined);
      this.notify();
    } catch {
      // Still not saved: it stays held, and its audio is spared below.
    }
  }

  private listenForCaptureFailure(id: string): void {
    if (!this.listenCaptureFailure) return;
    let live = true;
    const stop = () => {
      live = false;
    };
    this.stopListening = stop;
    this.listenCaptureFailure((failure) => {
      if (!live || this.pendingId !== id || this.phase !== "recording" || this.captureFailure) return;
      this.captureFailure = failure;
      this.error = failure.message;
      this.notify();
    }).then(
      (unlisten) => {
        if (!live) unlisten();
        else
          this.stopListening = () => {
            live = false;
            unlisten();
          };
      },
      () => undefined,
    );
  }

  private fail(text: string): void {
    this.error = text;
    this.notify();
  }

  private failAndReset(failure: unknown): never {
    this.error = failureText(failure);
    this.reset();
    throw failure;
  }
}
