import { translate } from "../i18n/translate";
import { initialViewState, phaseView } from "../overlay/view";
import { SignalWatchBinding, subscribeSignal } from "./signal-binding";
import type { SignalSnapshot } from "./signal-watch";

const snap = (over: Partial<SignalSnapshot>): SignalSnapshot => ({ peakNormalized: 0.5, speechSeconds: 1, secondsSinceSpeech: 0, zeroSeconds: 0, ...over });

function scene() {
  const log: string[] = [];
  let recording = true;
  const binding = new SignalWatchBinding({
    isRecording: () => recording,
    setOverlayPhase: (phase, message) => log.push(`set_overlay_phase:${phase}:${message}`),
    notice: (text) => log.push(`notice:${text}`),
    stopDictation: () => log.push("stopDictation"),
    t: (key, params) => translate(key, "fr", params),
  });
  return { binding, log, setRecording: (r: boolean) => (recording = r) };
}

describe("SignalWatchBinding", () => {
  it("sends the overlay phase on changes only, warns once, and stops a dead microphone once", () => {
    const s = scene();
    for (const zeroSeconds of [0, 5, 6, 15, 16]) s.binding.handleSnapshot(snap({ zeroSeconds }));
    s.binding.handleSnapshot(snap({}));
    expect(s.log).toEqual([
      "set_overlay_phase:weakSignal:null",
      "notice:Le microphone n’envoie aucun son. Vérifiez qu’il n’est pas coupé.",
      "notice:Dictée arrêtée : le microphone n’envoie aucun son.",
      "stopDictation",
      "set_overlay_phase:listening:null",
    ]);
  });

  it("shows the weak signal with its hint, the overlay naming it once", () => {
    const s = scene();
    s.binding.handleSnapshot(snap({ speechSeconds: 3, peakNormalized: 0.01 }));
    expect(s.log).toEqual([
      "set_overlay_phase:weakSignal:null",
      "notice:Micro trop faible Rapprochez le micro ou montez le niveau d’entrée dans Réglages Système.",
    ]);
    // What the overlay draws from that phase and message.
    const message = s.log[0]!.split(":")[2];
    const { markup } = phaseView(
      { ...initialViewState(), phase: "weakSignal", message: message === "null" ? "" : message! },
      (key) => translate(key, "fr"),
      360,
      64,
    );
    expect(markup.split("Micro trop faible")).toHaveLength(2);
    expect(markup).toContain("Rapprochez le micro");
  });

  it("ignores snapshots while not recording and starts afresh at each recording", () => {
    const s = scene();
    s.setRecording(false);
    s.binding.handleSnapshot(snap({ zeroSeconds: 15 }));
    expect(s.log).toEqual([]);
    s.setRecording(true);
    s.binding.recordingChanged(true);
    s.binding.handleSnapshot(snap({ zeroSeconds: 15 }));
    s.binding.recordingChanged(false);
    s.binding.recordingChanged(true);
    s.binding.handleSnapshot(snap({ zeroSeconds: 15 }));
    expect(s.log.filter((l) => l === "stopDictation")).toHaveLength(2);
    // The overlay phase was forgotten too: it is sent again.
    expect(s.log.filter((l) => l.startsWith("set_overlay_phase:weakSignal"))).toHaveLength(2);
  });
});

describe("subscribeSignal", () => {
  it("hands on valid snapshots only", async () => {
    let handler: (payload: unknown) => void = () => undefined;
    const seen: SignalSnapshot[] = [];
    const stop = await subscribeSignal({ listen: async (_event, h) => ((handler = h), () => undefined) }, (s) => seen.push(s));
    handler({ bogus: true });
    handler(snap({ zeroSeconds: 1 }));
    expect(seen).toEqual([snap({ zeroSeconds: 1 })]);
    expect(typeof stop).toBe("function");
  });
});
