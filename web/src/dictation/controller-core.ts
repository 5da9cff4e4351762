// The dictation controller's state and what it shows: the flags every
// handler reads, the dictation being conducted, the view and its timers, the
// notices, the quiet calls and the recording state. The start, the stop and
// the native events are modules over it; the controller composes them.
import type { FieldContext, FocusedApplication } from "../shell";
import { resolveSpokenLanguage } from "../library/languages";
import type { CommandPreview, Destination } from "./controls";
import type { CloudDictationHandle, ControllerPorts, DictationTarget, DictationTiming, DictationView } from "./controller-ports";
import type { CompletingDictation } from "./completion";
import { OutputMuteQueue } from "./output-mute-queue";
import { PartialStabilizer } from "./partial-stabilizer";

// A failure of one half of a toggle, with the half it happened in.
export class StageFailure {
  constructor(
    readonly stage: "start" | "stop",
    readonly error: unknown,
  ) {}
}

const NOTICE_LIFETIME_MS = 4200;
const LIVE_TRANSLATION_DELAY_MS = 700;

const SURFACED_QUIET_FAILURES: ReadonlySet<string> = new Set([
  "press_enter",
  "purge_dictation_audio",
  "reset_overlay_position",
  "save_dictation_audio",
  "set_microphone_order",
  "set_mouse_trigger",
  "set_overlay_style",
]);

// Its fields are read and set by the start, stop and event modules only.
export abstract class ControllerCore implements CompletingDictation {
  readonly stabilizer = new PartialStabilizer();
  readonly mute: OutputMuteQueue;

  // Flags read by every handler at the moment it runs.
  recordingFlag = false;
  inProgress: "start" | "stop" | null = null;
  stopRequested = false;
  discardRequested = false;
  startRequested = false;
  // The stop running was asked for by something other than a toggle (the
  // signal watch, the cloud's limits): a press during it was meant to stop
  // the recording the user saw, so it starts nothing.
  stopOnly = false;
  cloudHandle: CloudDictationHandle | null = null;
  // The cloud dictation being stopped, which a cancel still ends.
  stoppingHandle: CloudDictationHandle | null = null;
  liveActive = false;
  voiceCommand = false;

  // The dictation being conducted.
  fieldContext: FieldContext | null = null;
  field: { fieldKind: string | null; urlHost: string | null } = { fieldKind: null, urlHost: null };
  target: DictationTarget | null = null;
  timing: DictationTiming | null = null;
  // The spoken language the dictation in progress started with.
  language = "";
  partialText = "";
  lastDeliveredText = "";
  pendingDestination: Destination | null = null;
  // Bumped by every start, cancel and capture failure, so that a late answer
  // of an abandoned dictation changes nothing.
  generation = 0;
  // A native dictation of this controller runs, so its events count: opened
  // just before the capture is asked for (the native side announces the
  // recording before it answers), closed by a cancel, a failure or the
  // stop's answer. Events come on another path than answers, so an event of
  // an abandoned or finished dictation may arrive after them; it changes
  // nothing.
  sessionOpen = false;

  view: DictationView = { recording: false, busy: false, status: "state.dictation.idle", transcript: "", elapsed: 0 };
  elapsedTimer: unknown = null;
  translationTimer: unknown = null;
  previewTimer: unknown = null;
  noticeTimer: unknown = null;
  recordingListeners = new Set<(recording: boolean) => void>();

  constructor(readonly ports: ControllerPorts) {
    this.mute = new OutputMuteQueue({ beginOutputMute: () => ports.native.beginOutputMute(), endOutputMute: () => ports.native.endOutputMute() }, (error) =>
      ports.journal("output mute", error),
    );
  }

  // A stop asked for by something other than a toggle (the cloud's limits).
  abstract requestStop(): void;

  setStatus(key: string): void {
    this.publish({ status: key });
  }
  showTranscript(text: string): void {
    this.publish({ transcript: text });
  }
  offerCommandPreview(preview: CommandPreview): void {
    this.clearCommandPreview();
    this.previewTimer = this.ports.timers.setTimeout(() => this.clearCommandPreview(), Math.max(0, preview.expiresAt - this.ports.epochNow()));
    this.publish({ commandPreview: preview });
  }
  // Insert types the answer into the focused field; cancel shows the original again.
  clearCommandPreview(): void {
    if (this.previewTimer !== null) this.ports.timers.clearTimeout(this.previewTimer);
    this.previewTimer = null;
    if (this.view.commandPreview) this.publish({ commandPreview: null });
  }

  // The native side keeps the audio from the trigger's press on; a start
  // that ends without a capture of its own (refused, failed) has the
  // native cancel drop it, so that it never reaches an engine.
  dropPressAudio(): void {
    this.quietly("cancel_dictation", this.ports.native.cancelDictation());
  }

  onRecordingChanged(listener: (recording: boolean) => void): () => void {
    this.recordingListeners.add(listener);
    return () => this.recordingListeners.delete(listener);
  }

  get state(): Readonly<typeof this.view> {
    return this.view;
  }
  get busy(): boolean {
    return this.view.busy;
  }

  targetFrom(application: FocusedApplication | null | undefined): DictationTarget {
    const previous = this.target;
    return {
      name: application?.name ?? previous?.name ?? "",
      executable: application?.executable ?? previous?.executable ?? null,
      urlHost: this.field.urlHost,
      fieldKind: this.field.fieldKind,
    };
  }

  secureField(): boolean {
    return this.field.fieldKind === "secure";
  }

  // --- helpers used by the completion ----------------------------------------

  locale(): string {
    const setting = this.ports.library().settings.language;
    return resolveSpokenLanguage(setting === "auto" ? "system" : setting, this.ports.systemLanguages());
  }

  takeVoiceCommand(): boolean {
    const armed = this.voiceCommand;
    this.voiceCommand = false;
    return armed;
  }

  rollbackLive(): void {
    if (!this.liveActive) return;
    this.liveActive = false;
    this.quietly("rollback_live_text", this.ports.native.rollbackLiveText());
  }

  notice(text: string): void {
    const { timers } = this.ports;
    this.ports.notice(text);
    if (this.noticeTimer !== null) timers.clearTimeout(this.noticeTimer);
    this.noticeTimer = timers.setTimeout(() => {
      this.noticeTimer = null;
      this.ports.notice("");
    }, NOTICE_LIFETIME_MS);
  }

  notify(category: "dictationFailure" | "crashRecovery" | "dictionaryLearning", body: string): void {
    const enabled = this.ports.library().settings.notificationCategoriesEnabled as Record<string, boolean | undefined>;
    if (enabled[category] !== true) return;
    this.quietly("notify_category", this.ports.native.notifyCategory({ category, title: "Tovrelin", body }));
  }

  publish(change: Partial<typeof this.view>): void {
    this.view = { ...this.view, ...change };
    this.ports.view(this.view);
  }

  // Quiet calls answer nothing when they fail; the failure is journaled, and
  // shown only for the commands whose failure the user must know about.
  quietly<T>(name: string, call: Promise<T>): Promise<T | undefined> {
    return call.catch((error: unknown) => {
      this.ports.journal(name, error);
      if (SURFACED_QUIET_FAILURES.has(name)) this.notice(this.ports.errorText(error));
      return undefined;
    });
  }

  markFirstResult(): void {
    if (this.timing && this.timing.firstResultAt === null) this.timing.firstResultAt = this.ports.now();
  }

  partialChanged(): void {
    const { ports } = this;
    const settings = ports.library().settings;
    if (this.translationTimer !== null) ports.timers.clearTimeout(this.translationTimer);
    this.translationTimer = null;
    if (!this.recordingFlag || !settings.liveTranslation || !ports.signedIn() || !ports.writing || this.partialText === "") return;
    const generation = this.generation;
    const partial = this.partialText;
    this.translationTimer = ports.timers.setTimeout(() => {
      this.translationTimer = null;
      ports.writing!.translate(partial, settings.translationLanguage).then(
        (answer) => {
          if (generation === this.generation && this.recordingFlag && this.partialText === partial)
            this.publish({ transcript: answer, status: "dictation.status.translating" });
        },
        () => undefined,
      );
    }, LIVE_TRANSLATION_DELAY_MS);
  }

  // The rendered recording state, the elapsed count and the listeners follow the flag.
  setRecording(recording: boolean, setFlag = true): void {
    if (setFlag || recording !== this.recordingFlag) this.recordingFlag = recording;
    if (recording === this.view.recording) return;
    const { timers } = this.ports;
    if (recording) {
      this.elapsedTimer = timers.setInterval(() => {
        this.publish({ elapsed: this.view.elapsed + 1 });
        this.quietly("update_dictation_overlay", this.ports.native.updateDictationOverlay({ elapsed: this.view.elapsed, level: 0.45, listening: true }));
      }, 1000);
    } else {
      if (this.elapsedTimer !== null) timers.clearInterval(this.elapsedTimer);
      this.elapsedTimer = null;
      if (this.translationTimer !== null) timers.clearTimeout(this.translationTimer);
      this.translationTimer = null;
    }
    this.publish({ recording });
    for (const listener of this.recordingListeners) listener(recording);
  }
}
