// The two HTTPS listeners on loopback, the speech socket on the web listener,
// and the test controls under /__test/.
import { randomBytes, timingSafeEqual } from "node:crypto";
import type { IncomingMessage, ServerResponse } from "node:http";
import { createServer, type Server } from "node:https";
import type { AddressInfo } from "node:net";
import { EngineService } from "./engine.js";
import { header, json, readBody, readJson, send, sleep, type Answer, type Request } from "./http.js";
import { REALTIME_PATH, RealtimeService } from "./realtime.js";
import { authRoute, webRoute, type Origins } from "./routes.js";
import type { ForcedAnswer, ListenerName, Seed, StandinState } from "./state.js";
import type { EngineCommand } from "./transcriber.js";
import type { UpdateService } from "./updates.js";

export const CONTROL_HEADER = "x-standin-control";

export interface ServerOptions {
  state: StandinState;
  engine: EngineService;
  speechEngine: EngineCommand | undefined;
  tls: { key: Buffer; cert: Buffer };
  webPort: number;
  authPort: number;
  info: () => Record<string, unknown>;
  updates: UpdateService;
}

function flatHeaders(headers: IncomingMessage["headers"]): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [name, value] of Object.entries(headers)) if (value !== undefined) out[name] = Array.isArray(value) ? value.join(", ") : value;
  return out;
}

function bodyForLog(body: Buffer): { body: string; bodyBase64?: string } {
  const asText = body.toString("utf8");
  return Buffer.from(asText, "utf8").equals(body) ? { body: asText } : { body: "", bodyBase64: body.toString("base64") };
}

export class StandinServer {
  readonly controlToken = randomBytes(16).toString("hex");
  private readonly web: Server;
  private readonly auth: Server;
  private readonly realtime: RealtimeService;

  constructor(private readonly options: ServerOptions) {
    this.realtime = new RealtimeService(options.state, options.speechEngine);
    this.web = createServer({ ...options.tls }, (req, res) => void this.handle("web", req, res));
    this.auth = createServer({ ...options.tls }, (req, res) => void this.handle("auth", req, res));
    this.web.on("upgrade", (req, socket, head) => void this.upgrade(req, socket, head));
    for (const server of [this.web, this.auth]) server.on("tlsClientError", () => {});
  }

  async listen(): Promise<void> {
    const listenOn = (server: Server, port: number) =>
      new Promise<void>((resolve, reject) => {
        server.once("error", reject);
        server.listen(port, "127.0.0.1", () => resolve());
      });
    await listenOn(this.web, this.options.webPort);
    await listenOn(this.auth, this.options.authPort);
  }

  origins(): Origins {
    const port = (server: Server) => (server.address() as AddressInfo).port;
    return {
      service: `https://127.0.0.1:${port(this.web)}`,
      auth: `https://127.0.0.1:${port(this.auth)}`,
      speech: `wss://127.0.0.1:${port(this.web)}`,
    };
  }

  close(): Promise<void> {
    const closing = (server: Server) => new Promise<void>((resolve) => server.close(() => resolve()));
    this.realtime.closeAll();
    this.web.closeAllConnections();
    this.auth.closeAllConnections();
    return Promise.all([closing(this.web), closing(this.auth)]).then(() => undefined);
  }

  private async handle(listener: ListenerName, req: IncomingMessage, res: ServerResponse): Promise<void> {
    const { state } = this.options;
    const url = new URL(req.url ?? "/", "https://127.0.0.1");
    let body: Buffer;
    try {
      body = await readBody(req);
    } catch {
      res.destroy();
      return;
    }
    const request: Request = { method: req.method ?? "GET", path: url.pathname, query: url.searchParams, headers: req.headers, body };
    const origin = header(request, "origin");
    if (listener === "web" && url.pathname.startsWith("/__test/")) {
      send(res, origin, this.control(request));
      return;
    }
    const entry = state.record({
      listener,
      method: request.method,
      path: request.path,
      query: Object.fromEntries(url.searchParams),
      headers: flatHeaders(req.headers),
      ...bodyForLog(body),
    });
    if (request.method === "OPTIONS") {
      entry.status = 204;
      send(res, origin, { status: 204 });
      return;
    }
    const forced = state.takeForced(listener, request.method, request.path);
    if (forced?.delay_ms) await sleep(forced.delay_ms);
    let answer: Answer;
    if (forced?.status !== undefined) {
      const isJson = forced.body !== undefined && typeof forced.body !== "string";
      answer = { status: forced.status, headers: { ...(isJson ? { "content-type": "application/json" } : {}), ...(forced.headers ?? {}) }, body: forced.body };
    } else {
      try {
        answer =
          listener === "web"
            ? (this.options.updates.answer(request, this.origins().service) ?? webRoute(state, this.options.engine, () => this.origins(), request))
            : authRoute(state, this.origins(), request);
      } catch (error) {
        process.stderr.write(`[standin] ${request.method} ${request.path} failed: ${String(error)}\n`);
        answer = json(500, { error: { code: "standin_fault", message: String(error) } });
      }
      if (forced?.headers) answer = { ...answer, headers: { ...(answer.headers ?? {}), ...forced.headers } };
    }
    entry.status = answer.status;
    send(res, origin, answer, forced ?? {});
  }

  private async upgrade(req: IncomingMessage, socket: import("node:stream").Duplex, head: Buffer): Promise<void> {
    const { state } = this.options;
    const url = new URL(req.url ?? "/", "https://127.0.0.1");
    socket.on("error", () => {});
    const entry = state.record({
      listener: "web",
      method: "GET",
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      headers: flatHeaders(req.headers),
      body: "",
    });
    if (url.pathname !== REALTIME_PATH) {
      entry.status = 404;
      socket.destroy();
      return;
    }
    const forced = state.takeForced("web", "GET", url.pathname);
    if (forced?.delay_ms) await sleep(forced.delay_ms);
    entry.status = forced?.status ?? 101;
    this.realtime.upgrade(req, socket, head, forced);
  }

  private control(request: Request): Answer {
    const { state } = this.options;
    const given = Buffer.from(header(request, CONTROL_HEADER) ?? "");
    const expected = Buffer.from(this.controlToken);
    if (given.length !== expected.length || !timingSafeEqual(given, expected)) return json(403, { error: "control token required" });
    const body = readJson(request) ?? {};
    const { method, path } = request;
    if (method === "GET" && path === "/__test/info") return json(200, this.options.info());
    if (method === "POST" && path === "/__test/reset") {
      state.reset();
      return json(200, { reset: true });
    }
    if (method === "POST" && path === "/__test/seed") {
      state.applySeed(body as Seed);
      return json(200, { seeded: true });
    }
    if (method === "GET" && path === "/__test/requests") {
      return json(200, { requests: state.requests(Number(request.query.get("since") ?? 0)) });
    }
    if (method === "POST" && path === "/__test/force") {
      const answers = (Array.isArray(body.answers) ? body.answers : [body]) as ForcedAnswer[];
      if (answers.some((a) => typeof a.path !== "string")) return json(400, { error: "each forced answer needs a path" });
      answers.forEach((a) => state.force(a));
      return json(200, { forced: answers.length });
    }
    if (method === "POST" && path === "/__test/unforce") {
      if (typeof body.path !== "string") return json(400, { error: "unforce needs a path" });
      return json(200, { dropped: state.unforce(body.path) });
    }
    if (method === "GET" && path === "/__test/mail") return json(200, { links: state.sentLinks });
    if (method === "POST" && path === "/__test/revoke") {
      if (typeof body.email !== "string") return json(400, { error: "revoke needs an email" });
      return json(200, { revoked: state.revokeSessions(body.email) });
    }
    if (method === "POST" && path === "/__test/clock") {
      state.clockOffsetMs += Number(body.advance_seconds ?? 0) * 1000;
      return json(200, { now: new Date(state.now()).toISOString() });
    }
    return json(404, { error: `no control at ${path}` });
  }
}
