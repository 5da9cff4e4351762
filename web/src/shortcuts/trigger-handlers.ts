// Turns the native trigger events (global shortcuts, the mouse button, Escape
// and the overlay's buttons) into actions of the dictation controller and of
// the other shortcut slots. Every handler runs on the page's event loop and
// reads the controller's flags at that moment.
import type { DictationControls } from "../dictation/controls";
import type { Translate } from "../i18n/translate";
import type { ShortcutMode } from "../library/settings";
import { errorText } from "../ui/error-text";
import { type Clock, PressMachine, runPressAction } from "./press-machine";

export type ShortcutPhase = "activated" | "pressed" | "released";

export interface GlobalShortcutEvent {
  phase: ShortcutPhase;
  mode: "toggle" | "hold";
  slot: string;
}

export function parseGlobalShortcutEvent(payload: unknown): GlobalShortcutEvent | null {
  if (typeof payload !== "object" || payload === null) return null;
  const p = payload as Record<string, unknown>;
  if (p.phase !== "activated" && p.phase !== "pressed" && p.phase !== "released") return null;
  if (p.mode !== "toggle" && p.mode !== "hold") return null;
  const slot = typeof p.slot === "string" && p.slot !== "" ? p.slot : "dictation";
  return { phase: p.phase, mode: p.mode, slot };
}

function mousePhase(payload: unknown): "pressed" | "released" | null {
  if (typeof payload !== "object" || payload === null) return null;
  const phase = (payload as Record<string, unknown>).phase;
  return phase === "pressed" || phase === "released" ? phase : null;
}

// A device that reports one press twice (the mouse through two input paths,
// a keyboard that bounces) would otherwise stop a recording and start the
// next at once.
export const DUPLICATE_WINDOW_MS = 50;

export class DuplicateFilter {
  private last = new Map<string, { phase: string; atMs: number }>();

  constructor(private readonly clock: Clock) {}

  // True when the event repeats the trigger's previous phase too soon.
  isDuplicate(trigger: string, phase: string): boolean {
    const now = this.clock.now();
    const previous = this.last.get(trigger);
    this.last.set(trigger, { phase, atMs: now });
    return previous !== undefined && previous.phase === phase && now - previous.atMs < DUPLICATE_WINDOW_MS;
  }
}

export interface TransformRequest {
  text: string;
  instruction: string;
  style: string;
}

export interface TriggerEnvironment {
  controls: DictationControls;
  clock: Clock;
  t: Translate;
  // Current values, read when an event arrives.
  shortcutMode(): ShortcutMode;
  newestHistoryText(): string;
  customTransforms(): ReadonlyArray<{ id: string; instruction: string }>;
  signedIn(): boolean;
  preferredStyle(): string;
  commandPreviewLifetimeMinutes(): number;
  // Epoch milliseconds, for the command preview's expiry.
  epochNow(): number;
  // Native commands. copyText rejects on failure; the others are quiet.
  copyText(text: string): Promise<unknown>;
  setEscapeCancel(active: boolean): void;
  captureSelection(): Promise<string | null>;
  // The back-end client's polish of a text with a custom instruction.
  transform(request: TransformRequest): Promise<string>;
  notice(text: string): void;
  openScratchpad(): void;
  openAccountSettings(): void;
}

export class TriggerHandlers {
  readonly pressMachine: PressMachine;
  private readonly duplicates: DuplicateFilter;
  private recording = false;

  constructor(private readonly env: TriggerEnvironment) {
    this.pressMachine = new PressMachine(env.clock);
    this.duplicates = new DuplicateFilter(env.clock);
  }

  handleGlobalShortcut(payload: unknown): void {
    const event = parseGlobalShortcutEvent(payload);
    if (!event || this.duplicates.isDuplicate(`shortcut:${event.slot}`, event.phase)) return;
    const { controls } = this.env;
    switch (event.slot) {
      case "copy":
        this.copyNewest();
        return;
      case "paste":
        controls.reinsertLastDictation();
        return;
      case "handsFree":
        controls.toggleDictation();
        return;
      case "dictateToSlack":
        controls.startDestinationDictation("slack");
        return;
      case "dictateToEmail":
        controls.startDestinationDictation("email");
        return;
      case "dictateToCalendar":
        controls.startDestinationDictation("calendar");
        return;
      case "scratchpad":
        this.env.openScratchpad();
        return;
      case "voiceCommand":
        controls.setVoiceCommand(true);
        this.env.setEscapeCancel(true);
        break;
    }
    if (event.slot.startsWith("transform:")) {
      void this.runTransformShortcut(event.slot.slice("transform:".length));
      return;
    }
    if (this.env.shortcutMode() === "holdOrDoubleTap" && event.phase !== "activated") {
      this.feedPressMachine(event.phase);
      return;
    }
    if (event.mode === "hold" && event.phase === "released" && controls.toggleInProgress() !== null) controls.requestStop();
    else if (
      event.phase === "activated" ||
      (event.mode === "hold" && ((event.phase === "pressed" && !controls.isRecording()) || (event.phase === "released" && controls.isRecording())))
    )
      controls.toggleDictation();
  }

  handleMouseTrigger(payload: unknown): void {
    const phase = mousePhase(payload);
    if (!phase || this.duplicates.isDuplicate("mouse", phase)) return;
    const { controls } = this.env;
    switch (this.env.shortcutMode()) {
      case "holdOrDoubleTap":
        this.feedPressMachine(phase);
        return;
      case "hold":
        if (phase === "released" && controls.toggleInProgress() !== null) controls.requestStop();
        else if ((phase === "pressed" && !controls.isRecording()) || (phase === "released" && controls.isRecording())) controls.toggleDictation();
        return;
      case "toggle":
        if (phase === "pressed") controls.toggleDictation();
        return;
    }
  }

  handleCommandEscape(): void {
    const { controls } = this.env;
    if (!controls.voiceCommandArmed() && !controls.isRecording()) return;
    controls.setVoiceCommand(false);
    this.env.setEscapeCancel(false);
    if (controls.isRecording()) controls.cancelDictation();
    controls.setStatus("state.dictation.idle");
  }

  handleOverlayAction(payload: unknown): void {
    if (typeof payload !== "object" || payload === null) return;
    if ((payload as Record<string, unknown>).action === "cancel") this.env.controls.cancelDictation();
    else this.env.controls.toggleDictation();
  }

  // The Escape hook follows the recording state, and a dictation that ended
  // (however it ended) lets the next press start a new one.
  recordingChanged(recording: boolean): void {
    if (recording === this.recording) return;
    this.recording = recording;
    if (recording) {
      this.env.setEscapeCancel(true);
    } else {
      if (!this.env.controls.voiceCommandArmed()) this.env.setEscapeCancel(false);
      this.pressMachine.dictationEnded();
    }
  }

  // The controller calls this when a start fails or a dictation is
  // cancelled before it recorded.
  dictationEnded(): void {
    this.pressMachine.dictationEnded();
  }

  async runTransformShortcut(id: string): Promise<void> {
    const { env } = this;
    const transform = env.customTransforms().find((t) => t.id === id);
    if (!transform) return;
    const source = (await env.captureSelection())?.trim() ?? "";
    if (source === "") {
      env.notice(env.t("transforms.toast.needSelection"));
      return;
    }
    if (!env.signedIn()) {
      env.openAccountSettings();
      env.notice(env.t("transforms.toast.signInRequired"));
      return;
    }
    let transformed: string;
    try {
      transformed = await env.transform({ text: source, instruction: transform.instruction, style: env.preferredStyle() });
    } catch (error) {
      env.notice(errorText(error, env.t));
      return;
    }
    env.controls.offerCommandPreview({ original: source, transformed, expiresAt: env.epochNow() + env.commandPreviewLifetimeMinutes() * 60_000 });
    env.controls.showTranscript(transformed);
    env.controls.setStatus("state.dictation.idle");
    env.notice(env.t("home.commandPreview.title"));
  }

  private feedPressMachine(phase: ShortcutPhase): void {
    const action = phase === "pressed" ? this.pressMachine.press() : this.pressMachine.release();
    runPressAction(action, this.env.controls);
  }

  private copyNewest(): void {
    const text = this.env.newestHistoryText();
    if (text === "") return;
    // A failed copy shows nothing.
    this.env.copyText(text).then(
      () => this.env.notice(this.env.t("app.toast.textCopied")),
      () => undefined,
    );
  }
}
