import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TovrelinApiError, apiErrorMapping } from "./api-error";
import { REQUEST_TIMEOUT_MS, createBackendClient, officialServiceOrigin } from "./backend-client";

const OFFICIAL = "https://service.test:8443";

type Sent = { url: string; init: RequestInit; authorization: string | null };

function reply(status: number, body: unknown): Response {
  return new Response(typeof body === "string" ? body : JSON.stringify(body), { status });
}

// A fetcher that answers from a queue and records every request.
function recorder(...answers: Array<Response | ((init: RequestInit) => Promise<Response>)>) {
  const sent: Sent[] = [];
  const fetcher = (url: string, init: RequestInit) => {
    sent.push({ url, init, authorization: new Headers(init.headers).get("Authorization") });
    const next = answers.shift();
    if (!next) return Promise.reject(new TypeError("no answer left"));
    return typeof next === "function" ? next(init) : Promise.resolve(next);
  };
  return { sent, fetcher };
}

function client(fetcher: (url: string, init: RequestInit) => Promise<Response>, extra: Partial<Parameters<typeof createBackendClient>[0]> = {}) {
  return createBackendClient({ baseUrl: OFFICIAL, officialOrigin: OFFICIAL, getAccessToken: () => "t1", fetcher, ...extra });
}

async function failure(promise: Promise<unknown>): Promise<TovrelinApiError> {
  const error = await promise.then(
    () => null,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(TovrelinApiError);
  return error as TovrelinApiError;
}

describe("officialServiceOrigin", () => {
  it.each([
    ["the origin", OFFICIAL, OFFICIAL],
    ["a trailing slash", `${OFFICIAL}/`, OFFICIAL],
    ["blanks around it", `  ${OFFICIAL}/ `, OFFICIAL],
  ])("accepts %s", (_name, address, origin) => {
    expect(officialServiceOrigin(address, OFFICIAL)).toBe(origin);
  });

  it.each([
    ["a further path", `${OFFICIAL}/api`, "error.config.backendNotOfficial"],
    ["another host", "https://evil.test:8443", "error.config.backendNotOfficial"],
    ["another port", "https://service.test", "error.config.backendNotOfficial"],
    ["http", "http://service.test:8443", "error.config.backendInvalid"],
    ["a query", `${OFFICIAL}/?a=1`, "error.config.backendInvalid"],
    ["an empty query", `${OFFICIAL}/?`, "error.config.backendInvalid"],
    ["a fragment", `${OFFICIAL}/#x`, "error.config.backendInvalid"],
    ["a user", "https://me@service.test:8443", "error.config.backendInvalid"],
    ["no URL", "service", "error.config.backendInvalid"],
  ])("refuses %s", (_name, address, key) => {
    expect(() => officialServiceOrigin(address, OFFICIAL)).toThrow(expect.objectContaining({ messageCode: key }));
  });
});

describe("apiErrorMapping and the error shapes", () => {
  it.each([
    ["a string error", 400, { error: "Texte refusé" }, undefined, "Texte refusé", undefined],
    ["an error object with code and message", 400, { error: { code: "text_too_long", message: "Trop long" } }, undefined, "Trop long", "text_too_long"],
    ["a top-level code", 403, { code: "forbidden", error: { message: "" } }, "error.backend.rejected", "La demande Tovrelin a été refusée.", "forbidden"],
    ["a 401 without message", 401, {}, "error.ai.signInRequired", "Connectez-vous pour utiliser les fonctions IA.", undefined],
    ["a 429", 429, null, "error.backend.tooManyRequests", "Trop de demandes. Réessayez dans une minute.", undefined],
    ["a 503 whose body is not JSON", 503, "<html>down</html>", "error.backend.unavailable", "Le service Tovrelin est temporairement indisponible.", undefined],
    ["another status", 404, [], "error.backend.rejected", "La demande Tovrelin a été refusée.", undefined],
  ])("%s", async (_name, status, body, key, message, code) => {
    const { fetcher } = recorder(reply(status, body as unknown));
    const error = await failure(client(fetcher).request("/api/x"));
    expect({ status: error.status, key: error.messageCode, message: error.message, code: error.code }).toEqual({ status, key, message, code });
    if (typeof body !== "string") expect(apiErrorMapping(status, body).message).toBe(message);
  });
});

describe("request", () => {
  it("sends the bearer token and Accept, and answers the parsed body", async () => {
    const { sent, fetcher } = recorder(reply(200, { ok: 1 }));
    await expect(client(fetcher).request("/api/me")).resolves.toEqual({ ok: 1 });
    expect(sent[0]!.url).toBe(`${OFFICIAL}/api/me`);
    expect(new Headers(sent[0]!.init.headers).get("Accept")).toBe("application/json");
    expect(sent[0]!.authorization).toBe("Bearer t1");
  });

  it("refuses an authenticated request without a session before sending anything", async () => {
    const { sent, fetcher } = recorder();
    const error = await failure(client(fetcher, { getAccessToken: () => null }).request("/api/me"));
    expect([error.status, error.messageCode]).toEqual([401, "error.account.signInRequired"]);
    expect(sent).toHaveLength(0);
  });

  it("renews once on a 401 and retries with the new token", async () => {
    const { sent, fetcher } = recorder(reply(401, {}), reply(200, { done: true }));
    const refresh = vi.fn(async () => "t2");
    await expect(client(fetcher, { refreshAccessToken: refresh }).request("/api/me")).resolves.toEqual({ done: true });
    expect(sent.map((s) => s.authorization)).toEqual(["Bearer t1", "Bearer t2"]);
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it("reports a second 401 through the mapping, without a third request", async () => {
    const { sent, fetcher } = recorder(reply(401, {}), reply(401, {}));
    const error = await failure(client(fetcher, { refreshAccessToken: async () => "t2" }).request("/api/me"));
    expect(error.messageCode).toBe("error.ai.signInRequired");
    expect(sent).toHaveLength(2);
  });

  it("fails with sessionExpired after one request when the renewal answers null", async () => {
    const { sent, fetcher } = recorder(reply(401, {}));
    const error = await failure(client(fetcher, { refreshAccessToken: async () => null }).request("/api/me"));
    expect([error.status, error.messageCode]).toEqual([401, "error.account.sessionExpired"]);
    expect(sent).toHaveLength(1);
  });

  it("passes a renewal's own failure through unchanged", async () => {
    const { fetcher } = recorder(reply(401, {}));
    const own = new TovrelinApiError("réseau", { messageCode: "error.backend.refreshNetwork" });
    await expect(client(fetcher, { refreshAccessToken: async () => Promise.reject(own) }).request("/api/me")).rejects.toBe(own);
  });

  it("answers text for the text kind", async () => {
    const { fetcher } = recorder(reply(200, "plain"));
    await expect(client(fetcher).request("/x", {}, false, "text")).resolves.toBe("plain");
  });

  it("turns a network failure into unreachable with the cause as detail", async () => {
    const { fetcher } = recorder(() => Promise.reject(new TypeError("Load failed " + "x".repeat(300))));
    const error = await failure(client(fetcher).request("/api/me"));
    expect(error.messageCode).toBe("error.backend.unreachable");
    const detail = String(error.messageParams?.detail);
    expect(detail.startsWith("TypeError: Load failed")).toBe(true);
    expect(detail).toHaveLength(160);
    expect(error.message).toBe(`Tovrelin est inaccessible. Vérifiez votre connexion Internet. (détail : ${detail})`);
    expect(error.status).toBeUndefined();
  });

  describe("with fake timers", () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());

    it("gives up after 20 s with unreachable and a detail naming the abort", async () => {
      const hanging = (init: RequestInit) =>
        new Promise<Response>((_resolve, reject) => init.signal!.addEventListener("abort", () => reject(init.signal!.reason)));
      const { fetcher } = recorder(hanging);
      const pending = failure(client(fetcher).request("/api/me"));
      await vi.advanceTimersByTimeAsync(REQUEST_TIMEOUT_MS - 1);
      let settled = false;
      void pending.then(() => (settled = true));
      await Promise.resolve();
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      const error = await pending;
      expect(error.messageCode).toBe("error.backend.unreachable");
      expect(String(error.messageParams?.detail)).toMatch(/^TimeoutError: /);
    });
  });
});

describe("the client's operations", () => {
  it("reads the configuration and refuses incomplete or invalid answers", async () => {
    const good = recorder(reply(200, { supabase_url: "https://auth.test", supabase_anon_key: "k" }));
    await expect(client(good.fetcher).configuration()).resolves.toEqual({ supabaseUrl: "https://auth.test", supabaseAnonKey: "k" });
    expect(good.sent[0]!.authorization).toBeNull();
    const incomplete = recorder(reply(200, { supabase_url: "https://auth.test" }));
    expect((await failure(client(incomplete.fetcher).configuration())).messageCode).toBe("error.config.incompleteResponse");
    const invalid = recorder(reply(200, [1]));
    expect((await failure(client(invalid.fetcher).configuration())).messageCode).toBe("error.config.invalidResponse");
  });

  it.each([
    ["12,000 characters", { text: "a".repeat(12_000) }, true],
    ["12,001 characters", { text: "a".repeat(12_001) }, false],
    ["an empty text", { text: "  " }, false],
    ["generate with an instruction and no text", { text: "", action: "generate", instruction: "Écris" }, true],
    ["translate without a language", { text: "a", action: "translate" }, false],
    ["custom with a blank instruction", { text: "a", action: "custom", instruction: " " }, false],
  ])("polish with %s", async (_name, req, sent) => {
    const { sent: log, fetcher } = recorder(reply(200, { text: " Poli " }));
    const outcome = client(fetcher).polish(req);
    if (sent) await expect(outcome).resolves.toBe("Poli");
    else await failure(outcome);
    expect(log).toHaveLength(sent ? 1 : 0);
  });

  it("polish leaves absent fields out and names the selected workspace", async () => {
    const { sent, fetcher } = recorder(reply(200, { text: "x" }));
    await client(fetcher, { getWorkspaceId: () => "w1" }).polish({ text: " bonjour " });
    expect(JSON.parse(String(sent[0]!.init.body))).toEqual({ text: "bonjour", action: "polish", style: "Clair", workspace_id: "w1" });
  });

  it("polish refuses locally when the workspace forbids cloud services", async () => {
    const { sent, fetcher } = recorder();
    expect((await failure(client(fetcher, { isCloudBlocked: () => true }).polish({ text: "a" }))).messageCode).toBe("settings.asr.cloudBlocked");
    expect(sent).toHaveLength(0);
  });

  it("answerMeeting sends the first 500 characters of the question", async () => {
    const { sent, fetcher } = recorder(reply(200, { answer: " Oui " }));
    await expect(client(fetcher).answerMeeting("q".repeat(600), { title: "Point", segments: [{ text: "a" }, { text: "b" }] })).resolves.toBe("Oui");
    const body = JSON.parse(String(sent[0]!.init.body));
    expect(body.question).toHaveLength(500);
    expect(body.transcript).toBe("a\nb");
  });

  it("answerMeeting sends the plain transcript with the speakers' names, cut at 40,000 characters, and the title cut at 200", async () => {
    const { sent, fetcher } = recorder(reply(200, { answer: "Lundi" }), reply(200, { answer: "Lundi" }));
    const participants = [{ id: "p1", label: "Intervenant 1", displayName: "Jeanne", isLocalUser: false }];
    const long = "x".repeat(50_000);
    await client(fetcher).answerMeeting("Quand ?", {
      title: "t".repeat(250),
      participants,
      segments: [{ text: "on livre lundi", speakerID: "p1" }, { text: "ok" }],
    });
    await client(fetcher).answerMeeting("Quand ?", { title: "Point", participants, segments: [{ text: long, speakerID: "p1" }] });
    const [first, second] = sent.map((s) => JSON.parse(String(s.init.body)) as { transcript: string; title: string });
    expect(first!.transcript).toBe("Jeanne : on livre lundi\nok");
    expect(first!.title).toHaveLength(200);
    expect(second!.transcript).toBe(`Jeanne : ${long}`.slice(0, 40_000));
  });

  it("answerMeeting reports an answer of only spaces as invalid", async () => {
    const { fetcher } = recorder(reply(200, { answer: "   " }));
    expect((await failure(client(fetcher).answerMeeting("Quand ?", { title: "Point", segments: [{ text: "a" }] }))).messageCode).toBe(
      "error.ai.invalidResponse",
    );
  });

  it("account keeps the memberships it can read", async () => {
    const { fetcher } = recorder(
      reply(200, {
        memberships: [
          { workspace_id: "w1", role: "owner", workspaces: { name: "Équipe" } },
          { role: "member", workspaces: { id: "w2" } },
          { workspace_id: "w3" },
          "junk",
        ],
      }),
    );
    await expect(client(fetcher).account()).resolves.toEqual({
      memberships: [
        { workspaceId: "w1", role: "owner", name: "Équipe" },
        { workspaceId: "w2", role: "member", name: "Espace Tovrelin" },
      ],
    });
  });

  it("refuses export and deletion answers of the wrong form without a status", async () => {
    const exported = recorder(reply(200, { format: "other" }));
    const e1 = await failure(client(exported.fetcher).exportAccountData());
    const deleted = recorder(reply(200, { deleted: "yes" }));
    const e2 = await failure(client(deleted.fetcher).deleteAccount("DELETE"));
    expect([e1.messageCode, e1.status, e2.messageCode, e2.status]).toEqual([
      "error.account.invalidResponse",
      undefined,
      "error.account.invalidResponse",
      undefined,
    ]);
    expect(deleted.sent[0]!.init.method).toBe("DELETE");
    expect(JSON.parse(String(deleted.sent[0]!.init.body))).toEqual({ confirmation: "DELETE" });
  });
});
