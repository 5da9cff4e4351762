// Turns the native signal snapshots of a running dictation into the overlay's
// phase, one warning of each kind and one automatic stop.

export interface SignalSnapshot {
  peakNormalized: number;
  speechSeconds: number;
  secondsSinceSpeech: number | null;
  zeroSeconds: number;
}

export const WEAK_SIGNAL_SPEECH_SECONDS = 2.5;
export const WEAK_SIGNAL_PEAK = 0.028;
export const DEAD_INPUT_WARNING_SECONDS = 5;
export const DEAD_INPUT_STOP_SECONDS = 15;

export type OverlayPhase = "listening" | "weakSignal";
export type SignalWarning = "dead" | "weak";

export interface SignalVerdict {
  overlayPhase: OverlayPhase;
  warning: SignalWarning | null;
  stop: boolean;
}

const measure = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v) && v >= 0;

// The payload of `dictation-signal`, or null when it is not a snapshot.
export function parseSignalSnapshot(payload: unknown): SignalSnapshot | null {
  if (typeof payload !== "object" || payload === null) return null;
  const p = payload as Record<string, unknown>;
  if (!measure(p.peakNormalized) || !measure(p.speechSeconds) || !measure(p.zeroSeconds)) return null;
  if (p.secondsSinceSpeech !== null && !measure(p.secondsSinceSpeech)) return null;
  return { peakNormalized: p.peakNormalized, speechSeconds: p.speechSeconds, secondsSinceSpeech: p.secondsSinceSpeech, zeroSeconds: p.zeroSeconds };
}

type DeadInput = "none" | "warning" | "stop";

function classify(s: SignalSnapshot): { weak: boolean; dead: DeadInput } {
  const weak = s.speechSeconds >= WEAK_SIGNAL_SPEECH_SECONDS && s.peakNormalized > 0 && s.peakNormalized < WEAK_SIGNAL_PEAK;
  const dead = s.zeroSeconds >= DEAD_INPUT_STOP_SECONDS ? "stop" : s.zeroSeconds >= DEAD_INPUT_WARNING_SECONDS ? "warning" : "none";
  return { weak, dead };
}

// One per main window, reset at every dictation start.
export class SignalWatch {
  private deadWarned = false;
  private weakWarned = false;
  private stopped = false;

  observe(snapshot: SignalSnapshot): SignalVerdict {
    const { weak, dead } = classify(snapshot);
    let warning: SignalWarning | null = null;
    if (dead !== "none" && !this.deadWarned) {
      this.deadWarned = true;
      warning = "dead";
    } else if (weak && !this.weakWarned) {
      this.weakWarned = true;
      warning = "weak";
    }
    const stop = dead === "stop" && !this.stopped;
    if (stop) this.stopped = true;
    return { overlayPhase: weak || dead !== "none" ? "weakSignal" : "listening", warning, stop };
  }

  reset(): void {
    this.deadWarned = this.weakWarned = this.stopped = false;
  }
}
