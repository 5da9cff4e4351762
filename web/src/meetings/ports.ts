// What the meeting capture controller needs of the meeting records and their
// store, as small ports. The record model and the store file implement them;
// until they land, the capture works against these shapes alone.
import type { AppErrorRecord, MeetingRecording } from "../shell";

export type MeetingSourceKind = "microphone" | "systemAudio" | "microphoneAndSystemAudio" | "importedRecording";

export const MEETING_SOURCE_KINDS: readonly MeetingSourceKind[] = ["microphone", "systemAudio", "microphoneAndSystemAudio", "importedRecording"];

export function isMeetingSourceKind(value: unknown): value is MeetingSourceKind {
  return typeof value === "string" && (MEETING_SOURCE_KINDS as readonly string[]).includes(value);
}

// The trace of the participants' consent; its fields belong to the record model.
export type MeetingConsent = Readonly<Record<string, unknown>>;

// The part of a stored meeting that the capture reads.
export interface MeetingRecordShape {
  readonly id: string;
  readonly audioFileName?: string | null;
}

export interface RetentionPolicyShape {
  readonly keepAudio: boolean;
}

export interface MeetingDocumentShape<M extends MeetingRecordShape> {
  readonly meetings: readonly M[];
  readonly retentionPolicy: RetentionPolicyShape;
}

export interface MeetingStorePort<M extends MeetingRecordShape, D extends MeetingDocumentShape<M>> {
  // The stored document, or the empty one when there is none.
  load(): Promise<D>;
  save(document: D): Promise<void>;
  // The document with one more meeting appended.
  withMeeting(document: D, meeting: M): D;
  // Deletes meeting audio that no stored meeting names, sparing the files
  // named in `spare` (a meeting whose save is still to be retried).
  removeOrphanedAudio(spare: readonly string[]): Promise<void>;
  // Keeps a meeting whose save failed in a side file beside the store, which
  // the next opening merges, so that quitting before the retry loses nothing;
  // and forgets it once saved.
  setAside(meeting: M): Promise<void>;
  clearAside(id: string): Promise<void>;
  // The audio file a meeting keeps; without it, the meeting's `audioFileName`.
  audioFileNameOf?(meeting: M): string | null;
}

export interface MeetingBuildInput<D extends MeetingDocumentShape<MeetingRecordShape>> {
  id: string;
  title: string;
  source: MeetingSourceKind;
  consent: MeetingConsent;
  recording: MeetingRecording;
  retentionPolicy: D["retentionPolicy"];
}

// Builds the stored meeting from the native recording; throws when the
// recording cannot make one.
export type MeetingBuilder<M, D extends MeetingDocumentShape<MeetingRecordShape>> = (input: MeetingBuildInput<D>) => M;

// The native side's capture commands.
export interface MeetingCaptureCommands {
  start(args: { id: string; keepAudio: boolean; source: string }): Promise<null>;
  stop(): Promise<MeetingRecording>;
  cancel(): Promise<null>;
}

// Registers for `meeting-capture-failed`; resolves with the way to stop.
export type CaptureFailureListen = (handler: (failure: AppErrorRecord) => void) => Promise<() => void>;
