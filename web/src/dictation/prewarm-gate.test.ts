import { PrewarmGate, mayPrewarm } from "./prewarm-gate";

describe("mayPrewarm", () => {
  it.each<[string, boolean, boolean, number | null, number, boolean]>([
    ["first time", true, false, null, 0, true],
    ["engine not ready", false, false, null, 0, false],
    ["while recording", true, true, null, 0, false],
    ["within five minutes", true, false, 1_000, 300_999, false],
    ["five minutes later", true, false, 1_000, 301_000, true],
  ])("%s", (_name, ready, recording, last, now, allowed) => {
    expect(mayPrewarm(ready, recording, last, now)).toBe(allowed);
  });
});

describe("PrewarmGate", () => {
  it("warms once per five minutes and shrugs off a failed warm-up", async () => {
    let now = 0;
    const prewarm = vi.fn(() => Promise.reject(new Error("engine busy")));
    const gate = new PrewarmGate({ now: () => now }, prewarm);
    expect(gate.afterInstallation("ready", false)).toBe(true);
    now = 60_000;
    expect(gate.afterInstallation("ready", false)).toBe(false);
    now = 300_000;
    expect(gate.afterInstallation("failed", false)).toBe(false);
    expect(gate.afterInstallation("ready", true)).toBe(false);
    expect(gate.afterInstallation("ready", false)).toBe(true);
    expect(prewarm).toHaveBeenCalledTimes(2);
  });
});
