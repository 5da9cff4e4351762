import { afterEach, describe, expect, it, vi } from "vitest";
import { type NativeEventName, emit, emitTo, installBridge, listen, once } from "./index";
import { receive, resetListeners } from "./events";

function recordingBridge() {
  const calls: Array<[string, unknown]> = [];
  installBridge({
    async call(command, payload) {
      calls.push([command, payload]);
      return null;
    },
  });
  return calls;
}

afterEach(() => {
  installBridge(null);
  resetListeners();
});

describe("events", () => {
  it("delivers a native event to every handler of its name only, until unlistened", async () => {
    const first = vi.fn();
    const second = vi.fn();
    const other = vi.fn();
    const stopFirst = await listen("dictation-state", first);
    await listen("dictation-state", second);
    await listen("tray-command", other);

    receive({ event: "dictation-state", id: 7, payload: { state: "recording", message: "" } });
    expect(first).toHaveBeenCalledWith({ event: "dictation-state", id: 7, payload: { state: "recording", message: "" } });
    expect(second).toHaveBeenCalledTimes(1);
    expect(other).not.toHaveBeenCalled();

    stopFirst();
    receive({ event: "dictation-state", id: 8, payload: null });
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).toHaveBeenCalledTimes(2);
  });

  it("keeps delivering after a handler throws", async () => {
    const after = vi.fn();
    const spy = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await listen("command-escape", () => {
      throw new Error("boom");
    });
    await listen("command-escape", after);
    receive({ event: "command-escape", id: 1, payload: null });
    expect(after).toHaveBeenCalledWith({ event: "command-escape", id: 1, payload: null });
    spy.mockRestore();
  });

  it("runs a once handler a single time", async () => {
    const handler = vi.fn();
    await once("overlay-state", handler);
    receive({ event: "overlay-state", id: 1, payload: 1 });
    receive({ event: "overlay-state", id: 2, payload: 2 });
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it("emits through the event plug-in, to all windows or to one", async () => {
    const calls = recordingBridge();
    await emit("overlay-action", { action: "stop" });
    await emit("command-escape");
    await emitTo("main", "overlay-action", { action: "cancel" });
    expect(calls).toEqual([
      ["plugin:event|emit", { event: "overlay-action", payload: { action: "stop" } }],
      ["plugin:event|emit", { event: "command-escape", payload: null }],
      ["plugin:event|emit_to", { target: "main", event: "overlay-action", payload: { action: "cancel" } }],
    ]);
  });

  it.each(["has space", "é", ""])("refuses the event name %j", async (name) => {
    const calls = recordingBridge();
    // The names are typed; a name from outside the bundle is still checked.
    await expect(listen(name as NativeEventName, () => undefined)).rejects.toThrow();
    await expect(emit(name as NativeEventName)).rejects.toThrow();
    expect(calls).toEqual([]);
  });
});
