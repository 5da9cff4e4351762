import { afterEach, describe, expect, it } from "vitest";
import { NativeError, installBridge, invoke } from "./index";

function fakeBridge(answer: (command: string, payload: unknown) => Promise<unknown>) {
  const calls: Array<[string, unknown]> = [];
  installBridge({
    call(command, payload) {
      calls.push([command, payload]);
      return answer(command, payload);
    },
  });
  return calls;
}

afterEach(() => installBridge(null));

describe("invoke", () => {
  it("passes the name and arguments and resolves with the result", async () => {
    const calls = fakeBridge(async () => ({ name: "Terminal" }));
    await expect(invoke("focused_application")).resolves.toEqual({ name: "Terminal" });
    await invoke("insert_text", { text: "a", restoreClipboard: true });
    expect(calls).toEqual([
      ["focused_application", {}],
      ["insert_text", { text: "a", restoreClipboard: true }],
    ]);
  });

  it.each([
    [
      "an error record",
      { code: "dictationEngineUnavailable", message: "Le moteur de dictée est indisponible." },
      { code: "dictationEngineUnavailable", message: "Le moteur de dictée est indisponible.", detail: undefined },
    ],
    [
      "a record with detail",
      { code: "fileNotFound", message: "Fichier introuvable", detail: "/tmp/x" },
      { code: "fileNotFound", message: "Fichier introuvable", detail: "/tmp/x" },
    ],
    [
      "an argument rejection text",
      "invalid args `text` for command `copy_text`: command copy_text missing required key text",
      {
        code: "unknown",
        message: "invalid args `text` for command `copy_text`: command copy_text missing required key text",
        detail: undefined,
      },
    ],
    ["a record without code", { message: "x" }, { code: "unknown", message: "[object Object]", detail: undefined }],
  ])("rejects %s as a NativeError", async (_label, rejection, expected) => {
    fakeBridge(() => Promise.reject(rejection));
    const error = await invoke("copy_text", {}).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(NativeError);
    const native = error as NativeError;
    expect({ code: native.code, message: native.message, detail: native.detail }).toEqual(expected);
  });

  it("rejects when no bridge is installed", async () => {
    await expect(invoke("load_session")).rejects.toBeInstanceOf(NativeError);
  });
});
