// The speech service's socket: opened with the session's secret, ready once
// the service says its session exists.
import { CloudSpeechError, type CloudFailureKind, type CloudSpeechSession, READY_WAIT_MS, parseFrame, READY_TYPES } from "./cloud-speech-rules";

// The socket as the client uses it; a browser WebSocket is one.
export interface CloudSocket {
  readonly readyState: number;
  readonly bufferedAmount?: number;
  send(data: string): void;
  close(code?: number, reason?: string): void;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onclose: ((event: unknown) => void) | null;
}
export const CONNECTING = 0;
export const OPEN = 1;

export type SocketOpener = (url: string, protocols: string[]) => CloudSocket;

const browserSocket: SocketOpener = (url, protocols) => new WebSocket(url, protocols) as unknown as CloudSocket;

// `created` is told of the socket as soon as it exists, before it is ready.
export async function openReadySocket(info: CloudSpeechSession, open: SocketOpener | undefined, created: (socket: CloudSocket) => void): Promise<CloudSocket> {
  let socket: CloudSocket;
  try {
    socket = (open ?? browserSocket)(info.websocket_url, ["realtime", `openai-insecure-api-key.${info.client_secret}`]);
  } catch {
    throw new CloudSpeechError("unavailable");
  }
  created(socket);
  await new Promise<void>((resolve, reject) => {
    socket.onopen = () => resolve();
    socket.onerror = () => reject(new CloudSpeechError("unavailable"));
    socket.onclose = () => reject(new CloudSpeechError("connectionClosed"));
  });
  const ended = await new Promise<CloudFailureKind | null>((resolve) => {
    const timer = setTimeout(() => resolve(null), READY_WAIT_MS);
    const done = (kind: CloudFailureKind | null) => {
      clearTimeout(timer);
      resolve(kind);
    };
    socket.onmessage = (event) => {
      if (READY_TYPES.has(parseFrame(event.data)?.type as string)) done(null);
    };
    socket.onerror = () => done("unavailable");
    socket.onclose = () => done("connectionClosed");
  });
  if (ended) throw new CloudSpeechError(ended);
  return socket;
}

export function sendAudio(socket: CloudSocket | null, chunk: string): void {
  if (socket && socket.readyState === OPEN) socket.send(JSON.stringify({ type: "input_audio_buffer.append", audio: chunk }));
}

export function closeSocket(socket: CloudSocket | null): void {
  if (socket && (socket.readyState === OPEN || socket.readyState === CONNECTING)) socket.close();
}
