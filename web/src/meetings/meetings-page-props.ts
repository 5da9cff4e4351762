// What the meetings page is given, shared by the page and its sections.
import type { StartRequest } from "./capture-controller";
import type { MeetingRecord, MeetingSourceKind } from "./record";
import type { CalendarSource } from "./calendar";
import type { MeetingSharing } from "./use-meeting-sharing";
import type { AppErrorRecord } from "../shell";

export interface MeetingsPageProps {
  meetings: readonly MeetingRecord[];
  recording: boolean;
  finalizing: boolean;
  recordingSource: MeetingSourceKind | null;
  unavailable: boolean;
  message: string | null;
  diarizationError: AppErrorRecord | null;
  captureFailure: AppErrorRecord | null;
  capabilities: { microphoneCapture: boolean; systemAudioCapture: boolean; meetingDiarization: boolean };
  localModelReady: boolean;
  sheetOpen: boolean;
  onSheetOpen(open: boolean): void;
  onStart(request: StartRequest): Promise<void>;
  onStop(): Promise<void>;
  onCancel(): Promise<void>;
  onRename(meeting: MeetingRecord, participantId: string, name: string): Promise<void>;
  onDeleteAudio(meeting: MeetingRecord): Promise<void>;
  onCopy(text: string): Promise<void>;
  calendarSource?: CalendarSource | null;
  calendarMessage?: string | null;
  onImportCalendar?(): Promise<void>;
  onClearCalendar?(): Promise<void>;
  sharing?: SharingPort;
}

// Sending a meeting off the machine (chat webhook, questions).
export type SharingPort = MeetingSharing;
