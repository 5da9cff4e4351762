// The answer type of every route and how it goes out, faults included.
import type { IncomingMessage, ServerResponse } from "node:http";
import type { ForcedAnswer } from "./state.js";

export interface Answer {
  status: number;
  headers?: Record<string, string>;
  body?: unknown; // Buffer and string go out as they are, anything else as JSON
}

export interface Request {
  method: string;
  path: string;
  query: URLSearchParams;
  headers: IncomingMessage["headers"];
  body: Buffer;
}

export const MAX_BODY_BYTES = 16 * 1024 * 1024;

export function json(status: number, body: unknown, headers: Record<string, string> = {}): Answer {
  return { status, body, headers: { "content-type": "application/json", ...headers } };
}

export function text(status: number, body: string): Answer {
  return { status, body, headers: { "content-type": "text/plain; charset=utf-8" } };
}

export function readJson(request: Request): Record<string, unknown> | undefined {
  try {
    const value: unknown = JSON.parse(request.body.toString("utf8"));
    return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : undefined;
  } catch {
    return undefined;
  }
}

export function header(request: Request, name: string): string | undefined {
  const value = request.headers[name.toLowerCase()];
  return Array.isArray(value) ? value.join(", ") : value;
}

export function readBody(req: IncomingMessage): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let total = 0;
    req.on("data", (chunk: Buffer) => {
      total += chunk.length;
      if (total > MAX_BODY_BYTES) {
        reject(new Error("request body too large"));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

function bodyBytes(body: unknown): Buffer {
  if (body === undefined) return Buffer.alloc(0);
  if (Buffer.isBuffer(body)) return body;
  if (typeof body === "string") return Buffer.from(body, "utf8");
  return Buffer.from(JSON.stringify(body), "utf8");
}

// Every page origin may call; the program's page runs on its own scheme.
export function corsHeaders(origin: string | undefined): Record<string, string> {
  return {
    "access-control-allow-origin": origin ?? "*",
    "access-control-allow-methods": "GET, POST, PUT, PATCH, DELETE, OPTIONS",
    "access-control-allow-headers": "authorization, content-type, accept, apikey, idempotency-key, x-client-info, x-installation-id, range",
    "access-control-expose-headers": "content-length, content-range, accept-ranges",
    "access-control-max-age": "600",
    vary: "origin",
  };
}

export type Faults = Pick<ForcedAnswer, "cut_after_bytes" | "wrong_byte_at" | "chunked" | "bytes_per_second">;

const PACED_PIECE = 65536;

// Writes `body` a piece at a time at about `rate` bytes a second, then ends
// the answer, or cuts the connection when the body was cut short.
function sendPaced(res: ServerResponse, body: Buffer, rate: number, cut: boolean): void {
  let at = 0;
  const next = () => {
    if (res.destroyed) return;
    if (at >= body.length) {
      if (cut) res.socket?.destroy();
      else res.end();
      return;
    }
    const piece = body.subarray(at, at + PACED_PIECE);
    at += piece.length;
    res.write(piece, () => setTimeout(next, (piece.length / rate) * 1000));
  };
  next();
}

export function send(res: ServerResponse, origin: string | undefined, answer: Answer, faults: Faults = {}): void {
  let body = bodyBytes(answer.body);
  if (faults.wrong_byte_at !== undefined && faults.wrong_byte_at < body.length) {
    body = Buffer.from(body);
    body[faults.wrong_byte_at] ^= 0xff;
  }
  const headers: Record<string, string> = { ...corsHeaders(origin), ...(answer.headers ?? {}) };
  if (faults.chunked) delete headers["content-length"];
  else if (headers["content-length"] === undefined) headers["content-length"] = String(body.length);
  res.writeHead(answer.status, headers);
  if (faults.bytes_per_second !== undefined && faults.bytes_per_second > 0) {
    const cut = faults.cut_after_bytes !== undefined && faults.cut_after_bytes < body.length;
    sendPaced(res, cut ? body.subarray(0, faults.cut_after_bytes) : body, faults.bytes_per_second, cut);
    return;
  }
  if (faults.cut_after_bytes !== undefined) {
    const part = body.subarray(0, Math.min(faults.cut_after_bytes, body.length));
    res.write(part, () => res.socket?.destroy());
    return;
  }
  if (faults.chunked) {
    // Several chunks, so that a reader sees a body of unknown length arrive in pieces.
    const step = Math.max(1, Math.ceil(body.length / 4));
    for (let at = 0; at < body.length; at += step) res.write(body.subarray(at, at + step));
    res.end();
    return;
  }
  res.end(body);
}

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
