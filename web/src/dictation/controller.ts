// Conducts one dictation at a time: the toggle with the pending-request rules
// that make rapid presses safe, the destination dictation, the command
// preview's choice and the re-insertion. The start (readiness, sound, overlay,
// policy, field context, live text, route, capture, mute), the stop with its
// completion, the cancel and the failures, and the partial and final texts
// while recording are modules over the state in controller-core.ts.
import type { Destination, DictationControls } from "./controls";
import { ControllerCore, StageFailure } from "./controller-core";
import { handleCaptureFailed, handleFinal, handlePartial, handleState } from "./controller-events";
import { startDictation } from "./controller-start";
import { cancelDictation, failDictation, stopDictation } from "./controller-stop";
import { type Insertion, insertionMessage, insertionOf } from "./delivery";

export class DictationController extends ControllerCore implements DictationControls {
  // --- DictationControls ---------------------------------------------------

  isRecording(): boolean {
    return this.recordingFlag;
  }
  toggleInProgress(): "start" | "stop" | null {
    return this.inProgress;
  }
  requestStop(): void {
    if (this.inProgress !== null) this.stopRequested = true;
    else if (this.recordingFlag) void this.runToggle(true);
  }
  requestDiscard(): void {
    if (this.inProgress !== null) this.discardRequested = true;
    else this.cancelDictation();
  }
  voiceCommandArmed(): boolean {
    return this.voiceCommand;
  }
  setVoiceCommand(armed: boolean): void {
    this.voiceCommand = armed;
  }
  async insertCommandPreview(): Promise<void> {
    const preview = this.view.commandPreview;
    if (!preview) return;
    this.clearCommandPreview();
    let insertion: Insertion;
    try {
      const restoreClipboard = this.ports.library().settings.restoreClipboard;
      insertion = insertionOf(await this.ports.native.insertText({ text: preview.transformed, restoreClipboard, snippetMarkup: null }));
    } catch {
      insertion = { code: "insertionUnavailable" };
    }
    if (insertion.code === "inserted" || insertion.code === "pasted") this.ports.recordMetric?.("commandApplied", { outcome: "inserted" });
    this.notice(insertionMessage(insertion, this.ports.t));
  }
  cancelCommandPreview(): void {
    const preview = this.view.commandPreview;
    if (!preview) return;
    this.clearCommandPreview();
    this.showTranscript(preview.original);
  }
  startDestinationDictation(destination: Destination): void {
    void this.startToDestination(destination);
  }

  async startToDestination(destination: Destination): Promise<void> {
    const { ports } = this;
    if (this.recordingFlag || this.inProgress !== null) return;
    if (!ports.signedIn()) return this.refuseBeforeCapture(ports.t("dictation.destination.signInRequired"));
    if (destination === "slack" && !ports.policy().allowsCloud) return this.refuseBeforeCapture(ports.t("meetings.slack.blockedByOrganization"));
    if (destination === "slack" && !(await ports.destinations?.webhookSaved().catch(() => false)))
      return this.refuseBeforeCapture(ports.t("settings.destinations.slackMissing"));
    if (this.recordingFlag || this.inProgress !== null) return;
    this.pendingDestination = destination;
    await this.runToggle();
    if (!this.recordingFlag && this.inProgress === null && this.cloudHandle === null) this.pendingDestination = null;
  }
  // A destination dictation that cannot be made: the audio its press kept
  // is dropped unheard.
  private refuseBeforeCapture(notice: string): void {
    this.dropPressAudio();
    this.notice(notice);
  }

  // --- toggle ----------------------------------------------------------------

  toggleDictation(): void {
    void this.runToggle();
  }

  // Answers once the toggle and every request it carried out are done.
  async runToggle(stopOnly = false): Promise<void> {
    if (this.inProgress !== null) {
      if (this.inProgress === "stop" && !this.stopOnly) this.startRequested = true;
      return;
    }
    const half = this.recordingFlag ? "stop" : "start";
    if (half === "start" && stopOnly) return;
    this.inProgress = half;
    this.stopOnly = stopOnly;
    try {
      if (half === "stop") await stopDictation(this);
      else await startDictation(this);
    } catch (failure) {
      failDictation(this, failure instanceof StageFailure ? failure : new StageFailure(half, failure));
    } finally {
      this.inProgress = null;
      this.stopOnly = false;
      this.publish({ busy: false });
    }
    if (this.discardRequested) {
      this.discardRequested = this.stopRequested = this.startRequested = false;
      this.cancelDictation();
      return;
    }
    if (this.stopRequested) {
      this.stopRequested = false;
      if (this.recordingFlag) await this.runToggle();
    }
    if (this.startRequested) {
      this.startRequested = false;
      if (!this.recordingFlag) await this.runToggle();
    }
  }

  // --- cancel, native events -------------------------------------------------

  cancelDictation(): void {
    cancelDictation(this);
  }
  handlePartial(payload: unknown): void {
    handlePartial(this, payload);
  }
  handleFinal(payload: unknown): void {
    handleFinal(this, payload);
  }
  handleState(payload: unknown): void {
    handleState(this, payload);
  }
  // The capture could not go on (device gone, stream ended).
  handleCaptureFailed(payload: unknown): void {
    handleCaptureFailed(this, payload);
  }

  // --- re-insertion ----------------------------------------------------------

  reinsertLastDictation(): void {
    void this.reinsert();
  }

  async reinsert(): Promise<void> {
    const { ports } = this;
    const library = ports.library();
    const text = library.history[0]?.text ?? "";
    if (text.trim() === "") {
      this.notice(ports.t("app.toast.nothingToPaste"));
      return;
    }
    let insertion: Insertion;
    try {
      insertion = insertionOf(await ports.native.reinsertText({ text, restoreClipboard: library.settings.restoreClipboard, snippetMarkup: null }));
    } catch {
      insertion = { code: "insertionUnavailable" };
    }
    this.notice(insertionMessage(insertion, ports.t));
  }
}
