// The paths of the maker's web service and of the authentication service.
import { randomUUID } from "node:crypto";
import type { EngineService } from "./engine.js";
import { header, json, readJson, text, type Answer, type Request } from "./http.js";
import { polish } from "./polish.js";
import type { StandinState, User } from "./state.js";
import type { CloudSpeechSession, ConfigAnswer, PolishRequest, TokenAnswer } from "./wire.js";

export interface Origins {
  service: string;
  auth: string;
  speech: string;
}

function refusedToken(refused: string): Answer {
  const messages: Record<string, string> = {
    missing_token: "A bearer token is required.",
    invalid_token: "The bearer token is not known.",
    token_expired: "The bearer token has expired.",
  };
  return json(401, { code: refused, error: { code: refused, message: messages[refused] } });
}

export function webRoute(state: StandinState, engine: EngineService, origins: () => Origins, request: Request): Answer {
  const { method, path } = request;
  const bearer = () => state.checkAccessToken(header(request, "authorization"));

  if (method === "GET" && path === "/api/config") {
    const answer: ConfigAnswer = { supabase_url: origins().auth, supabase_anon_key: state.anonKey };
    return json(200, answer);
  }
  if (method === "GET" && path === "/announcements.json") return json(200, state.announcements);
  if (method === "POST" && path === "/api/auth-policy") {
    const email = field(readJson(request)?.email).trim().toLowerCase();
    return json(200, { sso_required: state.ssoDomains.has(email.split("@")[1] ?? "") });
  }
  if (method === "GET" && path === "/api/asr-model-manifest") return engine.manifestAnswer(request, state.publishedVariants, state.manifestOverrides);
  if (method === "GET" && path.startsWith("/engine/")) {
    return engine.artifactAnswer(path.slice("/engine/".length), header(request, "range")) ?? notFound(path);
  }
  if (method === "POST" && path.startsWith("/services/") && path.split("/").length === 5) {
    // The chat webhook sink: the request log keeps what was posted.
    const body = readJson(request);
    return typeof body?.text === "string" ? text(200, "ok") : text(400, "invalid_payload");
  }

  if (method === "POST" && path === "/api/transcription-session") {
    const who = bearer();
    if ("refused" in who) return refusedToken(who.refused);
    const body = readJson(request);
    if (!body || body.processing_consent !== true) return json(400, { error: { code: "consent_required", message: "processing_consent must be true." } });
    const vocabulary = Array.isArray(body.vocabulary) ? body.vocabulary.filter((t): t is string => typeof t === "string") : [];
    const session = state.openSession(who.email, typeof body.language === "string" ? body.language : undefined, vocabulary);
    const answer: CloudSpeechSession = {
      client_secret: session.secret,
      websocket_url: `${origins().speech}/v1/realtime?intent=transcription`,
      max_session_seconds: session.maxSessionSeconds,
      expires_at: Math.floor(session.expiresAtMs / 1000),
    };
    return json(200, answer);
  }
  if (method === "POST" && path === "/api/polish") {
    const who = bearer();
    if ("refused" in who) return refusedToken(who.refused);
    const outcome = polish((readJson(request) ?? {}) as PolishRequest);
    return "refused" in outcome ? json(400, { error: { code: outcome.refused, message: outcome.message } }) : json(200, outcome);
  }
  if (method === "POST" && path === "/api/product-metrics") {
    // Aggregates only: the request log keeps what was posted for the tests.
    const who = bearer();
    if ("refused" in who) return refusedToken(who.refused);
    const body = readJson(request);
    if (!body || body.consent !== true) return json(400, { error: { code: "consent_required", message: "consent must be true." } });
    if (!Array.isArray(body.rows)) return json(400, { error: { code: "rows_required", message: "rows must be a list." } });
    return json(200, { accepted: body.rows.length });
  }
  if (method === "POST" && path === "/api/meeting-answer") {
    const who = bearer();
    if ("refused" in who) return refusedToken(who.refused);
    const body = readJson(request) ?? {};
    const question = field(body.question).trim();
    if (question === "") return json(400, { error: { code: "question_required", message: "question must not be empty." } });
    return json(200, { answer: meetingAnswer(field(body.transcript), question) });
  }
  if (method === "GET" && path === "/api/me") {
    const who = bearer();
    if ("refused" in who) return refusedToken(who.refused);
    const user = state.users.get(who.email);
    return json(200, { user: { id: user?.id, email: who.email }, memberships: state.team.memberships(who.email) });
  }
  if (method === "GET" && path === "/api/account-export") {
    const who = bearer();
    if ("refused" in who) return refusedToken(who.refused);
    const user = state.users.get(who.email);
    return json(200, {
      format: "halvenor-account-export",
      exported_at: new Date(state.now()).toISOString(),
      user: { id: user?.id, email: who.email },
      memberships: state.team.memberships(who.email),
    });
  }
  if (method === "DELETE" && path === "/api/account-delete") {
    const who = bearer();
    if ("refused" in who) return refusedToken(who.refused);
    if (readJson(request)?.confirmation !== "DELETE") return json(400, { error: { code: "confirmation_required", message: "Type DELETE to confirm." } });
    state.deleteUser(who.email);
    return json(200, { deleted: true });
  }
  if (path.startsWith("/api/team-") || path === "/api/scim-token" || path === "/api/personal-sync") {
    const who = bearer();
    if ("refused" in who) return refusedToken(who.refused);
    const answer = state.team.route(who.email, request);
    if (answer) return answer;
  }
  // The web callback of e-mailed links hands the code on to the program.
  if (method === "GET" && path === "/auth/callback") {
    return { status: 302, headers: { location: `halvenor://auth/callback?${request.query.toString()}` } };
  }
  return notFound(path);
}

// A text field of a JSON body; anything but a string (an object, a number)
// counts as missing rather than as its "[object Object]" spelling.
function field(value: unknown): string {
  return typeof value === "string" ? value : "";
}

// Deterministic: the transcript line sharing the most words with the
// question (the first on a tie), or a fixed text when none shares any.
export function meetingAnswer(transcript: string, question: string): string {
  const words = (text: string) =>
    new Set(
      text
        .toLowerCase()
        .normalize("NFD")
        .replace(/\p{M}/gu, "")
        .match(/[\p{L}\p{N}]+/gu) ?? [],
    );
  const asked = words(question);
  let best = "";
  let bestCount = 0;
  for (const line of transcript.split("\n")) {
    let count = 0;
    for (const word of words(line)) if (asked.has(word)) count++;
    if (count > bestCount) {
      best = line.trim();
      bestCount = count;
    }
  }
  return bestCount > 0 ? best : "Rien dans la transcription ne répond à cette question.";
}

function notFound(path: string): Answer {
  return json(404, { error: { code: "not_found", message: `Nothing at ${path}.` } });
}

function authError(status: number, error: string, description: string): Answer {
  return json(status, { error, error_description: description });
}

function tokenAnswer(state: StandinState, user: User): Answer {
  const tokens = state.issueTokens(user.email);
  const answer: TokenAnswer = {
    access_token: tokens.access,
    token_type: "bearer",
    expires_in: tokens.expiresIn,
    expires_at: Math.floor(tokens.expiresAtMs / 1000),
    refresh_token: tokens.refresh,
    user: { id: user.id, email: user.email, email_confirmed_at: user.confirmed ? new Date(0).toISOString() : null },
  };
  return json(200, answer);
}

function confirmationLink(state: StandinState, origins: Origins, email: string): void {
  const sent = state.startFlow(email, undefined, "signup");
  sent.link = `${origins.auth}/auth/v1/verify?type=signup&token=${state.addConfirmation(email)}`;
}

export function authRoute(state: StandinState, origins: Origins, request: Request): Answer {
  const { method, path } = request;
  // The identity provider's page, reached by the system browser (no key):
  // it signs the SSO user in at once and sends the browser to the callback.
  if (method === "GET" && path === "/sso/authorize") {
    const link = state.ssoLink(request.query.get("flow") ?? "");
    if (!link) return text(400, "unknown or used SSO flow");
    return { status: 302, headers: { location: link, "content-type": "text/html; charset=utf-8" }, body: `<a href="${link}">Tovrelin</a>` };
  }
  // The confirmation link of a sign-up, opened from the mailbox.
  if (method === "GET" && path === "/auth/v1/verify" && request.query.get("type") === "signup") {
    return state.confirmSignup(request.query.get("token") ?? "") ? text(200, "Adresse confirmée.") : text(400, "Lien de confirmation inconnu ou déjà utilisé.");
  }
  if (header(request, "apikey") !== state.anonKey) return json(401, { msg: "Invalid API key" });
  const body = readJson(request) ?? {};

  if (method === "POST" && path === "/auth/v1/token" && request.query.get("grant_type") !== "pkce") {
    const grant = request.query.get("grant_type");
    if (grant === "password") {
      const user = state.users.get(field(body.email).trim().toLowerCase());
      if (!user || typeof body.password !== "string" || user.password !== body.password) return authError(400, "invalid_grant", "Invalid login credentials");
      if (!user.confirmed) return authError(400, "invalid_grant", "Email not confirmed");
      return tokenAnswer(state, user);
    }
    if (grant === "refresh_token") {
      const used = state.useRefreshToken(field(body.refresh_token));
      if ("refused" in used)
        return authError(
          400,
          "invalid_grant",
          used.refused === "already_used"
            ? "Invalid Refresh Token: Already Used"
            : used.refused === "revoked"
              ? "Invalid Refresh Token: Revoked"
              : "Invalid Refresh Token: Refresh Token Not Found",
        );
      const user = state.users.get(used.email);
      if (!user) return authError(400, "invalid_grant", "User not found");
      return tokenAnswer(state, user);
    }
    return authError(400, "unsupported_grant_type", `Unsupported grant type ${grant}`);
  }
  if (method === "POST" && path === "/auth/v1/token" && request.query.get("grant_type") === "pkce") {
    const exchanged = state.exchangeFlow(field(body.auth_code), field(body.code_verifier));
    const user = exchanged && state.users.get(exchanged.email);
    return user ? tokenAnswer(state, user) : authError(400, "invalid_grant", "invalid flow state, no valid flow state found");
  }
  const challenge = () => {
    if (typeof body.code_challenge !== "string" || field(body.code_challenge_method).toLowerCase() !== "s256") return undefined;
    return body.code_challenge;
  };
  const email = field(body.email).trim().toLowerCase();
  if (method === "POST" && path === "/auth/v1/otp") {
    if (!email.includes("@")) return json(400, { code: 400, msg: "Unable to validate email address: invalid format" });
    if (!state.users.has(email)) {
      if (body.create_user !== true) return json(400, { code: 400, msg: "Signups not allowed for otp" });
      state.addUser(email, randomUUID(), true);
    }
    state.startFlow(email, challenge(), "magiclink");
    return json(200, {});
  }
  if (method === "POST" && path === "/auth/v1/recover") {
    // Answered alike whether or not the account exists, as the real service does.
    if (state.users.has(email)) state.startFlow(email, challenge(), "recovery");
    return json(200, {});
  }
  if (method === "POST" && path === "/auth/v1/resend") {
    if (state.users.has(email)) confirmationLink(state, origins, email);
    return json(200, {});
  }
  if (method === "POST" && path === "/auth/v1/sso") {
    const domain = field(body.domain).toLowerCase();
    if (!state.ssoDomains.has(domain)) return json(404, { code: 404, msg: "No SSO provider assigned for this domain" });
    const ssoEmail = `sso@${domain}`;
    if (!state.users.has(ssoEmail)) state.addUser(ssoEmail, randomUUID(), true);
    const sent = state.startFlow(ssoEmail, challenge(), "sso");
    return json(200, { url: `${origins.auth}/sso/authorize?flow=${sent.code ?? ""}` });
  }
  if (method === "POST" && path === "/auth/v1/signup") {
    const email = field(body.email).trim().toLowerCase();
    const password = body.password;
    if (!email.includes("@")) return json(400, { code: 400, msg: "Unable to validate email address: invalid format" });
    if (typeof password !== "string" || password.length < 6) return json(422, { code: 422, msg: "Password should be at least 6 characters" });
    if (state.users.has(email)) return json(422, { code: 422, msg: "User already registered" });
    const user = state.addUser(email, password, state.autoconfirmSignups);
    if (user.confirmed) return tokenAnswer(state, user);
    confirmationLink(state, origins, email);
    return json(200, { id: user.id, email: user.email, confirmation_sent_at: new Date(state.now()).toISOString() });
  }
  if (path === "/auth/v1/user" && (method === "GET" || method === "PUT")) {
    const who = state.checkAccessToken(header(request, "authorization"));
    if ("refused" in who) return json(401, { code: 401, msg: "Invalid JWT" });
    const user = state.users.get(who.email)!;
    if (method === "PUT" && typeof body.password === "string") {
      if (body.password.length < 6) return json(422, { code: 422, msg: "Password should be at least 6 characters" });
      user.password = body.password;
    }
    return json(200, { id: user.id, email: user.email });
  }
  if (method === "GET" && path === "/auth/v1/settings") {
    return json(200, { external: { email: true }, disable_signup: false, mailer_autoconfirm: state.autoconfirmSignups });
  }
  if (method === "POST" && path === "/auth/v1/logout") return { status: 204 };
  return json(404, { code: 404, msg: `Nothing at ${path}`, request_id: randomUUID() });
}
