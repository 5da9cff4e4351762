// The cloud speech socket: one connection per session secret, audio in as
// input_audio_buffer.append, utterances out as delta and completed items.
import { randomUUID } from "node:crypto";
import type { IncomingMessage } from "node:http";
import type { Duplex } from "node:stream";
import { WebSocketServer, type WebSocket } from "ws";
import type { CloudSession, ForcedAnswer, StandinState } from "./state.js";
import { transcribe, UtteranceCutter, type EngineCommand, type Utterance } from "./transcriber.js";
import type { RealtimeServerFrame } from "./wire.js";

export const REALTIME_PATH = "/v1/realtime";
const SECRET_PROTOCOL_PREFIX = "openai-insecure-api-key.";
const STANDARD_BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

type Frame = RealtimeServerFrame extends infer F ? (F extends { event_id: string } ? Omit<F, "event_id"> : never) : never;

function refuseUpgrade(socket: Duplex, status: number, reason: string): void {
  socket.end(
    `HTTP/1.1 ${status} ${reason}\r\nConnection: close\r\nContent-Type: application/json\r\n\r\n${JSON.stringify({ error: { code: "refused", message: reason } })}`,
  );
}

export class RealtimeService {
  private readonly server = new WebSocketServer({ noServer: true, handleProtocols: (protocols) => (protocols.has("realtime") ? "realtime" : false) });

  constructor(
    private readonly state: StandinState,
    private readonly engine: EngineCommand | undefined,
  ) {}

  // Ends every open socket, so that the listener can close.
  closeAll(): void {
    for (const client of this.server.clients) client.terminate();
  }

  upgrade(req: IncomingMessage, socket: Duplex, head: Buffer, forced: ForcedAnswer | undefined): void {
    if (forced?.status !== undefined) return refuseUpgrade(socket, forced.status, "Forced");
    const protocols = (req.headers["sec-websocket-protocol"] ?? "").split(",").map((p) => p.trim());
    const secret = protocols.find((p) => p.startsWith(SECRET_PROTOCOL_PREFIX))?.slice(SECRET_PROTOCOL_PREFIX.length);
    if (!protocols.includes("realtime") || !secret) return refuseUpgrade(socket, 400, "Bad Request");
    const session = this.state.claimSession(secret);
    if (!session) return refuseUpgrade(socket, 401, "Unauthorized");
    this.server.handleUpgrade(req, socket, head, (ws) => this.serve(ws, session, forced));
  }

  private serve(ws: WebSocket, session: CloudSession, forced: ForcedAnswer | undefined): void {
    let items = 0;
    let previousItem: string | null = null;
    let currentItem: string | null = null;
    let appends = 0;
    let queue = Promise.resolve();
    const send = (frame: Frame) => {
      if (ws.readyState === ws.OPEN) ws.send(JSON.stringify({ event_id: `event_${randomUUID()}`, ...frame }));
    };
    const nextItem = () => (currentItem ??= `item_${String(++items).padStart(4, "0")}`);
    const serviceError = (code: string, message: string) => send({ type: "error", error: { type: "invalid_request_error", code, message } });

    const finish = (utterance: Utterance) => {
      const itemId = nextItem();
      currentItem = null;
      send({ type: "input_audio_buffer.speech_stopped", item_id: itemId, audio_end_ms: utterance.endMs });
      send({ type: "input_audio_buffer.committed", item_id: itemId, previous_item_id: previousItem });
      previousItem = itemId;
      queue = queue.then(async () => {
        if (!this.engine) {
          send({
            type: "conversation.item.input_audio_transcription.failed",
            item_id: itemId,
            content_index: 0,
            error: { type: "server_error", code: "no_engine", message: "No speech engine configured." },
          });
          return;
        }
        try {
          const transcript = await transcribe(this.engine, utterance.samples);
          const words = transcript === "" ? [] : transcript.split(" ");
          words.forEach((word, i) =>
            send({ type: "conversation.item.input_audio_transcription.delta", item_id: itemId, content_index: 0, delta: i === 0 ? word : ` ${word}` }),
          );
          send({ type: "conversation.item.input_audio_transcription.completed", item_id: itemId, content_index: 0, transcript });
        } catch (error) {
          send({
            type: "conversation.item.input_audio_transcription.failed",
            item_id: itemId,
            content_index: 0,
            error: { type: "server_error", code: "transcription_failed", message: String(error) },
          });
        }
      });
    };
    const cutter = new UtteranceCutter(finish, (startMs) => send({ type: "input_audio_buffer.speech_started", item_id: nextItem(), audio_start_ms: startMs }));

    const describe = () => ({
      id: `sess_${session.secret.slice(3, 15)}`,
      object: "realtime.transcription_session",
      input_audio_format: "pcm16",
      input_audio_transcription: { model: "tovrelin-reference", language: session.language ?? null, prompt: session.vocabulary.join(", ") },
      turn_detection: { type: "server_vad", silence_duration_ms: 500 },
      expires_at: Math.floor(session.expiresAtMs / 1000),
    });
    if (!forced?.no_ready_frame) send({ type: "transcription_session.created", session: describe() });
    const expiry = setTimeout(() => ws.close(4000, "session expired"), session.maxSessionSeconds * 1000);
    ws.on("close", () => clearTimeout(expiry));

    ws.on("message", (data, isBinary) => {
      let message: Record<string, unknown>;
      try {
        if (isBinary) throw new Error("binary");
        // eslint-disable-next-line @typescript-eslint/no-base-to-string -- the socket's binary type is nodebuffer: a text frame is one Buffer
        message = JSON.parse(data.toString()) as Record<string, unknown>;
      } catch {
        return serviceError("invalid_json", "Frames must be JSON text.");
      }
      switch (message.type) {
        case "input_audio_buffer.append": {
          const audio = message.audio;
          const bytes = typeof audio === "string" && STANDARD_BASE64.test(audio) ? Buffer.from(audio, "base64") : undefined;
          if (!bytes || bytes.length % 2 !== 0) return serviceError("invalid_audio", "audio must be standard base64 of 16-bit PCM.");
          cutter.append(new Int16Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length)));
          appends += 1;
          if (forced?.drop_after_appends !== undefined && appends >= forced.drop_after_appends) ws.terminate();
          return;
        }
        case "input_audio_buffer.commit":
          return cutter.flush();
        case "transcription_session.update":
          return send({ type: "transcription_session.updated", session: describe() });
        default:
          return serviceError("unknown_event", `Unknown event type ${String(message.type)}.`);
      }
    });
  }
}
