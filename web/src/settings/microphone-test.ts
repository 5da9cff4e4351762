// The microphone test's verdicts and its run: the native test opened, the
// signal followed, a verdict every 250 ms, the native test closed on every
// way out.
import { type SignalSnapshot, WEAK_SIGNAL_PEAK } from "../dictation/signal-watch";

export const MICROPHONE_TEST_POLL_MS = 250;
export const DEAD_INPUT_SECONDS = 3;
export const SPEECH_NEEDED_SECONDS = 1;
export const LOUD_ENOUGH_PEAK = WEAK_SIGNAL_PEAK;
export const SILENCE_LIMIT_SECONDS = 6;

export type MicrophoneVerdict = "dead" | "passed" | "tooQuiet" | "silent" | "listening";
export type MicrophoneTestOutcome = "passed" | "problem" | "failed";

export function microphoneTestVerdict(
  sample: Pick<SignalSnapshot, "peakNormalized" | "speechSeconds" | "zeroSeconds">,
  elapsedSeconds: number,
): MicrophoneVerdict {
  if (sample.zeroSeconds >= DEAD_INPUT_SECONDS) return "dead";
  if (sample.speechSeconds >= SPEECH_NEEDED_SECONDS) return sample.peakNormalized >= LOUD_ENOUGH_PEAK ? "passed" : "tooQuiet";
  if (elapsedSeconds >= SILENCE_LIMIT_SECONDS) return "silent";
  return "listening";
}

export interface MicrophoneTestBridge {
  start(): Promise<void>;
  stop(): Promise<void>;
  subscribe(listener: (snapshot: SignalSnapshot) => void): Promise<() => void>;
}

export type MicrophoneTestPhase =
  | { kind: "idle" }
  | { kind: "running"; peak: number }
  | { kind: "done"; verdict: Exclude<MicrophoneVerdict, "listening">; peak: number }
  | { kind: "failed"; message: string };

export interface MicrophoneTestClock {
  now(): number; // milliseconds
  every(ms: number, tick: () => void): () => void;
}

export const realClock: MicrophoneTestClock = {
  now: () => performance.now(),
  every: (ms, tick) => {
    const id = setInterval(tick, ms);
    return () => clearInterval(id);
  },
};

export interface MicrophoneTestEnvironment {
  bridge: MicrophoneTestBridge;
  clock: MicrophoneTestClock;
  onPhase(phase: MicrophoneTestPhase): void;
  onResult?(outcome: MicrophoneTestOutcome): void;
  errorText(error: unknown): string;
}

const QUIET: SignalSnapshot = { peakNormalized: 0, speechSeconds: 0, secondsSinceSpeech: null, zeroSeconds: 0 };

// One block's test runs. Each run ends its predecessor first; dispose() ends
// the current one and closes the native test.
export class MicrophoneTestRun {
  private generation = 0;
  private unsubscribe: (() => void) | null = null;
  private stopTimer: (() => void) | null = null;
  private running = false;

  constructor(private readonly env: MicrophoneTestEnvironment) {}

  async run(): Promise<void> {
    this.release();
    const generation = ++this.generation;
    const { env } = this;
    let last = QUIET;
    env.onPhase({ kind: "running", peak: 0 });
    const started = env.clock.now();
    this.running = true;
    try {
      const unsubscribe = await env.bridge.subscribe((snapshot) => {
        last = snapshot;
      });
      if (generation !== this.generation) {
        unsubscribe();
        return;
      }
      this.unsubscribe = unsubscribe;
      await env.bridge.start();
    } catch (error) {
      if (generation !== this.generation) return;
      this.finish();
      env.onPhase({ kind: "failed", message: env.errorText(error) });
      env.onResult?.("failed");
      return;
    }
    if (generation !== this.generation) return;
    this.stopTimer = env.clock.every(MICROPHONE_TEST_POLL_MS, () => {
      const verdict = microphoneTestVerdict(last, (env.clock.now() - started) / 1000);
      if (verdict === "listening") {
        env.onPhase({ kind: "running", peak: last.peakNormalized });
        return;
      }
      this.finish();
      env.onPhase({ kind: "done", verdict, peak: last.peakNormalized });
      env.onResult?.(verdict === "passed" ? "passed" : "problem");
    });
  }

  dispose(): void {
    this.generation++;
    this.release();
  }

  // Ends the subscription and the timer and closes the native test when one
  // runs; a failing stop changes nothing.
  private release(): void {
    if (this.running) this.finish();
  }

  private finish(): void {
    this.stopTimer?.();
    this.stopTimer = null;
    this.unsubscribe?.();
    this.unsubscribe = null;
    this.running = false;
    this.env.bridge.stop().catch(() => undefined);
  }
}
