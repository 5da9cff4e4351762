import { OutputMuteQueue } from "./output-mute-queue";

// Commands that answer only when the test lets them, so overlap would show.
function deferredCommands(failing: Set<string> = new Set()) {
  const log: string[] = [];
  const pending: Array<() => void> = [];
  const call = (name: string) => () =>
    new Promise<void>((resolve, reject) => {
      log.push(`${name}:start`);
      pending.push(() => {
        log.push(`${name}:end`);
        if (failing.has(name)) reject({ code: "outputMuteFailed", message: "Impossible de couper le son" });
        else resolve();
      });
    });
  return {
    log,
    commands: { beginOutputMute: call("begin"), endOutputMute: call("end") },
    async settle() {
      await new Promise((r) => setTimeout(r, 0));
      while (pending.length > 0) {
        pending.shift()!();
        await new Promise((r) => setTimeout(r, 0));
      }
    },
  };
}

describe("OutputMuteQueue", () => {
  it("never starts an unmute before the mute it undoes has answered", async () => {
    const native = deferredCommands();
    const queue = new OutputMuteQueue(native.commands, () => undefined);
    const begun = queue.begin();
    const ended = queue.end();
    await new Promise((r) => setTimeout(r, 0));
    expect(native.log).toEqual(["begin:start"]);
    await native.settle();
    await Promise.all([begun, ended]);
    expect(native.log).toEqual(["begin:start", "begin:end", "end:start", "end:end"]);
    expect(queue.active).toBe(false);
  });

  it.each<[string, Array<"begin" | "end">, string[]]>([
    ["end without begin calls nothing", ["end"], []],
    ["begin twice mutes once", ["begin", "begin"], ["begin:start", "begin:end"]],
    ["end twice unmutes once", ["begin", "end", "end"], ["begin:start", "begin:end", "end:start", "end:end"]],
  ])("%s", async (_name, calls, log) => {
    const native = deferredCommands();
    const queue = new OutputMuteQueue(native.commands, () => undefined);
    const turns = calls.map((c) => (c === "begin" ? queue.begin() : queue.end()));
    for (let i = 0; i < 4; i++) await native.settle();
    await Promise.all(turns);
    expect(native.log).toEqual(log);
  });

  it("a failed mute goes to the error callback, clears the flag, and the queue goes on", async () => {
    const failing = new Set(["begin"]);
    const native = deferredCommands(failing);
    const errors: unknown[] = [];
    const queue = new OutputMuteQueue(native.commands, (e) => errors.push(e));
    const begun = queue.begin();
    const ended = queue.end();
    await native.settle();
    await Promise.all([begun, ended]);
    expect(errors).toEqual([{ code: "outputMuteFailed", message: "Impossible de couper le son" }]);
    expect(queue.active).toBe(false);
    // Not muted, so the end had nothing to undo.
    expect(native.log).toEqual(["begin:start", "begin:end"]);
    failing.clear();
    const again = queue.begin();
    await native.settle();
    await again;
    expect(queue.active).toBe(true);
  });

  it("a failed unmute is reported and the flag stays cleared", async () => {
    const native = deferredCommands(new Set(["end"]));
    const errors: unknown[] = [];
    const queue = new OutputMuteQueue(native.commands, (e) => errors.push(e));
    const turns = [queue.begin(), queue.end()];
    for (let i = 0; i < 3; i++) await native.settle();
    await Promise.all(turns);
    expect(errors).toHaveLength(1);
    expect(queue.active).toBe(false);
  });
});
