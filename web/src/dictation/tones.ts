// The four short feedback tones of a dictation, synthesised in the page.

export type ToneEvent = "started" | "stopped" | "cancelled" | "failed";

export const dictationTones: Readonly<Record<ToneEvent, { frequencyHz: number; durationSeconds: number }>> = {
  started: { frequencyHz: 880, durationSeconds: 0.07 },
  stopped: { frequencyHz: 660, durationSeconds: 0.07 },
  cancelled: { frequencyHz: 220, durationSeconds: 0.14 },
  failed: { frequencyHz: 220, durationSeconds: 0.14 },
};

export const TONE_PEAK_GAIN = 0.12;
export const TONE_ATTACK_SECONDS = 0.008;

// The parts of the Web Audio interface the tones use.
export interface ToneParam {
  setValueAtTime(value: number, time: number): unknown;
  linearRampToValueAtTime(value: number, time: number): unknown;
}
export interface ToneNode {
  connect(destination: unknown): unknown;
}
export interface ToneOscillator extends ToneNode {
  type: string;
  frequency: ToneParam;
  start(time: number): void;
  stop(time: number): void;
  onended: (() => void) | null;
}
export interface ToneGain extends ToneNode {
  gain: ToneParam;
}
export interface ToneContext {
  readonly currentTime: number;
  readonly state: string;
  readonly destination: unknown;
  resume(): Promise<void>;
  suspend(): Promise<void>;
  createOscillator(): ToneOscillator;
  createGain(): ToneGain;
}

function pageAudioContext(): ToneContext | null {
  const Context = (globalThis as { AudioContext?: new () => ToneContext }).AudioContext;
  return Context ? new Context() : null;
}

export class TonePlayer {
  // undefined: not created yet; null: the page has no audio output.
  private context: ToneContext | null | undefined;
  // Tones started and not yet ended. A running context feeds the audio
  // output silence for as long as it lives, waking the web process over a
  // thousand times a second: it is suspended once the last tone has ended.
  private playing = 0;

  constructor(private readonly createContext: () => ToneContext | null = pageAudioContext) {}

  // Plays the event's tone when `enabled` (the dictation sounds setting). No
  // audio output: silent.
  play(event: ToneEvent, enabled: boolean): void {
    if (!enabled) return;
    try {
      if (this.context === undefined) this.context = this.createContext();
      const context = this.context;
      if (!context) return;
      if (context.state === "suspended") void context.resume().catch(() => undefined);
      const { frequencyHz, durationSeconds } = dictationTones[event];
      const t = context.currentTime;
      const oscillator = context.createOscillator();
      const gain = context.createGain();
      oscillator.type = "sine";
      oscillator.frequency.setValueAtTime(frequencyHz, t);
      gain.gain.setValueAtTime(0, t);
      gain.gain.linearRampToValueAtTime(TONE_PEAK_GAIN, t + TONE_ATTACK_SECONDS);
      gain.gain.linearRampToValueAtTime(0, t + durationSeconds);
      oscillator.connect(gain);
      gain.connect(context.destination);
      oscillator.onended = () => {
        this.playing -= 1;
        if (this.playing === 0) void context.suspend().catch(() => undefined);
      };
      oscillator.start(t);
      oscillator.stop(t + durationSeconds);
      this.playing += 1;
    } catch {
      // An audio output that cannot be opened only costs the tone.
      this.context ??= null;
    }
  }
}

const pageTones = new TonePlayer();

export function playDictationTone(event: ToneEvent, enabled: boolean): void {
  pageTones.play(event, enabled);
}
