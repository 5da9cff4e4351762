// What the stand-in does that no client test shows: byte ranges and forced
// faults, token expiry and rotation, and the speech socket's frames for a
// known recording.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash, createPublicKey, verify } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, beforeEach, describe, it } from "node:test";
import WebSocket from "ws";
import { Standin } from "../src/client.js";

const engine = process.env.TOVRELIN_REFERENCE_ENGINE;
const model = process.env.TOVRELIN_REFERENCE_MODEL;
assert.ok(engine && model, "TOVRELIN_REFERENCE_ENGINE and TOVRELIN_REFERENCE_MODEL name the reference engine");

const USER = { email: "ada@tovrelin.test", password: "correct horse" };
let standin: Standin;
let scratch: string;

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), "standin-test-"));
  standin = await Standin.start({ args: ["--engine", engine, "--engine-model", model, "--user", `${USER.email}:${USER.password}`, "--publish", "fast"] });
});
after(async () => {
  await standin?.stop();
  rmSync(scratch, { recursive: true, force: true });
});
beforeEach(() => standin.reset());

function jsonOf(answer: { body: Buffer }): any {
  return JSON.parse(answer.body.toString("utf8"));
}

function post(url: string, body: unknown, headers: Record<string, string> = {}) {
  return standin.fetch(url, { method: "POST", headers: { "content-type": "application/json", ...headers }, body: JSON.stringify(body) });
}

async function signIn(): Promise<{ access_token: string; refresh_token: string }> {
  const answer = await post(`${standin.info.auth_origin}/auth/v1/token?grant_type=password`, USER, { apikey: standin.info.anon_key });
  assert.equal(answer.status, 200, answer.body.toString());
  return jsonOf(answer);
}

async function manifest(variant = "fast") {
  const answer = await standin.fetch(`/api/asr-model-manifest?platform=linux&variant=${variant}`);
  return { answer, envelope: answer.status === 200 ? jsonOf(answer) : undefined };
}

describe("engine manifest and artifacts", () => {
  it("signs the manifest with the key it reports and names the real files", async () => {
    const { envelope } = await manifest();
    const payload = Buffer.from(envelope.payload, "base64");
    const key = createPublicKey({
      key: Buffer.concat([Buffer.from("302a300506032b6570032100", "hex"), Buffer.from(standin.info.manifest_public_key, "base64")]),
      format: "der",
      type: "spki",
    });
    assert.ok(verify(null, payload, key, Buffer.from(envelope.signature, "base64")));
    const described = JSON.parse(payload.toString("utf8"));
    assert.equal(described.platform, "linux-x86_64");
    assert.equal(described.variant, "fast");
    const runtime = await standin.fetch(new URL(described.runtime.url).pathname);
    assert.equal(runtime.status, 200);
    assert.equal(runtime.body.length, described.runtime.size);
    assert.equal(createHash("sha256").update(runtime.body).digest("hex"), described.runtime.sha256);
    assert.deepEqual(runtime.body, readFileSync(engine));
  });

  it("answers 503 for a variant that is not published, until one is seeded", async () => {
    assert.equal((await manifest("accurate")).answer.status, 503);
    await standin.seed({ published_variants: ["fast", "accurate"] });
    assert.equal(JSON.parse(Buffer.from((await manifest("accurate")).envelope.payload, "base64").toString()).variant, "accurate");
  });

  it("serves the announcements it was seeded with, an empty feed before", async () => {
    assert.equal((await standin.fetch("/announcements.json")).body.toString(), "[]");
    const feed = [{ id: "n1", title: "Nouveau", body: "Texte", date: 1_700_000_000, url: null }];
    await standin.seed({ announcements: feed });
    assert.deepEqual(JSON.parse((await standin.fetch("/announcements.json")).body.toString()), feed);
  });

  const whole = () => readFileSync(model);
  for (const [name, range, status, expected] of [
    ["a resume from byte 10", "bytes=10-", 206, (b: Buffer) => b.subarray(10)],
    ["a closed range", "bytes=5-9", 206, (b: Buffer) => b.subarray(5, 10)],
    ["a resume at the end", "bytes=SIZE-", 416, () => Buffer.alloc(0)],
    ["a range form it does not serve", "bytes=-5", 200, (b: Buffer) => b],
  ] as const) {
    it(`serves ${name}`, async () => {
      const size = whole().length;
      const answer = await standin.fetch("/engine/model", { headers: { range: range.replace("SIZE", String(size)) } });
      assert.equal(answer.status, status);
      assert.deepEqual(answer.body, expected(whole()));
      if (status === 206) assert.match(String(answer.headers["content-range"]), new RegExp(`^bytes \\d+-\\d+/${size}$`));
      if (status === 416) assert.equal(answer.headers["content-range"], `bytes */${size}`);
    });
  }
});

describe("forced answers", () => {
  it("cuts the connection after N bytes of the real body", async () => {
    await standin.force({ path: "/engine/model", cut_after_bytes: 7 });
    const answer = await standin.fetch("/engine/model");
    assert.ok(answer.aborted);
    assert.deepEqual(answer.body, readFileSync(model).subarray(0, 7));
    assert.equal(answer.headers["content-length"], String(readFileSync(model).length));
  });

  it("changes the byte at N and nothing else", async () => {
    await standin.force({ path: "/engine/model", wrong_byte_at: 3 });
    const answer = await standin.fetch("/engine/model");
    const real = readFileSync(model);
    assert.equal(answer.body.length, real.length);
    assert.notEqual(answer.body[3], real[3]);
    assert.deepEqual(Buffer.concat([answer.body.subarray(0, 3), answer.body.subarray(4)]), Buffer.concat([real.subarray(0, 3), real.subarray(4)]));
  });

  it("sends a body without a length, in chunks", async () => {
    await standin.force({ path: "/engine/model", chunked: true });
    const answer = await standin.fetch("/engine/model");
    assert.equal(answer.headers["content-length"], undefined);
    assert.equal(answer.headers["transfer-encoding"], "chunked");
    assert.deepEqual(answer.body, readFileSync(model));
  });

  it("answers a forced status and body once, then the real answer again; the log keeps both", async () => {
    await standin.force({ path: "/api/config", method: "GET", status: 500, body: { error: "down" } });
    const forced = await standin.fetch("/api/config");
    assert.equal(forced.status, 500);
    assert.deepEqual(jsonOf(forced), { error: "down" });
    assert.equal(jsonOf(await standin.fetch("/api/config")).supabase_url, standin.info.auth_origin);
    const log = await standin.requests();
    assert.deepEqual(
      log.map((r) => [r.path, r.status]),
      [
        ["/api/config", 500],
        ["/api/config", 200],
      ],
    );
  });

  it("drops the forced answers still waiting for a path, and only those", async () => {
    await standin.force({ path: "/api/config", status: 503, times: 100 }, { path: "/api/me", status: 503 });
    assert.equal((await standin.fetch("/api/config")).status, 503);
    await standin.unforce("/api/config");
    assert.equal((await standin.fetch("/api/config")).status, 200);
    assert.equal((await standin.fetch("/api/me")).status, 503);
  });

  it("refuses the controls without the control token", async () => {
    assert.equal((await standin.fetch("/__test/requests")).status, 403);
  });
});

describe("tokens", () => {
  it("refuses a missing, unknown or expired bearer token on the authenticated paths", async () => {
    const polish = (token?: string) => post("/api/polish", { text: "bonjour tout le monde" }, token ? { authorization: `Bearer ${token}` } : {});
    assert.equal(jsonOf(await polish()).code, "missing_token");
    assert.equal(jsonOf(await polish("at_nobody")).code, "invalid_token");
    const { access_token } = await signIn();
    assert.deepEqual(jsonOf(await polish(access_token)), { text: "Bonjour tout le monde." });
    await standin.advanceClock(3601);
    const expired = await polish(access_token);
    assert.equal(expired.status, 401);
    assert.equal(jsonOf(expired).code, "token_expired");
  });

  it("answers a meeting question with the transcript line sharing the most words, and refuses an empty question", async () => {
    const { access_token } = await signIn();
    const ask = (body: object, token?: string) => post("/api/meeting-answer", body, token ? { authorization: `Bearer ${token}` } : {});
    assert.equal(jsonOf(await ask({ transcript: "a", question: "a" })).code, "missing_token");
    const transcript = "Jeanne : on livre lundi\nPaul : le budget est validé\nJeanne : le budget du projet est serré";
    assert.deepEqual(jsonOf(await ask({ transcript, question: "Quel BUDGET pour le projet ?", title: "Point", workspace_id: null }, access_token)), {
      answer: "Jeanne : le budget du projet est serré",
    });
    const empty = await ask({ transcript, question: "  " }, access_token);
    assert.equal(empty.status, 400);
  });

  it("takes product metrics only with a bearer token and consent, and keeps the posted rows in its request log", async () => {
    const { access_token } = await signIn();
    const upload = (body: object, token?: string) => post("/api/product-metrics", body, token ? { authorization: `Bearer ${token}` } : {});
    const rows = [{ day: "2026-05-20", kind: "dictationStarted", sample_count: 2 }];
    assert.equal(jsonOf(await upload({ consent: true, rows })).code, "missing_token");
    for (const refused of [{ rows }, { consent: "true", rows }, { consent: true }]) assert.equal((await upload(refused, access_token)).status, 400);
    const since = (await standin.requests()).at(-1)?.seq ?? 0;
    const accepted = await upload({ consent: true, installation_id: "i-1", rows }, access_token);
    assert.deepEqual(jsonOf(accepted), { accepted: 1 });
    const logged = (await standin.requests(since)).filter((r) => r.path === "/api/product-metrics");
    assert.deepEqual(JSON.parse(logged[0]!.body).rows, rows);
  });

  it("rotates the refresh token: the new pair works and the old refresh token is refused", async () => {
    const first = await signIn();
    const refresh = (token: string) =>
      post(`${standin.info.auth_origin}/auth/v1/token?grant_type=refresh_token`, { refresh_token: token }, { apikey: standin.info.anon_key });
    const renewed = await refresh(first.refresh_token);
    assert.equal(renewed.status, 200);
    const second = jsonOf(renewed);
    assert.notEqual(second.refresh_token, first.refresh_token);
    assert.equal(second.user.email, USER.email);
    const reused = await refresh(first.refresh_token);
    assert.equal(reused.status, 400);
    assert.match(jsonOf(reused).error_description, /already used/i);
    assert.equal((await post("/api/transcription-session", { processing_consent: true }, { authorization: `Bearer ${second.access_token}` })).status, 200);
  });

  it("exchanges the code of a sent link once, and only with the verifier of its challenge", async () => {
    const auth = (path: string, body: unknown) => post(`${standin.info.auth_origin}${path}`, body, { apikey: standin.info.anon_key });
    const verifier = "a".repeat(43);
    const challenge = createHash("sha256").update(verifier).digest("base64url");
    for (const path of ["/auth/v1/otp", "/auth/v1/recover"])
      assert.equal((await auth(path, { email: USER.email, create_user: true, code_challenge: challenge, code_challenge_method: "s256" })).status, 200);
    const [magic, recovery] = await standin.sentLinks();
    assert.equal(recovery.link, `halvenor://auth/callback?code=${recovery.code}&type=recovery`);
    assert.equal((await auth("/auth/v1/token?grant_type=pkce", { auth_code: magic.code, code_verifier: "b".repeat(43) })).status, 400);
    assert.equal((await auth("/auth/v1/token?grant_type=pkce", { auth_code: magic.code, code_verifier: verifier })).status, 400, "a refused code is spent");
    const exchanged = await auth("/auth/v1/token?grant_type=pkce", { auth_code: recovery.code, code_verifier: verifier });
    assert.equal(exchanged.status, 200);
    assert.equal(jsonOf(exchanged).user.email, USER.email);
    assert.equal((await auth("/auth/v1/token?grant_type=pkce", { auth_code: recovery.code, code_verifier: verifier })).status, 400);
  });

  it("checks the public client key and the password", async () => {
    const token = (body: unknown, apikey: string) => post(`${standin.info.auth_origin}/auth/v1/token?grant_type=password`, body, { apikey });
    assert.equal((await token(USER, "wrong")).status, 401);
    const wrong = await token({ ...USER, password: "nope" }, standin.info.anon_key);
    assert.equal(wrong.status, 400);
    assert.equal(jsonOf(wrong).error_description, "Invalid login credentials");
  });
});

describe("account flows", () => {
  const auth = (path: string, body: unknown) => post(`${standin.info.auth_origin}${path}`, body, { apikey: standin.info.anon_key });
  const verifier = "v".repeat(43);
  const challenge = createHash("sha256").update(verifier).digest("base64url");

  it("hands an SSO flow's code to the program through the identity provider's redirect", async () => {
    await standin.seed({ sso_domains: ["corp.test"] });
    const started = await auth("/auth/v1/sso", {
      domain: "corp.test",
      redirect_to: "halvenor://auth/callback",
      skip_http_redirect: true,
      code_challenge: challenge,
      code_challenge_method: "s256",
    });
    assert.equal(started.status, 200);
    const page = await standin.fetch(jsonOf(started).url);
    assert.equal(page.status, 302);
    const link = new URL(String(page.headers.location));
    assert.equal(`${link.protocol}//${link.host}${link.pathname}`, "halvenor://auth/callback");
    const exchanged = await auth("/auth/v1/token?grant_type=pkce", { auth_code: link.searchParams.get("code"), code_verifier: verifier });
    assert.equal(jsonOf(exchanged).user.email, "sso@corp.test");
    assert.equal((await standin.fetch(jsonOf(started).url)).status, 400, "a used flow has no page");
  });

  it("revokes a user's refresh tokens", async () => {
    const { refresh_token } = await signIn();
    assert.deepEqual(await standin.revokeSessions(USER.email), { revoked: 1 });
    const refused = await auth("/auth/v1/token?grant_type=refresh_token", { refresh_token });
    assert.equal(refused.status, 400);
    assert.match(jsonOf(refused).error_description, /revoked/i);
  });

  it("exports the account and deletes it only with the confirmation", async () => {
    const { access_token } = await signIn();
    const bearer = { authorization: `Bearer ${access_token}`, "content-type": "application/json" };
    const exported = await standin.fetch("/api/account-export", { headers: bearer });
    assert.equal(jsonOf(exported).format, "halvenor-account-export");
    assert.equal(jsonOf(exported).user.email, USER.email);
    const remove = (confirmation: string) => {
      const body = JSON.stringify({ confirmation });
      return standin.fetch("/api/account-delete", { method: "DELETE", headers: { ...bearer, "content-length": String(Buffer.byteLength(body)) }, body });
    };
    const refused = await remove("delete");
    assert.equal(refused.status, 400);
    const deleted = await remove("DELETE");
    assert.deepEqual(jsonOf(deleted), { deleted: true });
    assert.equal((await auth("/auth/v1/token?grant_type=password", USER)).status, 400);
  });

  it("confirms a sign-up from its mailed link, once", async () => {
    await standin.seed({ autoconfirm_signups: false });
    const created = await auth("/auth/v1/signup", { email: "New@tovrelin.test", password: "long enough" });
    assert.equal(created.status, 200);
    assert.equal(jsonOf(created).access_token, undefined);
    const signInNew = () => auth("/auth/v1/token?grant_type=password", { email: "new@tovrelin.test", password: "long enough" });
    assert.match(jsonOf(await signInNew()).error_description, /not confirmed/i);
    const [mail] = await standin.sentLinks();
    assert.equal(mail.type, "signup");
    assert.equal((await standin.fetch(mail.link!)).status, 200);
    assert.equal((await standin.fetch(mail.link!)).status, 400);
    assert.equal((await signInNew()).status, 200);
  });

  it("sends the web callback's code on to the program's scheme", async () => {
    const answer = await standin.fetch("/auth/callback?code=abc&type=recovery");
    assert.equal(answer.status, 302);
    assert.equal(answer.headers.location, "halvenor://auth/callback?code=abc&type=recovery");
  });
});

describe("speech socket", () => {
  const phrase = "please call me tomorrow morning";

  // flite's kal16 voice at 16 kHz, converted to what the program streams: 24 kHz mono 16-bit.
  function recording(): Buffer {
    const wav = join(scratch, "phrase.wav");
    const raw = join(scratch, "phrase.raw");
    execFileSync("flite", ["-voice", "kal16", "-t", phrase, "-o", wav]);
    execFileSync("sox", [wav, "-r", "24000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", raw]);
    return readFileSync(raw);
  }

  async function openSocket(): Promise<{ socket: WebSocket; frames: any[]; next: (type: string) => Promise<any> }> {
    const { access_token } = await signIn();
    const session = jsonOf(
      await post(
        "/api/transcription-session",
        { processing_consent: true, processing_mode: "ephemeral", language: "en" },
        { authorization: `Bearer ${access_token}` },
      ),
    );
    assert.match(session.client_secret, /^[a-z]{2}_/);
    assert.match(session.websocket_url, /^wss:\/\//);
    const socket = new WebSocket(session.websocket_url, ["realtime", `openai-insecure-api-key.${session.client_secret}`], { ca: standin.ca });
    const frames: any[] = [];
    const waiters: { type: string; resolve: (frame: any) => void }[] = [];
    socket.on("message", (data) => {
      const frame = JSON.parse(data.toString());
      frames.push(frame);
      for (const waiter of waiters.filter((w) => w.type === frame.type)) {
        waiters.splice(waiters.indexOf(waiter), 1);
        waiter.resolve(frame);
      }
    });
    const next = (type: string) =>
      new Promise<any>((resolve) => {
        const seen = frames.find((f) => f.type === type && !f.taken);
        if (seen) {
          seen.taken = true;
          resolve(seen);
        } else waiters.push({ type, resolve: (f) => ((f.taken = true), resolve(f)) });
      });
    await new Promise((resolve, reject) => socket.once("open", resolve).once("error", reject));
    return { socket, frames, next };
  }

  it("transcribes a known recording into delta and completed frames", async () => {
    const { socket, frames, next } = await openSocket();
    await next("transcription_session.created");
    const audio = Buffer.concat([recording(), Buffer.alloc(76800)]);
    for (let at = 0; at < audio.length; at += 4800)
      socket.send(JSON.stringify({ type: "input_audio_buffer.append", audio: audio.subarray(at, at + 4800).toString("base64") }));
    const completed = await next("conversation.item.input_audio_transcription.completed");
    socket.close();

    const item = completed.item_id;
    const ofItem = frames.filter((f) => f.item_id === item).map((f) => f.type);
    assert.deepEqual(
      ofItem.filter((t) => !t.endsWith(".delta")),
      [
        "input_audio_buffer.speech_started",
        "input_audio_buffer.speech_stopped",
        "input_audio_buffer.committed",
        "conversation.item.input_audio_transcription.completed",
      ],
    );
    const deltas = frames
      .filter((f) => f.type.endsWith(".delta") && f.item_id === item)
      .map((f) => f.delta)
      .join("");
    assert.equal(deltas, completed.transcript);
    const heard = completed.transcript.toLowerCase().split(" ");
    const matched = phrase.split(" ").filter((word) => heard.includes(word));
    assert.ok(matched.length >= 4, `heard "${completed.transcript}" for "${phrase}"`);
  });

  it("answers an error frame for audio that is not base64 of 16-bit samples", async () => {
    const { socket, next } = await openSocket();
    socket.send(JSON.stringify({ type: "input_audio_buffer.append", audio: "AAA" }));
    assert.equal((await next("error")).error.code, "invalid_audio");
    socket.close();
  });

  it("takes each session secret for one connection only", async () => {
    const { access_token } = await signIn();
    const session = jsonOf(await post("/api/transcription-session", { processing_consent: true }, { authorization: `Bearer ${access_token}` }));
    const connect = () =>
      new Promise<number>((resolve) => {
        const socket = new WebSocket(session.websocket_url, ["realtime", `openai-insecure-api-key.${session.client_secret}`], { ca: standin.ca });
        socket.once("open", () => {
          socket.close();
          resolve(101);
        });
        socket.once("unexpected-response", (_req, res) => resolve(res.statusCode ?? 0));
      });
    assert.equal(await connect(), 101);
    assert.equal(await connect(), 401);
  });
});

describe("team workspaces and personal sync", () => {
  const OWNER = { email: "owner@tovrelin.test", password: "owner pass" };
  const MEMBER = { email: "member@tovrelin.test", password: "member pass" };
  async function bearerOf(user: { email: string; password: string }) {
    const answer = await post(`${standin.info.auth_origin}/auth/v1/token?grant_type=password`, user, { apikey: standin.info.anon_key });
    return { authorization: `Bearer ${jsonOf(answer).access_token}` };
  }
  const call = (method: string, path: string, auth: Record<string, string>, body?: unknown, headers: Record<string, string> = {}) => {
    const sent = body === undefined ? undefined : JSON.stringify(body);
    return standin.fetch(path, {
      method,
      headers: { ...auth, "content-type": "application/json", ...(sent ? { "content-length": String(Buffer.byteLength(sent)) } : {}), ...headers },
      ...(sent === undefined ? {} : { body: sent }),
    });
  };
  beforeEach(async () => {
    await standin.seed({
      users: [OWNER, MEMBER],
      workspaces: [
        {
          id: "ws-1",
          name: "Acme",
          members: [
            { email: OWNER.email, role: "owner" },
            { email: MEMBER.email, role: "member" },
          ],
        },
      ],
    });
  });

  it("answers memberships in the account's shape and enforces roles", async () => {
    const owner = await bearerOf(OWNER);
    const member = await bearerOf(MEMBER);
    assert.deepEqual(jsonOf(await call("GET", "/api/me", member)).memberships, [
      { workspace_id: "ws-1", role: "member", workspaces: { id: "ws-1", name: "Acme" } },
    ]);
    assert.equal((await call("GET", "/api/team-audit?workspace_id=ws-1", member)).status, 403);
    assert.equal((await call("PATCH", "/api/team-policies", member, { workspace_id: "ws-1", disable_cloud_transcription: true })).status, 403);
    const patched = await call("PATCH", "/api/team-policies", owner, { workspace_id: "ws-1", disable_cloud_transcription: true });
    assert.equal(jsonOf(patched).policy.disable_cloud_transcription, true);
    const members = jsonOf(await call("GET", "/api/team-members?workspace_id=ws-1", owner)).members;
    const ownerId = members.find((m: any) => m.profiles.email === OWNER.email).user_id;
    assert.equal((await call("DELETE", "/api/team-members", owner, { workspace_id: "ws-1", user_id: ownerId })).status, 403, "the owner cannot be removed");
    const invite = jsonOf(await call("POST", "/api/team-invites", owner, { email: "new@tovrelin.test", workspace_id: "ws-1", role: "admin" }));
    assert.equal(typeof invite.invitation_token, "string");
    assert.equal(typeof jsonOf(await call("POST", "/api/scim-token", owner, { workspace_id: "ws-1" })).token, "string");
    assert.equal((await call("DELETE", "/api/scim-token", owner, { workspace_id: "ws-1" })).status, 200);
    const actions = jsonOf(await call("GET", "/api/team-audit?workspace_id=ws-1", owner)).events.map((e: any) => e.action);
    assert.deepEqual(actions, ["scim_tokens_revoked", "scim_token_created", "invitation_created", "policy_updated"]);
    const usage = await call("GET", "/api/team-usage?workspace_id=ws-1&format=csv", owner);
    assert.match(usage.body.toString(), /^email,cost_center,dictations/);
  });

  it("applies a replayed key once, before the version check, and refuses a version not above the stored one", async () => {
    const member = await bearerOf(MEMBER);
    const mutation = (version: number, content: string) => ({
      resource_type: "snippet",
      resource_id: "0f8fad5b-d9cb-469f-a165-70867728950e",
      version,
      device_id: "dev-a",
      occurred_at: "2026-01-01T00:00:00Z",
      payload: { trigger: "t", content },
      tombstone: null,
      contract_version: 1,
    });
    const push = (version: number, content: string, key: string) =>
      call("POST", "/api/personal-sync", member, { workspace_id: "ws-1", mutation: mutation(version, content) }, { "idempotency-key": key });
    assert.equal((await push(1, "first", "k1")).status, 200);
    assert.equal((await push(1, "first", "k1")).status, 200, "a re-sent push gets its first answer");
    assert.equal((await push(1, "other", "k2")).status, 409);
    assert.equal((await push(2, "second", "k3")).status, 200);
    const page = jsonOf(await call("GET", "/api/personal-sync?workspace_id=ws-1&limit=500&offset=0", member));
    assert.equal(page.contract_version, 1);
    assert.equal(page.next_offset, null);
    assert.deepEqual(
      page.resources.map((r: any) => [r.version, r.payload.content]),
      [[2, "second"]],
    );
    // Each member has a store of their own.
    const owner = await bearerOf(OWNER);
    assert.deepEqual(jsonOf(await call("GET", "/api/personal-sync?workspace_id=ws-1&limit=500&offset=0", owner)).resources, []);
  });
});
