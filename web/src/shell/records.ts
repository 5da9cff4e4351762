// The records that cross the command boundary, in their JSON form.
import type { AppErrorRecord } from "./app-error";

export type JsonObject = { [key: string]: unknown };

export interface RuntimeCapabilities {
  platform: string;
  microphoneCapture: boolean;
  cloudCapture: boolean;
  localWhisper: boolean;
  globalShortcuts: boolean;
  meetingDiarization: boolean;
  systemAudioCapture: boolean;
}

// The foreground application when a dictation starts; `executable` is left
// out when its process cannot be read.
export interface FocusedApplication {
  name: string;
  executable?: string;
}

export interface InputDevice {
  id: string;
  name: string;
}

export type FieldKind = "search" | "secure" | "textArea" | "textField" | "unknown";

export interface FieldContext {
  prefix: string;
  suffix: string;
  selection: string | null;
  isSecure: boolean;
  fieldKind: FieldKind;
  urlHost: string | null;
}

export type InsertionCode =
  | "inserted"
  | "pasted"
  | "pasteUnconfirmed"
  | "noTarget"
  | "targetChanged"
  | "focusLost"
  | "secureField"
  | "clipboardNotPreserved"
  | "clipboardUnavailable"
  | "insertionUnavailable";

export interface InsertionResult {
  code: InsertionCode;
  target: string | null;
  processId: number | null;
}

export interface WhisperModelStatus {
  state: "ready" | "missing" | "invalid" | "error";
  variant?: string | null;
  modelId?: string | null;
  // A French sentence, shown as it comes.
  message: string;
}

export interface MeetingSegment {
  id: string;
  startSeconds: number;
  endSeconds: number;
  text: string;
  speakerId: string | null;
}

export interface MeetingSpeaker {
  id: string;
  number: number | null;
  isLocalUser: boolean;
}

export interface MeetingRecording {
  id: string;
  startedMs: number;
  endedMs: number;
  byteCount: number;
  audioFileName: string | null;
  segments: MeetingSegment[];
  speakers: MeetingSpeaker[];
  diarizationError?: AppErrorRecord;
  // The transcription failed after the recording was made: it was kept
  // anyway, without segments, so that it can be transcribed again.
  transcriptionError?: AppErrorRecord;
  // The system-audio capture failed during the meeting; the recording holds
  // what it captured until then.
  systemAudioError?: AppErrorRecord;
}

export interface StoredSession {
  accessToken: string;
  // Absent when the authentication service gave none.
  refreshToken: string | null;
  email: string;
}

export interface ConnectorStatus {
  nodePath: string | null;
  serverPath: string | null;
  claudeConfigPath: string | null;
}

export interface TrayChoice {
  value: string;
  label: string;
}

export type TrayLabelName =
  | "tooltipIdle"
  | "tooltipRecording"
  | "tooltipMeeting"
  | "start"
  | "stop"
  | "cancel"
  | "spokenLanguage"
  | "autoInsert"
  | "liveInsertion"
  | "autoTranslate"
  | "translationLanguage"
  | "copyLast"
  | "settings"
  | "open"
  | "quit";

export type TrayLabels = Record<TrayLabelName, string>;

// What the tray menu shows; the front end builds it, the native side reads it.
export interface TrayModel {
  labels: TrayLabels;
  signedIn: boolean;
  activity: "meeting" | "dictation" | "idle";
  busy: boolean;
  hasTranscript: boolean;
  autoInsert: boolean;
  liveInsertion: boolean;
  translationEnabled: boolean;
  spokenLanguage: string;
  translationTarget: string;
  languages: TrayChoice[];
  targets: TrayChoice[];
}

export interface SignalSnapshot {
  peakNormalized: number;
  speechSeconds: number;
  secondsSinceSpeech: number | null;
  zeroSeconds: number;
}

// What the overlay page shows; `elapsed` in whole seconds, `level` from 0 to 1.
export interface OverlayState {
  style: string;
  shortcut: string;
  elapsed: number;
  level: number;
  listening: boolean;
  phase: string;
  message: string;
}
