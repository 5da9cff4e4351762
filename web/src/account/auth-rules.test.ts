import { describe, expect, it, vi } from "vitest";
import { TovrelinApiError } from "./api-error";
import { TOKEN_MAX_LENGTH, authErrorMapping, authServiceBase, createAuthService, isSsoRequired } from "./auth-service";
import { DEEP_LINK_CASES, deepLinkTables } from "./deep-links.cases";
import { parseDeepLink, watchDeepLinks } from "./deep-links";
import { base64Url, newPkceVerifier, pkceChallenge, ssoDomain } from "./pkce";

const CONFIG = { supabaseUrl: "https://auth.test/", supabaseAnonKey: "anon" };
const CALLBACK = "https://service.test/auth/callback";

function recorder(...answers: Array<Response | Error>) {
  const sent: Array<{ url: string; init: RequestInit; body: Record<string, unknown> }> = [];
  const fetcher = (url: string, init: RequestInit) => {
    sent.push({ url, init, body: JSON.parse(String(init.body)) });
    const next = answers.shift() ?? new Response("{}", { status: 200 });
    return next instanceof Error ? Promise.reject(next) : Promise.resolve(next);
  };
  return { sent, service: createAuthService(CONFIG, fetcher, CALLBACK), fetcher };
}
const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });
const tokens = { access_token: "a1", refresh_token: "r1", user: { email: "Ann@Example.org" } };

async function failure(promise: Promise<unknown>): Promise<TovrelinApiError> {
  const error = await promise.then(
    () => null,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(TovrelinApiError);
  return error as TovrelinApiError;
}

describe("authErrorMapping", () => {
  it.each([
    ["e-mail not confirmed", 400, { error_description: "Email not confirmed" }, "error.account.emailNotConfirmed"],
    ["bad credentials in msg", 400, { msg: "Invalid login credentials" }, "error.account.invalidCredentials"],
    ["already registered", 422, { msg: "User already registered" }, "error.account.alreadyRegistered"],
    ["already been registered", 400, { error_description: "A user with this email address has already been registered" }, "error.account.alreadyRegistered"],
    ["429 with a text", 429, { msg: "Slow down" }, "error.account.tooManyAttempts"],
    ["another text", 400, { msg: "Password should be at least 6 characters" }, undefined],
    ["nothing readable", 500, null, "error.account.invalidCredentials"],
  ])("%s", (_name, status, body, key) => {
    const mapping = authErrorMapping(status, body);
    expect(mapping.key).toBe(key);
    if (key === undefined) expect(mapping.message).toBe("Password should be at least 6 characters");
  });
});

describe("the authentication calls", () => {
  it("signs in with the e-mail trimmed and lower-cased, the key and JSON headers", async () => {
    const { sent, service } = recorder(json(200, tokens));
    await expect(service.signInWithPassword("  Ann@Example.ORG ", "secret-pw")).resolves.toEqual({
      accessToken: "a1",
      refreshToken: "r1",
      email: "Ann@Example.org",
    });
    expect(sent[0]!.url).toBe("https://auth.test/auth/v1/token?grant_type=password");
    expect(sent[0]!.body).toEqual({ email: "ann@example.org", password: "secret-pw" });
    const headers = new Headers(sent[0]!.init.headers);
    expect([headers.get("apikey"), headers.get("Content-Type"), headers.get("Accept")]).toEqual(["anon", "application/json", "application/json"]);
  });

  it.each([
    ["sign-in without a password", (s: ReturnType<typeof recorder>["service"]) => s.signInWithPassword("a@b.c", ""), "error.account.credentialsRequired"],
    ["sign-up with 7 characters", (s: ReturnType<typeof recorder>["service"]) => s.signUp("a@b.c", "1234567"), "error.account.signUpInvalid"],
    ["reset without @", (s: ReturnType<typeof recorder>["service"]) => s.requestPasswordReset("ab.c"), "error.account.credentialsRequired"],
    ["magic link without @", (s: ReturnType<typeof recorder>["service"]) => s.requestMagicLink("ab.c", "ch"), "account.error.invalidEmailMagicLink"],
    ["resend without @", (s: ReturnType<typeof recorder>["service"]) => s.resendSignupConfirmation("ab"), "account.error.missingEmail"],
    ["a short new password", (s: ReturnType<typeof recorder>["service"]) => s.updatePassword("a1", "short"), "auth.error.passwordTooShort"],
    [
      "a renewal without refresh token",
      (s: ReturnType<typeof recorder>["service"]) => s.refreshTokens({ accessToken: "a", refreshToken: null, email: "e" }),
      "error.account.sessionExpired",
    ],
  ])("refuses %s locally, sending nothing", async (_name, run, key) => {
    const r = recorder();
    expect((await failure(run(r.service))).messageCode).toBe(key);
    expect(r.sent).toHaveLength(0);
  });

  it("sends the PKCE challenge with s256 and the web callback for links", async () => {
    const { sent, service } = recorder();
    await service.requestMagicLink("A@b.co", "CH");
    await service.requestPasswordReset("a@b.co", "CH");
    await service.resendSignupConfirmation("a@b.co");
    expect(sent.map((s) => [s.url, s.body])).toEqual([
      ["https://auth.test/auth/v1/otp", { email: "a@b.co", create_user: true, redirect_to: CALLBACK, code_challenge: "CH", code_challenge_method: "s256" }],
      ["https://auth.test/auth/v1/recover", { email: "a@b.co", redirect_to: CALLBACK, code_challenge: "CH", code_challenge_method: "s256" }],
      [`https://auth.test/auth/v1/resend?redirect_to=${encodeURIComponent(CALLBACK)}`, { type: "signup", email: "a@b.co" }],
    ]);
  });

  it("answers the SSO address only when it is https", async () => {
    const good = recorder(json(200, { url: "https://idp.test/start" }));
    await expect(good.service.startSso("corp.test", "CH")).resolves.toBe("https://idp.test/start");
    expect(good.sent[0]!.body).toMatchObject({ domain: "corp.test", redirect_to: "halvenor://auth/callback", skip_http_redirect: true });
    const bad = recorder(json(200, { url: "http://idp.test/start" }));
    expect((await failure(bad.service.startSso("corp.test", "CH"))).messageCode).toBe("auth.error.invalidCallback");
  });

  it("builds sessions with the fallbacks of each grant", async () => {
    const exchange = recorder(json(200, { access_token: "a2" }));
    await expect(exchange.service.exchangePkceCode("c", "v")).resolves.toEqual({ accessToken: "a2", refreshToken: null, email: "" });
    const renew = recorder(json(200, { access_token: "a3" }));
    await expect(renew.service.refreshTokens({ accessToken: "a", refreshToken: "r0", email: "old@x.fr" })).resolves.toEqual({
      accessToken: "a3",
      refreshToken: "r0",
      email: "old@x.fr",
    });
    const signUp = recorder(json(200, { id: "u", email: "n@x.fr" }));
    await expect(signUp.service.signUp("n@x.fr", "12345678")).resolves.toBeNull();
  });

  it.each([
    ["400", 400, 401, "error.account.sessionExpired"],
    ["401", 401, 401, "error.account.sessionExpired"],
    ["403", 403, 401, "error.account.sessionExpired"],
    ["429", 429, 429, "error.account.tooManyAttempts"],
    ["503", 503, 503, "error.backend.unavailable"],
  ])("a renewal answered %s ends the session only for a refusal", async (_name, status, expectedStatus, key) => {
    const { service } = recorder(json(status, {}));
    const error = await failure(service.refreshTokens({ accessToken: "a", refreshToken: "r", email: "e" }));
    expect([error.status, error.messageCode]).toEqual([expectedStatus, key]);
  });

  it.each([
    ["empty tokens", { access_token: "", refresh_token: "" }],
    ["an empty refresh token", { access_token: "a2", refresh_token: "" }],
    ["no access token", { refresh_token: "r2" }],
    ["a 600 kB access token", { access_token: "a".repeat(600_000), refresh_token: "r2" }],
    ["a refresh token over the bound", { access_token: "a2", refresh_token: "r".repeat(TOKEN_MAX_LENGTH + 1) }],
    ["a numeric refresh token", { access_token: "a2", refresh_token: 7 }],
  ])("a renewal answered 200 with %s is an invalid answer, not a refusal", async (_name, body) => {
    const { service } = recorder(json(200, body));
    const error = await failure(service.refreshTokens({ accessToken: "a", refreshToken: "r", email: "e" }));
    expect([error.status, error.messageCode]).toEqual([undefined, "error.account.invalidResponse"]);
    const signIn = recorder(json(200, body));
    expect((await failure(signIn.service.signInWithPassword("a@b.c", "secret-pw"))).status).toBe(400);
  });

  it("a renewal that cannot be sent is a network error without a status", async () => {
    const { service } = recorder(new TypeError("Load failed"));
    const error = await failure(service.refreshTokens({ accessToken: "a", refreshToken: "r", email: "e" }));
    expect([error.status, error.messageCode]).toEqual([undefined, "error.backend.refreshNetwork"]);
  });

  it.each([
    ["online: the address that answers nothing is named", true, "error.backend.authNotAnswering", { address: "auth.test", detail: "TypeError: Load failed" }],
    ["offline: the network is the cause", false, "error.backend.signInNetwork", { detail: "TypeError: Load failed" }],
  ])("a sign-in that gets no answer, %s", async (_name, online, key, params) => {
    const onLine = vi.spyOn(navigator, "onLine", "get").mockReturnValue(online);
    try {
      const { service } = recorder(new TypeError("Load failed"));
      const error = await failure(service.signInWithPassword("a@b.c", "secret"));
      expect([error.messageCode, error.messageParams]).toEqual([key, params]);
    } finally {
      onLine.mockRestore();
    }
  });

  it("isSsoRequired reads the boolean and refuses anything else", async () => {
    const yes = recorder(json(200, { sso_required: true }));
    await expect(isSsoRequired(" Boss@Corp.test ", "https://service.test", yes.fetcher)).resolves.toBe(true);
    expect(yes.sent[0]!.url).toBe("https://service.test/api/auth-policy");
    expect(yes.sent[0]!.body).toEqual({ email: "boss@corp.test" });
    const broken = recorder(json(200, { sso_required: "yes" }));
    expect((await failure(isSsoRequired("a@b.c", "https://service.test", broken.fetcher))).messageCode).toBe("error.backend.unavailable");
  });

  it.each(["http://auth.test", "https://auth.test/?x", "https://u@auth.test", "nope"])("refuses the authentication address %s", (address) => {
    expect(() => authServiceBase(address)).toThrow(expect.objectContaining({ messageCode: "error.config.supabaseNotHttps" }));
  });
});

describe("PKCE", () => {
  it("makes 43-character verifiers and the S256 challenge of RFC 7636", async () => {
    const verifier = newPkceVerifier();
    expect(verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(newPkceVerifier()).not.toBe(verifier);
    // The example of RFC 7636, appendix B.
    await expect(pkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")).resolves.toBe("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    expect(base64Url(new Uint8Array([251, 255, 191]))).toBe("-_-_");
  });

  it.each([
    ["a two-label work domain", "Jo@Corp.Example", "corp.example"],
    ["a non-Latin label", "a@例え.テスト", "例え.テスト"],
    ["no full stop", "a@localhost", null],
    ["a leading full stop", "a@.corp.test", null],
    ["a trailing full stop", "a@corp.test.", null],
    ["a 64-character label", `a@${"x".repeat(64)}.test`, null],
    ["a 63-character label", `a@${"x".repeat(63)}.test`, `${"x".repeat(63)}.test`],
    ["a label beginning with a hyphen", "a@-corp.test", null],
    ["two @", "a@b@corp.test", null],
    ["nothing before @", "@corp.test", null],
  ])("ssoDomain with %s", (_name, email, domain) => {
    expect(ssoDomain(email)).toBe(domain);
  });
});

describe("parseDeepLink", () => {
  it.each(DEEP_LINK_CASES)("%s", (_name, text, link) => {
    expect(parseDeepLink(text)).toEqual(link);
  });
  it("is the table the real webview runs", () => {
    expect(deepLinkTables[0]!.cases).toHaveLength(DEEP_LINK_CASES.length);
  });
});

describe("watchDeepLinks", () => {
  it("hands a start-up link repeated by the first event once, and later repeats each time", async () => {
    let emit: (urls: string[]) => void = () => undefined;
    const seen: string[] = [];
    await watchDeepLinks(
      { getCurrent: async () => ["halvenor://auth/callback?code=1"], onOpenUrl: async (h) => ((emit = h), () => undefined) },
      (_link, text) => seen.push(text),
    );
    emit(["halvenor://auth/callback?code=1"]);
    emit(["halvenor://auth/callback?code=2"]);
    emit(["halvenor://auth/callback?code=2"]);
    expect(seen).toEqual(["halvenor://auth/callback?code=1", "halvenor://auth/callback?code=2", "halvenor://auth/callback?code=2"]);
  });

  it("answers a stop that does nothing when the start-up links cannot be read", async () => {
    const listened: string[] = [];
    const stop = await watchDeepLinks(
      { getCurrent: async () => Promise.reject(new Error("no")), onOpenUrl: async () => (listened.push("x"), () => undefined) },
      () => undefined,
    );
    expect(listened).toEqual([]);
    expect(stop()).toBeUndefined();
  });
});
