import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { openCloudSpeechClient } from "./cloud-speech-client";
import type { CloudSpeechOptions } from "./cloud-speech-contract";
import { BUFFER_CAP, CloudSpeechError, END_PADDING_BASE64, joinTranscriptPieces, sessionRequestBody } from "./cloud-speech-rules";
import type { CloudSocket } from "./cloud-speech-socket";
import { createCommands } from "../shell";

// A socket the test drives: it opens and says it is ready on its own unless
// told otherwise, records what the client sends, and drops on demand.
class FakeSocket implements CloudSocket {
  readyState = 0;
  bufferedAmount = 0;
  sent: Array<{ type: string; audio: string }> = [];
  onopen: ((event: unknown) => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: unknown) => void) | null = null;
  onclose: ((event: unknown) => void) | null = null;

  constructor(
    readonly url: string,
    readonly protocols: string[],
  ) {}
  send(data: string): void {
    this.sent.push(JSON.parse(data));
  }
  close(): void {
    this.readyState = 3;
  }
  open(ready = true): void {
    this.readyState = 1;
    this.onopen?.({});
    // The service's first frame comes after the open event has been handled.
    if (ready) setTimeout(() => this.frame({ type: "transcription_session.created" }), 1);
  }
  frame(frame: unknown): void {
    this.onmessage?.({ data: typeof frame === "string" ? frame : JSON.stringify(frame) });
  }
  drop(): void {
    this.readyState = 3;
    this.onclose?.({});
  }
  appended(): string[] {
    return this.sent
      .filter((m) => m.type === "input_audio_buffer.append")
      .map((m) => m.audio)
      .filter((a) => a !== END_PADDING_BASE64);
  }
  say(item: string, text: string): void {
    this.frame({ type: "conversation.item.input_audio_transcription.delta", item_id: item, delta: text });
    this.frame({ type: "conversation.item.input_audio_transcription.completed", item_id: item, transcript: text });
  }
}

const SESSION = { client_secret: "ek_test", websocket_url: "wss://speech.test/v1/realtime", max_session_seconds: 60 };

function harness(
  settings: {
    sessions?: unknown[];
    autoOpen?: boolean;
    ready?: boolean;
    invoke?: (command: string) => Promise<unknown>;
    options?: Partial<CloudSpeechOptions>;
  } = {},
) {
  const sockets: FakeSocket[] = [];
  const sessions = [...(settings.sessions ?? [])];
  let chunk: ((payload: unknown) => void) | null = null;
  const unlisten = vi.fn();
  // The native side behind the shell's typed commands, by command name.
  const invoke = vi.fn(settings.invoke ?? (async (command: string) => (command === "start_cloud_dictation" ? { name: "Éditeur", executable: "gedit" } : null)));
  const options: CloudSpeechOptions = {
    request: vi.fn(async () => {
      const next = sessions.length > 0 ? sessions.shift() : SESSION;
      if (next instanceof Error) throw next;
      return next;
    }),
    native: createCommands((command) => invoke(command)),
    listen: vi.fn(async (_event: string, handler: (payload: unknown) => void) => {
      chunk = handler;
      return unlisten;
    }),
    language: "fr-FR",
    vocabulary: [],
    starredVocabulary: [],
    onPartial: vi.fn(),
    onSessionLimit: vi.fn(),
    onConnectionLost: vi.fn(),
    onAudioDropped: vi.fn(),
    openSocket: (url, protocols) => {
      const socket = new FakeSocket(url, protocols);
      sockets.push(socket);
      if (settings.autoOpen !== false) queueMicrotask(() => socket.open(settings.ready !== false));
      return socket;
    },
    uuid: (() => {
      let n = 0;
      return () => `uuid-${++n}`;
    })(),
    ...settings.options,
  };
  return {
    options,
    sockets,
    unlisten,
    socket: () => sockets[sockets.length - 1]!,
    chunk: (audio: string) => chunk?.({ audio, samples: 3 }),
    // The native feed's end mark after its last audio.
    lastMark: () => chunk?.({ audio: "", samples: 0, last: true }),
    invoked: () => invoke.mock.calls.map((c) => c[0]),
    requests: () => (options.request as ReturnType<typeof vi.fn>).mock.calls,
  };
}

const tick = (ms = 0) => vi.advanceTimersByTimeAsync(ms);

async function opened(h: ReturnType<typeof harness>) {
  const handle = openCloudSpeechClient(h.options);
  await tick(10);
  return handle;
}

// Stops and lets the settle and drain waits run.
async function stopped(handle: Awaited<ReturnType<typeof openCloudSpeechClient>>, during?: () => void) {
  const result = handle.stop().then(
    (value) => ({ value, error: null }),
    (error: unknown) => ({ value: null, error }),
  );
  await tick(200);
  during?.();
  await tick(16_000);
  return result;
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("opening a cloud session", () => {
  it.each([
    ["a secret without the key prefix", { ...SESSION, client_secret: "secret" }],
    ["an upper-case prefix", { ...SESSION, client_secret: "EK_x" }],
    ["a secret outside the socket token grammar", { ...SESSION, client_secret: "ek_a b" }],
    ["a plain https address", { ...SESSION, websocket_url: "https://speech.test" }],
    ["an unencrypted socket", { ...SESSION, websocket_url: "ws://speech.test" }],
    ["no session length", { ...SESSION, max_session_seconds: 0 }],
    ["a session length as text", { ...SESSION, max_session_seconds: "60" }],
    ["an infinite session length", { ...SESSION, max_session_seconds: Infinity }],
    ["no answer at all", null],
  ])("refuses %s as an invalid session and stops the native capture", async (_name, answer) => {
    const h = harness({ sessions: [answer] });
    const failure = openCloudSpeechClient(h.options).catch((error: unknown) => error);
    await tick();
    const error = await failure;
    expect(error).toBeInstanceOf(CloudSpeechError);
    expect((error as CloudSpeechError).messageCode).toBe("error.cloud.invalidSession");
    expect(h.invoked()).toEqual(["start_cloud_dictation", "stop_cloud_dictation"]);
    expect(h.sockets).toHaveLength(0);
    expect(h.unlisten).toHaveBeenCalled();
  });

  it("fails with the native error when only the capture fails, and stops nothing", async () => {
    const h = harness({ invoke: async () => Promise.reject({ code: "microphoneUnavailable" }) });
    const failure = openCloudSpeechClient(h.options).catch((error: unknown) => error);
    await tick(10);
    expect(await failure).toEqual({ code: "microphoneUnavailable" });
    expect(h.socket().readyState).toBe(3);
  });

  it("asks for each session with a fresh idempotency key and the socket with the secret as subprotocol", async () => {
    const h = harness();
    const handle = await opened(h);
    const [path, init] = h.requests()[0]!;
    expect(path).toBe("/api/transcription-session");
    expect(init.method).toBe("POST");
    expect(init.headers).toEqual({ "Content-Type": "application/json", "Idempotency-Key": "uuid-1" });
    expect(Object.keys(JSON.parse(init.body))).toEqual(["processing_consent", "processing_mode", "language"]);
    expect(h.socket().protocols).toEqual(["realtime", "openai-insecure-api-key.ek_test"]);
    expect(handle.context).toEqual({ name: "Éditeur", executable: "gedit" });

    await handle.cancel();
  });

  it.each([
    ["fr-FR", "fr"],
    ["auto", undefined],
    ["fr_FR", undefined],
    ["gsw-CH", "gsw"],
    ["EN", "en"],
    ["", undefined],
  ])("sends the language %s as %s", (language, expected) => {
    expect(sessionRequestBody({ language, vocabulary: [], starredVocabulary: [] }).language).toBe(expected);
  });

  it("keeps 60 vocabulary terms of at most 80 characters, starred first, one per letter case", () => {
    const many = Array.from({ length: 70 }, (_, i) => `terme${i}`);
    expect((sessionRequestBody({ language: "fr", vocabulary: many, starredVocabulary: [] }).vocabulary as string[]).length).toBe(60);
    const body = sessionRequestBody({
      language: "auto",
      vocabulary: ["Kubernetes", "x".repeat(81), "tovrelin", "Tovrelin", "", "kubernetes", "  Helm  "],
      starredVocabulary: ["TOVRELIN"],
      workspaceId: "ws-1",
    });
    expect(body).toEqual({ processing_consent: true, processing_mode: "ephemeral", workspace_id: "ws-1", vocabulary: ["tovrelin", "Kubernetes", "Helm"] });
    expect(Object.keys(body)).toEqual(["processing_consent", "processing_mode", "workspace_id", "vocabulary"]);
  });
});

describe("streaming", () => {
  it("waits for the session-ready frame, then sends the queued chunks in order", async () => {
    const h = harness({ autoOpen: false });
    const handle = openCloudSpeechClient(h.options);
    await tick();
    h.chunk("AAAA");
    h.socket().open(false);
    await tick(100);
    h.chunk("BBBB");
    expect(h.socket().appended()).toEqual([]);
    h.socket().frame({ type: "session.updated" });
    await tick(10);
    expect(h.socket().appended()).toEqual(["AAAA", "BBBB"]);
    await (await handle).cancel();
  });

  it("starts streaming 3,000 ms after the socket opened when no ready frame comes", async () => {
    const h = harness({ ready: false });
    let settled = false;
    const handle = openCloudSpeechClient(h.options).then((value) => {
      settled = true;
      return value;
    });
    h.chunk("AAAA");
    await tick(2_900);
    expect(settled).toBe(false);
    await tick(100);
    expect(settled).toBe(true);
    expect(h.socket().appended()).toEqual(["AAAA"]);
    await (await handle).cancel();
  });

  it.each([
    [8, 5_000],
    [60, 55_000],
  ])("rotates a %s-second session after %s ms, carrying the text over", async (seconds, delay) => {
    const h = harness({
      sessions: [
        { ...SESSION, max_session_seconds: seconds },
        { ...SESSION, max_session_seconds: seconds },
      ],
    });
    const handle = await opened(h);
    h.socket().say("a", "Bonjour");
    await tick(delay - 10);
    expect(h.requests()).toHaveLength(1);
    await tick(10);
    // The old session finishes its items during the rotation drain.
    expect(h.sockets[0]!.sent.at(-1)!.audio).toBe(END_PADDING_BASE64);
    await tick(2_100);
    expect(h.requests()).toHaveLength(2);
    expect(h.sockets[0]!.readyState).toBe(3);
    h.socket().say("b", "tout le monde");
    expect(h.options.onPartial).toHaveBeenLastCalledWith("Bonjour tout le monde");
    h.chunk("CCCC");
    expect(h.socket().appended()).toEqual(["CCCC"]);
    const result = await stopped(handle);
    expect(result.value).toEqual({ text: "Bonjour tout le monde", usedLocalFallback: false, incomplete: false });
  });

  it("keeps listening to a rotated session whose last item is still being transcribed", async () => {
    const h = harness({ sessions: [{ ...SESSION, max_session_seconds: 8 }] });
    const handle = await opened(h);
    h.sockets[0]!.frame({ type: "input_audio_buffer.committed", item_id: "a" });
    await tick(7_100);
    expect(h.sockets).toHaveLength(2);
    expect(h.sockets[0]!.readyState).toBe(1);
    h.sockets[0]!.say("a", "première phrase");
    h.sockets[1]!.say("b", "seconde phrase");
    const result = await stopped(handle);
    expect(result.value?.text).toBe("première phrase seconde phrase");
    expect(h.sockets[0]!.readyState).toBe(3);
  });

  it("calls the session-limit callback when the next session cannot be opened", async () => {
    const h = harness({ sessions: [{ ...SESSION, max_session_seconds: 8 }, new Error("offline")] });
    const handle = await opened(h);
    h.socket().say("a", "Bonjour");
    await tick(7_100);
    expect(h.options.onSessionLimit).toHaveBeenCalledOnce();
    const result = await stopped(handle);
    expect(result.value?.text).toBe("Bonjour");
  });

  it("lets a completed item replace its deltas and ignores a delta after it", async () => {
    const h = harness();
    const handle = await opened(h);
    const s = h.socket();
    s.frame({ type: "conversation.item.input_audio_transcription.delta", item_id: "a", delta: "bon jour" });
    expect(h.options.onPartial).toHaveBeenLastCalledWith("bon jour");
    s.frame({ type: "conversation.item.input_audio_transcription.completed", item_id: "a", transcript: "Bonjour." });
    s.frame({ type: "conversation.item.input_audio_transcription.delta", item_id: "a", delta: " encore" });
    s.frame("not json");
    s.frame({ type: "conversation.item.input_audio_transcription.failed", item_id: "b" });
    expect(h.options.onPartial).toHaveBeenLastCalledWith("Bonjour.");
    const result = await stopped(handle);
    expect(result.value?.text).toBe("Bonjour.");
  });
});

describe("connection losses", () => {
  it("reconnects once after a drop, replays the session's audio and rebuilds its text; a second drop is lost", async () => {
    const h = harness();
    const handle = await opened(h);
    h.chunk("AAAA");
    h.chunk("BBBB");
    h.socket().frame({ type: "conversation.item.input_audio_transcription.delta", item_id: "a", delta: "Bon" });
    h.sockets[0]!.drop();
    h.chunk("CCCC");
    await tick(10);
    expect(h.sockets).toHaveLength(2);
    expect(h.sockets[1]!.appended()).toEqual(["AAAA", "BBBB", "CCCC"]);
    h.sockets[1]!.say("a", "Bonjour");
    expect(h.options.onPartial).toHaveBeenLastCalledWith("Bonjour");
    expect(h.options.onConnectionLost).not.toHaveBeenCalled();

    h.sockets[1]!.drop();
    await tick(10);
    expect(h.options.onConnectionLost).toHaveBeenCalledOnce();
    expect(h.sockets).toHaveLength(2);
    await handle.cancel();
  });

  it("counts a socket whose send buffer does not shrink for 3 s as lost", async () => {
    const h = harness({ sessions: [SESSION, new Error("offline")] });
    const handle = await opened(h);
    h.socket().bufferedAmount = 4_096;
    await tick(2_900);
    expect(h.requests()).toHaveLength(1);
    await tick(600);
    expect(h.requests()).toHaveLength(2);
    expect(h.options.onConnectionLost).toHaveBeenCalledOnce();
    await handle.cancel();
  });

  it("falls back to the local transcription of the kept audio when the connection is lost at the stop", async () => {
    const transcribeLocally = vi.fn(async () => "  texte local  ");
    const h = harness({ sessions: [{ ...SESSION, max_session_seconds: 8 }, SESSION, new Error("offline")], options: { transcribeLocally } });
    const handle = await opened(h);
    h.socket().say("a", "Bonjour");
    await tick(7_100);
    h.chunk("AAAA");
    h.socket().frame({ type: "conversation.item.input_audio_transcription.delta", item_id: "b", delta: "tex" });
    const result = await stopped(handle, () => h.socket().drop());
    expect(transcribeLocally).toHaveBeenCalledWith(["AAAA"]);
    expect(result.value).toEqual({ text: "Bonjour texte local", usedLocalFallback: true, incomplete: false });
    expect(handle.usedLocalFallback).toBe(true);
  });

  it("says the text is incomplete when the connection is lost at the stop without a fallback", async () => {
    const h = harness({ sessions: [SESSION, new Error("offline")] });
    const handle = await opened(h);
    h.socket().frame({ type: "conversation.item.input_audio_transcription.delta", item_id: "a", delta: "Bonjour" });
    const result = await stopped(handle, () => h.socket().drop());
    expect(result.value).toEqual({ text: "Bonjour", usedLocalFallback: false, incomplete: true });
  });
});

describe("stopping", () => {
  it("fails with noSpeechDetected after the whole drain when nothing was said", async () => {
    const h = harness();
    const handle = await opened(h);
    const result = await stopped(handle);
    expect((result.error as CloudSpeechError).messageCode).toBe("error.cloud.noSpeechDetected");
    expect(h.invoked()).toEqual(["start_cloud_dictation", "stop_cloud_dictation"]);
    expect(h.socket().sent.at(-1)!.audio).toBe(END_PADDING_BASE64);
    expect(h.unlisten).toHaveBeenCalled();
  });

  it("waits at the stop for an utterance the service has announced but not transcribed yet", async () => {
    const h = harness();
    const handle = await opened(h);
    h.socket().say("a", "Bonjour");
    h.socket().frame({ type: "input_audio_buffer.speech_started", item_id: "b" });
    const result = handle.stop();
    await tick(1_000);
    h.socket().say("b", "tout le monde");
    await tick(200);
    expect((await result).text).toBe("Bonjour tout le monde");
  });

  it("fails with serviceError when an error frame came and no text", async () => {
    const h = harness();
    const handle = await opened(h);
    h.socket().frame({ type: "error", error: { message: "bad" } });
    const result = await stopped(handle);
    expect((result.error as CloudSpeechError).messageCode).toBe("error.cloud.serviceError");
  });

  it("sends the chunks that arrive while the native side stops, before the end padding", async () => {
    const h = harness();
    const handle = await opened(h);
    const result = await stopped(handle, () => h.socket().say("a", "Fin"));
    expect(result.value?.text).toBe("Fin");
    const h2 = harness();
    const handle2 = await opened(h2);
    const pending = handle2.stop();
    h2.chunk("LAST");
    await tick(200);
    h2.socket().say("a", "Fin");
    await tick(200);
    await pending;
    expect(h2.socket().sent.map((m) => m.audio)).toEqual(["LAST", END_PADDING_BASE64]);
  });

  it("ends the stop as soon as the feed's last audio and the service's last item have come, without fixed waits", async () => {
    const h = harness();
    const handle = await opened(h);
    let done = false;
    const pending = handle.stop().then((value) => {
      done = true;
      return value;
    });
    await tick(0);
    h.chunk("LAST");
    h.lastMark();
    await tick(0);
    expect(h.socket().sent.map((m) => m.audio)).toEqual(["LAST", END_PADDING_BASE64]);
    h.socket().say("a", "Fin");
    await tick(0);
    expect(done).toBe(true);
    expect((await pending).text).toBe("Fin");
  });

  it("tells once when the full buffers drop audio and marks the text incomplete", async () => {
    const h = harness({ autoOpen: false });
    const handle = openCloudSpeechClient(h.options);
    await tick();
    const big = "A".repeat(BUFFER_CAP / 2);
    h.chunk(big);
    h.chunk(big);
    h.chunk("BBBB");
    h.chunk("CCCC");
    expect(h.options.onAudioDropped).toHaveBeenCalledOnce();
    h.socket().open();
    await tick(10);
    const client = await handle;
    const result = await stopped(client, () => h.socket().say("a", "Bonjour"));
    expect(result.value).toEqual({ text: "Bonjour", usedLocalFallback: false, incomplete: true });
  });

  it("sends nothing captured after a cancel", async () => {
    const h = harness();
    const handle = await opened(h);
    h.chunk("AAAA");
    const cancelled = handle.cancel();
    h.chunk("LAST");
    await cancelled;
    h.chunk("LATER");
    expect(h.socket().appended()).toEqual(["AAAA"]);
    expect(h.socket().readyState).toBe(3);
    expect(h.invoked()).toEqual(["start_cloud_dictation", "stop_cloud_dictation"]);
  });
});

describe("joining transcript pieces", () => {
  it.each([
    ["Bonjour", ", ça va", "Bonjour, ça va"],
    ["Bonjour", ") fin", "Bonjour) fin"],
    ["l'", "ami", "l'ami"],
    ["aujourd’", "hui", "aujourd’hui"],
    ["(", "note", "(note"],
    ["un", "deux", "un deux"],
    ["  un  ", "  deux ", "un deux"],
    ["", "  deux ", "deux"],
    [" un ", "", "un"],
  ])("joins %j and %j as %j", (first, second, joined) => {
    expect(joinTranscriptPieces(first, second)).toBe(joined);
  });
});
