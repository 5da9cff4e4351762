import { type SignalSnapshot, SignalWatch, parseSignalSnapshot } from "./signal-watch";

const snap = (over: Partial<SignalSnapshot>): SignalSnapshot => ({ peakNormalized: 0.5, speechSeconds: 1, secondsSinceSpeech: 0, zeroSeconds: 0, ...over });

describe("SignalWatch.observe", () => {
  it.each<[string, Partial<SignalSnapshot>, ReturnType<SignalWatch["observe"]>]>([
    ["a healthy signal", {}, { overlayPhase: "listening", warning: null, stop: false }],
    ["a quiet peak after 2.5 s of speech", { speechSeconds: 2.5, peakNormalized: 0.027 }, { overlayPhase: "weakSignal", warning: "weak", stop: false }],
    ["a quiet peak after 2.4 s", { speechSeconds: 2.4, peakNormalized: 0.01 }, { overlayPhase: "listening", warning: null, stop: false }],
    ["a peak of exactly 0", { speechSeconds: 9, peakNormalized: 0 }, { overlayPhase: "listening", warning: null, stop: false }],
    ["a peak at the threshold", { speechSeconds: 9, peakNormalized: 0.028 }, { overlayPhase: "listening", warning: null, stop: false }],
    ["4.9 s of zeros", { zeroSeconds: 4.9 }, { overlayPhase: "listening", warning: null, stop: false }],
    ["5 s of zeros", { zeroSeconds: 5 }, { overlayPhase: "weakSignal", warning: "dead", stop: false }],
    ["15 s of zeros", { zeroSeconds: 15 }, { overlayPhase: "weakSignal", warning: "dead", stop: true }],
  ])("%s", (_name, over, verdict) => {
    expect(new SignalWatch().observe(snap(over))).toEqual(verdict);
  });

  it("warns and stops once each over a dictation, and again after a reset", () => {
    const watch = new SignalWatch();
    const seen = [5, 6, 15, 16, 20].map((zeroSeconds) => watch.observe(snap({ zeroSeconds })));
    expect(seen.map((v) => [v.warning, v.stop])).toEqual([
      ["dead", false],
      [null, false],
      [null, true],
      [null, false],
      [null, false],
    ]);
    watch.reset();
    expect(watch.observe(snap({ zeroSeconds: 15 }))).toEqual({ overlayPhase: "weakSignal", warning: "dead", stop: true });
  });

  it("warns only of the dead input when both show at once; the weak signal can come later", () => {
    const watch = new SignalWatch();
    expect(watch.observe(snap({ zeroSeconds: 6, speechSeconds: 3, peakNormalized: 0.01 })).warning).toBe("dead");
    expect(watch.observe(snap({ zeroSeconds: 0, speechSeconds: 3, peakNormalized: 0.01 })).warning).toBe("weak");
    expect(watch.observe(snap({ zeroSeconds: 0, speechSeconds: 4, peakNormalized: 0.01 })).warning).toBe(null);
  });
});

describe("parseSignalSnapshot", () => {
  it.each([
    [{ peakNormalized: 0.1, speechSeconds: 1, secondsSinceSpeech: null, zeroSeconds: 0 }, true],
    [{ peakNormalized: 0.1, speechSeconds: 1, secondsSinceSpeech: 0.5, zeroSeconds: 0 }, true],
    [{ peakNormalized: -0.1, speechSeconds: 1, secondsSinceSpeech: null, zeroSeconds: 0 }, false],
    [{ peakNormalized: 0.1, speechSeconds: Number.NaN, secondsSinceSpeech: null, zeroSeconds: 0 }, false],
    [{ peakNormalized: 0.1, speechSeconds: 1, zeroSeconds: 0 }, false],
    [{ peakNormalized: "0.1", speechSeconds: 1, secondsSinceSpeech: null, zeroSeconds: 0 }, false],
    [null, false],
    ["text", false],
  ])("%j accepted: %s", (payload, accepted) => {
    expect(parseSignalSnapshot(payload) !== null).toBe(accepted);
  });
});
