import { type ToneContext, TonePlayer } from "./tones";

function fakeContext(state = "running") {
  const log: string[] = [];
  const oscillators: { onended: (() => void) | null }[] = [];
  const param = (name: string) => ({
    setValueAtTime: (v: number, t: number) => log.push(`${name}=${v}@${t}`),
    linearRampToValueAtTime: (v: number, t: number) => log.push(`${name}→${v}@${+t.toFixed(3)}`),
  });
  const context: ToneContext & { log: string[]; oscillators: typeof oscillators } = {
    log,
    oscillators,
    currentTime: 2,
    state,
    destination: "speakers",
    resume: async () => void log.push("resume"),
    suspend: async () => void log.push("suspend"),
    createOscillator: () => {
      const oscillator = {
        type: "",
        frequency: param("frequency"),
        connect: () => log.push("oscillator→gain"),
        start: (t: number) => log.push(`start@${t}`),
        stop: (t: number) => log.push(`stop@${+t.toFixed(3)}`),
        onended: null,
      };
      oscillators.push(oscillator);
      return oscillator;
    },
    createGain: () => ({ gain: param("gain"), connect: (d: unknown) => log.push(`gain→${String(d)}`) }),
  };
  return context;
}

describe("TonePlayer", () => {
  it.each([
    ["started", 880, 2.07],
    ["stopped", 660, 2.07],
    ["cancelled", 220, 2.14],
    ["failed", 220, 2.14],
  ] as const)("%s: a sine at %d Hz with a short ramp up to 0.12 and down to 0", (event, frequency, end) => {
    const context = fakeContext();
    new TonePlayer(() => context).play(event, true);
    expect(context.log).toEqual([
      `frequency=${frequency}@2`,
      "gain=0@2",
      "gain→0.12@2.008",
      `gain→0@${end}`,
      "oscillator→gain",
      "gain→speakers",
      "start@2",
      `stop@${end}`,
    ]);
  });

  it("creates one context, resumes it when suspended, and is silent when sounds are off or there is no output", () => {
    const context = fakeContext("suspended");
    const create = vi.fn(() => context);
    const player = new TonePlayer(create);
    player.play("started", false);
    expect(create).not.toHaveBeenCalled();
    player.play("started", true);
    player.play("stopped", true);
    expect(create).toHaveBeenCalledTimes(1);
    expect(context.log.filter((l) => l === "resume")).toHaveLength(2);

    const none = vi.fn(() => null);
    const silent = new TonePlayer(none);
    expect(() => silent.play("failed", true)).not.toThrow();
    silent.play("failed", true);
    expect(none).toHaveBeenCalledTimes(1);
  });

  it("suspends the context once the last tone playing has ended, and resumes it for the next", () => {
    const context = fakeContext();
    const player = new TonePlayer(() => context);
    player.play("started", true);
    player.play("stopped", true);
    context.oscillators[0].onended?.();
    expect(context.log).not.toContain("suspend");
    context.oscillators[1].onended?.();
    expect(context.log.filter((l) => l === "suspend")).toHaveLength(1);

    (context as { state: string }).state = "suspended";
    player.play("cancelled", true);
    expect(context.log.at(-9)).toBe("resume");
    context.oscillators[2].onended?.();
    expect(context.log.filter((l) => l === "suspend")).toHaveLength(2);
  });
});
