// What a running dictation does with the signal watch's verdicts: the
// overlay's weak-signal phase, one notice per warning, and the automatic stop
// of a microphone that sends nothing.
import type { Translate } from "../i18n/translate";
import { type OverlayPhase, SignalWatch, parseSignalSnapshot, type SignalSnapshot } from "./signal-watch";

export interface SignalListen {
  listen(event: "dictation-signal", handler: (payload: unknown) => void): Promise<() => void>;
}

// Hands each valid `dictation-signal` snapshot to `callback`; resolves with
// the unsubscribe operation.
export function subscribeSignal(events: SignalListen, callback: (snapshot: SignalSnapshot) => void): Promise<() => void> {
  return events.listen("dictation-signal", (payload) => {
    const snapshot = parseSignalSnapshot(payload);
    if (snapshot) callback(snapshot);
  });
}

export interface SignalEnvironment {
  isRecording(): boolean;
  // Quiet: a failing overlay call changes nothing.
  setOverlayPhase(phase: OverlayPhase, message: string | null): void;
  notice(text: string): void;
  // Stops and delivers; never starts.
  stopDictation(): void;
  t: Translate;
}

export class SignalWatchBinding {
  readonly watch = new SignalWatch();
  private overlayPhase: OverlayPhase = "listening";
  private recording = false;

  constructor(private readonly env: SignalEnvironment) {}

  // Every start begins with fresh once-flags and the overlay listening.
  recordingChanged(recording: boolean): void {
    if (recording && !this.recording) this.dictationStarted();
    this.recording = recording;
  }

  dictationStarted(): void {
    this.watch.reset();
    this.overlayPhase = "listening";
  }

  handleSnapshot(snapshot: SignalSnapshot): void {
    const { env } = this;
    if (!env.isRecording()) return;
    const verdict = this.watch.observe(snapshot);
    if (verdict.overlayPhase !== this.overlayPhase) {
      this.overlayPhase = verdict.overlayPhase;
      // The overlay titles the phase itself and adds its own hint; sending
      // the title as the message would print it twice.
      env.setOverlayPhase(verdict.overlayPhase, null);
    }
    if (verdict.warning === "weak") env.notice(`${env.t("overlay.status.weakSignal")} ${env.t("overlay.hint.weakSignal")}`);
    else if (verdict.warning === "dead") env.notice(env.t("dictation.deadInput.warning"));
    if (verdict.stop) {
      env.notice(env.t("dictation.deadInput.stopped"));
      env.stopDictation();
    }
  }
}
