// What the triggers (shortcuts, mouse button, Escape, overlay buttons, signal
// watch) need of the dictation controller. The controller implements it; its
// flags are read at the moment a handler runs, so that an event arriving
// during a start or a stop follows the controller's pending-request rules.
import type { PressControls } from "../shortcuts/press-machine";

export type Destination = "slack" | "email" | "calendar";

export interface CommandPreview {
  original: string;
  transformed: string;
  // Epoch milliseconds.
  expiresAt: number;
}

export interface DictationControls extends PressControls {
  // Start, or stop and deliver.
  toggleDictation(): void;
  // Abandon the current dictation (also when none runs).
  cancelDictation(): void;
  // The recording flag: true from a successful start until a stop or cancel begins.
  isRecording(): boolean;
  // Which half of toggleDictation is running.
  toggleInProgress(): "start" | "stop" | null;
  requestStop(): void;
  requestDiscard(): void;
  // This dictation was started from the voice-command shortcut.
  voiceCommandArmed(): boolean;
  setVoiceCommand(armed: boolean): void;
  // The status line, as a translation key.
  setStatus(key: string): void;
  // The text shown as the dictation's transcript on the home screen.
  showTranscript(text: string): void;
  offerCommandPreview(preview: CommandPreview): void;
  startDestinationDictation(destination: Destination): void;
  reinsertLastDictation(): void;
  // Calls `listener` each time the recording state turns on or off; answers
  // the unsubscribe operation.
  onRecordingChanged(listener: (recording: boolean) => void): () => void;
}
