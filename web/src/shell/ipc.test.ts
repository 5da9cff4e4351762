import { afterEach, describe, expect, it } from "vitest";
import { NativeError, installBridge, invoke, ipcBridge } from "./index";

interface Sent {
  url: string;
  init: RequestInit;
}

function fakeFetch(status: number, body: BodyInit | null, type: string) {
  const sent: Sent[] = [];
  const impl = async (url: string, init: RequestInit) => {
    sent.push({ url, init });
    return new Response(body, { status, headers: { "Content-Type": type } });
  };
  return { sent, impl };
}

afterEach(() => installBridge(null));

describe("ipc bridge", () => {
  it("posts the arguments as JSON to the command's address and resolves with the JSON answer", async () => {
    const fetch = fakeFetch(200, JSON.stringify({ name: "Terminal" }), "application/json");
    installBridge(ipcBridge(fetch.impl));
    await expect(invoke("focused_application", { a: 1 })).resolves.toEqual({ name: "Terminal" });
    expect(fetch.sent).toHaveLength(1);
    expect(fetch.sent[0].url).toBe("ipc://localhost/focused_application");
    expect(fetch.sent[0].init.method).toBe("POST");
    expect(fetch.sent[0].init.body).toBe('{"a":1}');
    expect((fetch.sent[0].init.headers as Record<string, string>)["Content-Type"]).toBe("application/json");
  });

  it("escapes a plug-in key in the address", async () => {
    const fetch = fakeFetch(200, "null", "application/json");
    installBridge(ipcBridge(fetch.impl));
    await expect(invoke("plugin:window|close")).resolves.toBeNull();
    expect(fetch.sent[0].url).toBe("ipc://localhost/plugin%3Awindow%7Cclose");
  });

  it("sends and receives raw bytes", async () => {
    const fetch = fakeFetch(200, new Uint8Array([1, 2, 3]), "application/octet-stream");
    installBridge(ipcBridge(fetch.impl));
    const body = new Uint8Array([9, 8]);
    const answer = await invoke<Uint8Array>("read_dictation_audio", body);
    expect(Array.from(answer)).toEqual([1, 2, 3]);
    expect(fetch.sent[0].init.body).toBe(body);
    expect((fetch.sent[0].init.headers as Record<string, string>)["Content-Type"]).toBe("application/octet-stream");
  });

  it.each([
    ["an error record", JSON.stringify({ code: "fileNotFound", message: "Fichier introuvable" }), "fileNotFound", "Fichier introuvable"],
    ["a rejection text", JSON.stringify("Command nope not found"), "unknown", "Command nope not found"],
  ])("rejects a non-200 answer carrying %s", async (_label, body, code, message) => {
    installBridge(ipcBridge(fakeFetch(400, body, "application/json").impl));
    const error = (await invoke("nope").catch((e: unknown) => e)) as NativeError;
    expect(error).toBeInstanceOf(NativeError);
    expect([error.code, error.message]).toEqual([code, message]);
  });

  it("rejects when the request itself fails", async () => {
    installBridge(
      ipcBridge(async () => {
        throw new TypeError("Load failed");
      }),
    );
    await expect(invoke("x")).rejects.toMatchObject({ code: "unknown", message: "Load failed" });
  });
});
