import { describe, expect, it } from "vitest";
import type { SignalSnapshot } from "../dictation/signal-watch";
import { type MicrophoneTestBridge, type MicrophoneTestClock, type MicrophoneTestPhase, MicrophoneTestRun, microphoneTestVerdict } from "./microphone-test";

describe("microphone test verdict", () => {
  it.each([
    ["zeros for three seconds", { peakNormalized: 0, speechSeconds: 0, zeroSeconds: 3 }, 3.2, "dead"],
    ["zeros outrank speech", { peakNormalized: 0.5, speechSeconds: 2, zeroSeconds: 3 }, 4, "dead"],
    ["a second of speech at 0.028", { peakNormalized: 0.028, speechSeconds: 1, zeroSeconds: 0 }, 2, "passed"],
    ["a second of speech at 0.027", { peakNormalized: 0.027, speechSeconds: 1, zeroSeconds: 0 }, 2, "tooQuiet"],
    ["0.9 s of speech at six seconds", { peakNormalized: 0.5, speechSeconds: 0.9, zeroSeconds: 0 }, 6, "silent"],
    ["still listening", { peakNormalized: 0.5, speechSeconds: 0.9, zeroSeconds: 2.9 }, 5.9, "listening"],
  ] as const)("%s", (_name, sample, t, verdict) => {
    expect(microphoneTestVerdict(sample, t)).toBe(verdict);
  });
});

// A clock the test moves by hand, with the interval it ticks.
function manualClock() {
  let now = 0;
  let tick: (() => void) | null = null;
  const clock: MicrophoneTestClock = {
    now: () => now,
    every: (_ms, fn) => {
      tick = fn;
      return () => {
        tick = null;
      };
    },
  };
  return {
    clock,
    advance(ms: number) {
      for (let done = 0; done < ms; done += 250) {
        now += 250;
        tick?.();
      }
    },
    get ticking() {
      return tick !== null;
    },
  };
}

function bridge(options: { failStart?: unknown } = {}) {
  const calls: string[] = [];
  let listener: ((s: SignalSnapshot) => void) | null = null;
  const b: MicrophoneTestBridge = {
    start: async () => {
      calls.push("start");
      if (options.failStart) throw options.failStart;
    },
    stop: async () => {
      calls.push("stop");
      throw new Error("stop failures are ignored");
    },
    subscribe: async (l) => {
      calls.push("subscribe");
      listener = l;
      return () => {
        calls.push("unsubscribe");
        listener = null;
      };
    },
  };
  return {
    b,
    calls,
    send: (s: Partial<SignalSnapshot>) => listener?.({ peakNormalized: 0, speechSeconds: 0, secondsSinceSpeech: null, zeroSeconds: 0, ...s }),
  };
}

function runner(b: MicrophoneTestBridge, clock: MicrophoneTestClock) {
  const phases: MicrophoneTestPhase[] = [];
  const results: string[] = [];
  const run = new MicrophoneTestRun({
    bridge: b,
    clock,
    onPhase: (p) => phases.push(p),
    onResult: (r) => results.push(r),
    errorText: (e) => String((e as { message?: string }).message ?? e),
  });
  return { run, phases, results };
}

describe("microphone test run", () => {
  it("passes once a second of loud speech arrived, and closes the native test", async () => {
    const time = manualClock();
    const { b, calls, send } = bridge();
    const { run, phases, results } = runner(b, time.clock);
    await run.run();
    expect(calls).toEqual(["subscribe", "start"]);
    send({ peakNormalized: 0.2, speechSeconds: 0.5 });
    time.advance(250);
    expect(phases.at(-1)).toEqual({ kind: "running", peak: 0.2 });
    send({ peakNormalized: 0.3, speechSeconds: 1.1 });
    time.advance(250);
    expect(phases.at(-1)).toEqual({ kind: "done", verdict: "passed", peak: 0.3 });
    expect(results).toEqual(["passed"]);
    expect(calls).toEqual(["subscribe", "start", "unsubscribe", "stop"]);
    expect(time.ticking).toBe(false);
  });

  it("ends silent after six seconds without any signal", async () => {
    const time = manualClock();
    const { b } = bridge();
    const { run, phases, results } = runner(b, time.clock);
    await run.run();
    time.advance(5750);
    expect(phases.at(-1)?.kind).toBe("running");
    time.advance(250);
    expect(phases.at(-1)).toEqual({ kind: "done", verdict: "silent", peak: 0 });
    expect(results).toEqual(["problem"]);
  });

  it("shows a refused start as failed and still asks the native side to stop", async () => {
    const time = manualClock();
    const { b, calls } = bridge({ failStart: { code: "meetingRecordingInProgress", message: "Une réunion est en cours." } });
    const { run, phases, results } = runner(b, time.clock);
    await run.run();
    expect(phases.at(-1)).toEqual({ kind: "failed", message: "Une réunion est en cours." });
    expect(results).toEqual(["failed"]);
    expect(calls).toEqual(["subscribe", "start", "unsubscribe", "stop"]);
  });

  it("stops the native test when its block goes away mid-test", async () => {
    const time = manualClock();
    const { b, calls } = bridge();
    const { run, phases } = runner(b, time.clock);
    await run.run();
    run.dispose();
    expect(calls).toEqual(["subscribe", "start", "unsubscribe", "stop"]);
    expect(time.ticking).toBe(false);
    const count = phases.length;
    time.advance(10_000);
    expect(phases).toHaveLength(count);
  });
});
