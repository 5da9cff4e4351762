// Conducts one dictation at a time: the start (readiness, sound, overlay,
// policy, field context, live text, route, capture, mute), the partial and
// final texts while recording, the stop and its completion, the cancel, the
// failures, and the pending-request rules that make rapid presses safe.
import type { FieldContext, FocusedApplication } from "../shell";
import { resolveSpokenLanguage } from "../library/languages";
import { mergeTextResources } from "../dictation-context/resources";
import { shapeTranscript } from "../text/pipeline";
import type { CommandPreview, Destination, DictationControls } from "./controls";
import type { CloudDictationHandle, ControllerPorts, DictationTarget, DictationTiming, DictationView } from "./controller-ports";
import { type CompletingDictation, completeDictation } from "./completion";
import { type Insertion, insertionMessage, insertionOf } from "./delivery";
import { OutputMuteQueue } from "./output-mute-queue";
import { PartialStabilizer } from "./partial-stabilizer";

// A failure of one half of a toggle, with the half it happened in.
class StageFailure {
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

export class DictationController implements DictationControls, CompletingDictation {
  readonly stabilizer = new PartialStabilizer();
  readonly mute: OutputMuteQueue;

  // Flags read by every handler at the moment it runs.
  private recordingFlag = false;
  private inProgress: "start" | "stop" | null = null;
  private stopRequested = false;
  private discardRequested = false;
  private startRequested = false;
  // The stop running was asked for by something other than a toggle (the
  // signal watch, the cloud's limits): a press during it was meant to stop
  // the recording the user saw, so it starts nothing.
  private stopOnly = false;
  private cloudHandle: CloudDictationHandle | null = null;
  // The cloud dictation being stopped, which a cancel still ends.
  private stoppingHandle: CloudDictationHandle | null = null;
  liveActive = false;
  private voiceCommand = false;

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
  private generation = 0;
  // A native dictation of this controller runs, so its events count: opened
  // just before the capture is asked for (the native side announces the
  // recording before it answers), closed by a cancel, a failure or the
  // stop's answer. Events come on another path than answers, so an event of
  // an abandoned or finished dictation may arrive after them; it changes
  // nothing.
  private sessionOpen = false;

  private view: DictationView = { recording: false, busy: false, status: "state.dictation.idle", transcript: "", elapsed: 0 };
  private elapsedTimer: unknown = null;
  private translationTimer: unknown = null;
  private previewTimer: unknown = null;
  private noticeTimer: unknown = null;
  private recordingListeners = new Set<(recording: boolean) => void>();

  constructor(readonly ports: ControllerPorts) {
    this.mute = new OutputMuteQueue({ beginOutputMute: () => ports.native.beginOutputMute(), endOutputMute: () => ports.native.endOutputMute() }, (error) =>
      ports.journal("output mute", error),
    );
  }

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
  private clearCommandPreview(): void {
    if (this.previewTimer !== null) this.ports.timers.clearTimeout(this.previewTimer);
    this.previewTimer = null;
    if (this.view.commandPreview) this.publish({ commandPreview: null });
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

  // The native side keeps the audio from the trigger's press on; a start
  // that ends without a capture of its own (refused, failed) has the
  // native cancel drop it, so that it never reaches an engine.
  private dropPressAudio(): void {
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
      if (half === "stop") await this.stop();
      else await this.start();
    } catch (failure) {
      this.fail(failure instanceof StageFailure ? failure : new StageFailure(half, failure));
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

  // --- start -----------------------------------------------------------------

  private async start(): Promise<void> {
    const { ports } = this;
    const readiness = ports.readiness();
    if (!readiness.canStart) {
      const reason = ports.t(readiness.reasonKey);
      this.publish({ status: readiness.reasonKey });
      this.notice(reason);
      this.pendingDestination = null;
      this.dropPressAudio();
      return;
    }
    const generation = ++this.generation;
    const settings = ports.library().settings;
    this.stabilizer.reset();
    this.partialText = "";
    this.publish({ transcript: "", elapsed: 0 });
    ports.tone("started", settings.dictationSoundsEnabled);
    this.quietly("show_dictation_overlay", ports.native.showDictationOverlay({ style: settings.overlayStyle, shortcut: ports.shortcutText() }));
    this.fieldContext = null;
    this.field = { fieldKind: null, urlHost: null };

    // The workspace's rules are checked before anything is read or recorded:
    // the application first, so that a blocked one's field is never read.
    const policy = ports.policy();
    const application = (await this.quietly("focused_application", ports.native.focusedApplication())) as FocusedApplication | null | undefined;
    const applicationTarget = { name: application?.name ?? "", executable: application?.executable ?? null };
    if (application && this.refuse(policy.blocks({ ...applicationTarget, urlHost: null }))) return;

    const context = await this.quietly("capture_field_context", ports.native.captureFieldContext());
    if (generation !== this.generation) return;
    if (context) {
      this.field = { fieldKind: context.fieldKind ?? null, urlHost: context.urlHost ?? null };
      if (!context.isSecure && context.fieldKind !== "secure") {
        this.fieldContext =
          settings.contextAwarenessEnabled && policy.allowsContextAwareness
            ? context
            : {
                prefix: [...context.prefix].slice(-1).join(""),
                suffix: [...context.suffix][0] ?? "",
                selection: null,
                isSecure: false,
                fieldKind: context.fieldKind,
                urlHost: context.urlHost,
              };
      }
    }
    if (this.field.urlHost && this.refuse(policy.blocks({ ...applicationTarget, urlHost: this.field.urlHost }))) return;

    if (settings.liveInsertionEnabled && !settings.liveTranslation && this.pendingDestination === null && !this.secureField()) {
      try {
        await ports.native.beginLiveInsertion();
        this.liveActive = true;
      } catch (error) {
        ports.journal("begin_live_insertion", error);
      }
      if (generation !== this.generation) {
        this.rollbackLive();
        return;
      }
    }

    const language = resolveSpokenLanguage(settings.language, ports.systemLanguages());
    const cloudWanted = settings.cloudTranscriptionConsent && settings.asrEngine !== "local" && policy.allowsCloud;
    if (cloudWanted && ports.cloud) {
      try {
        this.sessionOpen = true;
        const handle = await this.openCloud(language, generation);
        if (generation !== this.generation) {
          // Cancelled while the cloud dictation was opening.
          void handle.cancel().catch(() => undefined);
          return;
        }
        this.cloudHandle = handle;
        this.target = this.targetFrom(handle.context ?? application);
        if (this.refuseTarget(policy)) return;
        this.beginRecording("dictation.status.recordingCloud", language, "cloudStreaming");
        return;
      } catch (error) {
        if (generation !== this.generation) return;
        this.sessionOpen = false;
        if (settings.asrEngine === "cloud") throw new StageFailure("start", error);
        ports.journal("Transcription cloud indisponible", error);
        ports.recordMetric?.("error", { outcome: "network" });
        this.notice(ports.t("dictation.toast.cloudFallback", { detail: ports.errorText(error) }));
      }
    } else if (settings.asrEngine === "cloud") {
      throw new StageFailure("start", {
        code: "cloud",
        message: ports.t(policy.allowsCloud ? "settings.cloudConsent.detail" : "settings.asr.cloudBlocked"),
      });
    } else if (!policy.allowsCloud && settings.cloudTranscriptionConsent) {
      this.notice(ports.t("dictation.notice.teamBlocksCloud"));
    }

    if (generation !== this.generation) return;
    this.sessionOpen = true;
    let answer: FocusedApplication | null;
    try {
      answer = await ports.native.startDictation({ language });
    } catch (error) {
      // A cancel during the start is no failure of it.
      if (generation !== this.generation) return;
      throw new StageFailure("start", error);
    }
    if (generation !== this.generation) {
      // Cancelled while the capture was starting.
      await ports.native.cancelDictation().catch(() => undefined);
      return;
    }
    this.target = this.targetFrom(answer ?? application);
    // The capture reports the application it actually listens to: the policy
    // is checked again on it, as on the cloud's answer.
    if (this.refuseTarget(policy)) return;
    this.beginRecording("dictation.status.recording", language, "localWhisper");
  }

  private async openCloud(language: string, generation: number): Promise<CloudDictationHandle> {
    const { ports } = this;
    const library = ports.library();
    if (!ports.signedIn()) throw { code: "cloud", message: ports.t("account.error.cloudSignInRequired") };
    const resources = mergeTextResources(
      library,
      ports.sharedResources?.() ?? null,
      language === "auto" ? resolveSpokenLanguage("system", ports.systemLanguages()) : language,
    );
    return ports.cloud!.open({
      language,
      vocabulary: resources.vocabulary,
      starredWords: library.starredDictionaryWords,
      transcribeLocally: library.settings.asrEngine === "cloud-then-local",
      onPartial: (text) => {
        if (generation !== this.generation) return;
        this.markFirstResult();
        this.partialText = text;
        this.publish({ transcript: text, status: "dictation.status.cloudTranscribing" });
        this.partialChanged();
        if (this.liveActive) this.quietly("update_live_text", ports.native.updateLiveText({ text }));
        this.quietly("update_dictation_overlay", ports.native.updateDictationOverlay({ elapsed: this.view.elapsed, level: 0.7, listening: true }));
      },
      onSessionLimit: () => {
        this.notice(ports.t("dictation.toast.cloudSessionLimit"));
        this.requestStop();
      },
      onConnectionLost: () => {
        this.notice(ports.t("error.cloud.connectionClosed"));
        this.requestStop();
      },
      onAudioDropped: () => {
        if (generation === this.generation) this.notice(ports.t("dictation.toast.cloudAudioDropped"));
      },
    });
  }

  private targetFrom(application: FocusedApplication | null | undefined): DictationTarget {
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

  // A target the capture's own answer names may still be blocked: the
  // capture is then cancelled before anything is kept.
  private refuseTarget(policy: ReturnType<ControllerPorts["policy"]>): boolean {
    if (!this.target) return false;
    const reason = policy.blocks(this.target);
    if (!reason) return false;
    const handle = this.cloudHandle;
    this.cloudHandle = null;
    this.sessionOpen = false;
    void handle?.cancel().catch(() => undefined);
    // The refusal cancels the native capture.
    this.refuse(reason);
    return true;
  }

  private refuse(reasonKey: string | null): boolean {
    if (!reasonKey) return false;
    const { ports } = this;
    this.rollbackLive();
    this.pendingDestination = null;
    void this.mute.end();
    this.dropPressAudio();
    const reason = ports.t(reasonKey);
    this.quietly("set_overlay_phase", ports.native.setOverlayPhase({ phase: "failed", message: reason }));
    this.publish({ status: reasonKey });
    this.notice(reason);
    return true;
  }

  private beginRecording(status: string, language: string, provider: "cloudStreaming" | "localWhisper"): void {
    const { ports } = this;
    this.timing = { startedAt: ports.now(), firstResultAt: null, stopRequestedAt: null, finalResultAt: null };
    this.language = language;
    // A capture that actually started is what proves the microphone allowed.
    ports.recordMetric?.("permissionsGranted", { outcome: "microphone" }, true);
    ports.recordMetric?.("dictationStarted", { language, provider });
    this.setRecording(true);
    if (ports.library().settings.muteOutputDuringDictation) void this.mute.begin();
    this.publish({ status });
  }

  // --- stop ------------------------------------------------------------------

  private async stop(): Promise<void> {
    const { ports } = this;
    const settings = ports.library().settings;
    const generation = this.generation;
    const handle = this.cloudHandle;
    this.cloudHandle = null;
    this.recordingFlag = false;
    if (this.timing) this.timing.stopRequestedAt = ports.now();
    ports.tone("stopped", settings.dictationSoundsEnabled);
    void this.mute.end();
    this.publish({ busy: true });
    this.quietly("set_overlay_phase", ports.native.setOverlayPhase({ phase: "finalizing", message: null }));
    let text: string;
    let provider: "cloudStreaming" | "localWhisper" = "localWhisper";
    let incomplete = false;
    this.stoppingHandle = handle;
    try {
      if (handle) {
        const answer = await handle.stop();
        text = answer.text;
        incomplete = answer.incomplete === true;
        if (!answer.local) provider = "cloudStreaming";
      } else {
        text = await ports.native.stopDictation();
      }
    } catch (error) {
      this.stoppingHandle = null;
      // A cancel during the stop kills the engine's run: that is no failure.
      if (generation !== this.generation) return;
      this.sessionOpen = false;
      throw new StageFailure("stop", error);
    }
    this.stoppingHandle = null;
    // Cancelled while the engine ran: its text is not delivered.
    if (generation !== this.generation) return;
    this.sessionOpen = false;
    if (this.timing) this.timing.finalResultAt = ports.now();
    this.setRecording(false);
    await completeDictation(this, typeof text === "string" ? text : "", provider);
    if (incomplete) this.notice(ports.t("dictation.toast.cloudIncomplete"));
  }

  // --- cancel ----------------------------------------------------------------

  cancelDictation(): void {
    const { ports } = this;
    this.generation++;
    this.sessionOpen = false;
    ports.tone("cancelled", ports.library().settings.dictationSoundsEnabled);
    const handle = this.cloudHandle ?? this.stoppingHandle;
    this.cloudHandle = this.stoppingHandle = null;
    this.recordingFlag = false;
    this.timing = null;
    this.stabilizer.reset();
    this.rollbackLive();
    this.quietly("hide_dictation_overlay", ports.native.hideDictationOverlay());
    this.pendingDestination = null;
    void this.mute.end();
    this.voiceCommand = false;
    void (async () => {
      await handle?.cancel().catch(() => undefined);
      await ports.native.cancelDictation().catch(() => undefined);
    })();
    this.partialText = "";
    this.setRecording(false);
    this.publish({ transcript: "", status: "dictation.status.cancelled" });
  }

  // --- failure path ----------------------------------------------------------

  private fail(failure: StageFailure): void {
    const { ports } = this;
    const settings = ports.library().settings;
    const text = ports.errorText(failure.error);
    this.sessionOpen = false;
    this.setRecording(false);
    const handle = this.cloudHandle;
    this.cloudHandle = null;
    void handle?.cancel().catch(() => undefined);
    this.stabilizer.reset();
    void this.mute.end();
    this.pendingDestination = null;
    if (failure.stage === "start") this.dropPressAudio();
    // Both halves are journaled under the one outcome the failure metric knows.
    ports.journal("Dictée interrompue (dictation_start)", failure.error);
    ports.recordMetric?.("error", { outcome: "dictation_start" });
    this.publish({ status: "dictation.status.captureUnavailable" });
    ports.lastDictationCheck("error", text);
    this.rollbackLive();
    this.quietly("set_overlay_phase", ports.native.setOverlayPhase({ phase: "failed", message: text }));
    this.notify("dictationFailure", text);
    ports.tone("failed", settings.dictationSoundsEnabled);
    const hint = settings.asrEngine === "local" && !ports.engineReady() ? ` ${ports.t("dictation.toast.noLocalModelHint")}` : "";
    this.notice(text + hint);
  }

  // --- native events -----------------------------------------------------------

  // Whether an event of the local dictation's native side belongs to the
  // dictation in progress.
  private localEventCounts(): boolean {
    return this.sessionOpen && this.cloudHandle === null;
  }

  handlePartial(payload: unknown): void {
    if (!this.localEventCounts() || typeof payload !== "string") return;
    const stable = this.stabilizer.commit(payload);
    if (stable === "") return;
    this.markFirstResult();
    this.partialText = stable;
    this.publish({ transcript: stable, status: "state.dictation.transcribing" });
    this.partialChanged();
    if (this.liveActive) this.quietly("update_live_text", this.ports.native.updateLiveText({ text: stable }));
    this.quietly("update_dictation_overlay", this.ports.native.updateDictationOverlay({ elapsed: this.view.elapsed, level: 0.7, listening: true }));
  }

  handleFinal(payload: unknown): void {
    if (!this.localEventCounts() || typeof payload !== "string") return;
    const result = this.stabilizer.flush(payload);
    this.partialText = result;
    const library = this.ports.library();
    const locale = this.locale();
    const resources = mergeTextResources(library, this.ports.sharedResources?.() ?? null, locale);
    const shaped = shapeTranscript(result, { snippets: resources.snippets, aliases: resources.aliases, autoFormat: library.settings.autoFormat, locale });
    // The live text keeps the last partial: the completion replaces it with
    // the finished text, never with the engine's raw one.
    this.publish({ transcript: this.secureField() ? "" : shaped.text, status: "state.dictation.finalizing" });
  }

  handleState(payload: unknown): void {
    if (!this.localEventCounts() || typeof payload !== "object" || payload === null) return;
    const { state, message } = payload as { state?: unknown; message?: unknown };
    const text = typeof message === "string" ? message : "";
    this.publish({ status: text });
    if (state === "recording") {
      this.partialText = "";
      this.publish({ elapsed: 0, transcript: "" });
      this.setRecording(true, false);
    } else if (state === "processing" || state === "ready" || state === "error") {
      this.setRecording(false, false);
    }
    if (state !== "error") return;
    const { ports } = this;
    const wasShowing = this.partialText !== "";
    this.stabilizer.reset();
    ports.lastDictationCheck("error", text);
    this.notice(text);
    void this.mute.end();
    this.pendingDestination = null;
    this.notify(wasShowing ? "crashRecovery" : "dictationFailure", text);
    this.quietly("set_overlay_phase", ports.native.setOverlayPhase({ phase: "failed", message: text }));
    this.rollbackLive();
  }

  // The capture could not go on (device gone, stream ended): the dictation
  // fails as a start failure would, so that nothing waits on a dead input.
  handleCaptureFailed(payload: unknown): void {
    if (!this.sessionOpen) return;
    // The half in progress, if any, ends with this failure.
    this.generation++;
    const handle = this.cloudHandle;
    this.cloudHandle = null;
    this.recordingFlag = false;
    this.timing = null;
    void handle?.cancel().catch(() => undefined);
    void this.ports.native.cancelDictation().catch(() => undefined);
    this.fail(new StageFailure("start", payload));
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

  private markFirstResult(): void {
    if (this.timing && this.timing.firstResultAt === null) this.timing.firstResultAt = this.ports.now();
  }

  private partialChanged(): void {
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
  private setRecording(recording: boolean, setFlag = true): void {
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
