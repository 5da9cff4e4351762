// A test double of the dictation controller for the triggers' tests: it keeps
// the controller's pending-request rules (a press during a start is dropped,
// a stop or discard during a start runs once it finished, a press during a
// stop starts the next dictation) and lets the test finish each half.
import type { CommandPreview, Destination, DictationControls } from "./controls";

export class FakeControls implements DictationControls {
  readonly calls: string[] = [];
  recording = false;
  toggle: "start" | "stop" | null = null;
  stopRequested = false;
  discardRequested = false;
  startRequested = false;
  voiceCommand = false;
  status = "";
  transcript = "";
  preview: CommandPreview | null = null;
  // Called when a dictation ends without the triggers asking for it to stop:
  // the glue forwards it to the press machine.
  onEnded: () => void = () => undefined;
  // When true each half finishes at once, with success.
  immediate: boolean;

  constructor(options: { immediate?: boolean } = {}) {
    this.immediate = options.immediate ?? true;
  }

  toggleDictation(): void {
    this.calls.push("toggleDictation");
    if (this.toggle !== null) {
      if (this.toggle === "stop") this.startRequested = true;
      return;
    }
    this.toggle = this.recording ? "stop" : "start";
    if (this.toggle === "stop") this.recording = false;
    if (this.immediate) this.finish();
  }

  // Ends the running half: a start succeeds (or fails), a stop delivers.
  finish(outcome: "ok" | "failed" = "ok"): void {
    const half = this.toggle;
    if (half === null) throw new Error("no toggle in progress");
    if (half === "start" && outcome === "ok") this.recording = true;
    if (half === "start" && outcome === "failed") this.onEnded();
    if (half === "stop") this.onEnded();
    this.toggle = null;
    if (this.discardRequested) {
      this.discardRequested = this.stopRequested = this.startRequested = false;
      this.cancelDictation();
      return;
    }
    if (this.stopRequested) {
      this.stopRequested = false;
      if (this.recording) this.toggleDictation();
    }
    if (this.startRequested) {
      this.startRequested = false;
      if (!this.recording) this.toggleDictation();
    }
  }

  cancelDictation(): void {
    this.calls.push("cancelDictation");
    const wasRecording = this.recording;
    this.recording = false;
    this.voiceCommand = false;
    if (wasRecording) this.onEnded();
  }

  isRecording(): boolean {
    return this.recording;
  }
  toggleInProgress(): "start" | "stop" | null {
    return this.toggle;
  }
  requestStop(): void {
    this.calls.push("requestStop");
    this.stopRequested = true;
  }
  requestDiscard(): void {
    this.calls.push("requestDiscard");
    this.discardRequested = true;
  }
  voiceCommandArmed(): boolean {
    return this.voiceCommand;
  }
  setVoiceCommand(armed: boolean): void {
    this.voiceCommand = armed;
  }
  setStatus(key: string): void {
    this.status = key;
  }
  showTranscript(text: string): void {
    this.transcript = text;
  }
  offerCommandPreview(preview: CommandPreview): void {
    this.preview = preview;
  }
  startDestinationDictation(destination: Destination): void {
    this.calls.push(`destination:${destination}`);
  }
  reinsertLastDictation(): void {
    this.calls.push("reinsertLastDictation");
  }
  onRecordingChanged(): () => void {
    return () => undefined;
  }
}
