import type { Bridge } from "./bridge";

// The native side answers every call on the `ipc` scheme: status 200 resolves
// (JSON, or raw bytes as application/octet-stream), any other status rejects
// with a JSON value (an error record or a text).
export const IPC_ORIGIN = "ipc://localhost/";

type FetchLike = (input: string, init: RequestInit) => Promise<Response>;

function isBytes(payload: unknown): payload is Uint8Array | ArrayBuffer {
  return payload instanceof Uint8Array || payload instanceof ArrayBuffer;
}

async function readBody(response: Response): Promise<unknown> {
  const type = response.headers.get("Content-Type") ?? "";
  if (type.startsWith("application/json")) {
    const text = await response.text();
    return text.length === 0 ? null : JSON.parse(text);
  }
  if (type.startsWith("application/octet-stream")) return new Uint8Array(await response.arrayBuffer());
  return response.text();
}

export function ipcBridge(fetchImpl: FetchLike = (input, init) => fetch(input, init)): Bridge {
  return {
    async call(command, payload) {
      const bytes = isBytes(payload);
      const response = await fetchImpl(IPC_ORIGIN + encodeURIComponent(command), {
        method: "POST",
        body: bytes ? (payload as BodyInit) : JSON.stringify(payload ?? {}),
        headers: { "Content-Type": bytes ? "application/octet-stream" : "application/json" },
      });
      const body = await readBody(response);
      if (response.status === 200) return body;
      throw body;
    },
  };
}
