import { describe, expect, it } from "vitest";
import type { StoredSession } from "../shell";
import { createPkceFlow } from "./pkce-flow";
import type { SecretVault } from "./secret-vault";

const SESSION: StoredSession = { accessToken: "a", refreshToken: "r", email: "e@x.fr" };
const callback = (code = "c1", recovery = false) => ({ kind: "authCallback" as const, code, recovery });

function memoryVault(failOn: "load" | "remove" | "save" | null = null) {
  const values = new Map<string, string>();
  const vault: SecretVault = {
    async load(key) {
      if (failOn === "load") throw { code: "secretVaultUnavailable" };
      return values.get(key) ?? null;
    },
    async save(key, value) {
      if (failOn === "save") throw { code: "secretVaultUnavailable" };
      values.set(key, value);
    },
    async remove(key) {
      if (failOn === "remove") throw { code: "secretVaultUnavailable" };
      values.delete(key);
    },
  };
  return { vault, values };
}

function setup(options: { failOn?: "load" | "remove" | "save"; exchange?: (code: string, verifier: string) => Promise<StoredSession> } = {}) {
  const { vault, values } = memoryVault(options.failOn ?? null);
  const exchanged: Array<[string, string]> = [];
  const accepted: Array<[StoredSession, boolean]> = [];
  let n = 0;
  const flow = createPkceFlow({
    vault,
    newVerifier: () => `verifier-${++n}`,
    exchangeCode: async (code, verifier) => {
      exchanged.push([code, verifier]);
      return options.exchange ? options.exchange(code, verifier) : SESSION;
    },
    acceptSession: async (session, recovery) => void accepted.push([session, recovery]),
  });
  return { flow, values, exchanged, accepted };
}

describe("PkceFlow", () => {
  it("saves the verifier, exchanges it once, ignores the same link again and refuses another", async () => {
    const { flow, values, exchanged, accepted } = setup();
    const { verifier, challenge } = await flow.begin();
    expect(values.get("auth-pkce-verifier")).toBe(verifier);
    expect(challenge).toMatch(/^[A-Za-z0-9_-]{43}$/);
    await expect(flow.handle(callback("c1", true))).resolves.toEqual({ kind: "signedIn", session: SESSION, recovery: true });
    expect(exchanged).toEqual([["c1", "verifier-1"]]);
    expect(accepted).toEqual([[SESSION, true]]);
    expect(values.size).toBe(0);
    await expect(flow.handle(callback("c1"))).resolves.toEqual({ kind: "ignored" });
    await expect(flow.handle(callback("c2"))).resolves.toEqual({ kind: "refused", reason: "noVerifier" });
  });

  it("ignores a duplicate callback queued behind the exchange, and refuses that link after a sign-out", async () => {
    let finish: (s: StoredSession) => void = () => undefined;
    const { flow, exchanged, accepted } = setup({ exchange: () => new Promise((resolve) => (finish = resolve)) });
    await flow.begin();
    // Links are handled one after the other, as the account hook queues them.
    const first = flow.handle(callback("c1"));
    const duplicate = first.then(() => flow.handle(callback("c1")));
    await new Promise((r) => setTimeout(r, 0));
    finish(SESSION);
    await expect(first).resolves.toMatchObject({ kind: "signedIn" });
    await expect(duplicate).resolves.toEqual({ kind: "ignored" });
    expect(exchanged).toHaveLength(1);
    expect(accepted).toHaveLength(1);
    await flow.invalidate();
    await expect(flow.handle(callback("c1"))).resolves.toEqual({ kind: "refused", reason: "noVerifier" });
  });

  it("a newer request replaces the verifier an older link needed", async () => {
    const { flow, exchanged } = setup();
    await flow.begin();
    await flow.begin();
    await flow.handle(callback());
    expect(exchanged).toEqual([["c1", "verifier-2"]]);
  });

  it("refuses with vaultFailed when the verifier cannot be read, before any exchange", async () => {
    const { flow, values, exchanged } = setup({ failOn: "load" });
    values.set("auth-pkce-verifier", "v");
    await expect(flow.handle(callback())).resolves.toMatchObject({ kind: "refused", reason: "vaultFailed" });
    expect(exchanged).toEqual([]);
  });

  it("signs in when the spent verifier cannot be removed afterwards", async () => {
    const { flow, values, accepted } = setup({ failOn: "remove" });
    values.set("auth-pkce-verifier", "v");
    await expect(flow.handle(callback())).resolves.toEqual({ kind: "signedIn", session: SESSION, recovery: false });
    expect(accepted).toEqual([[SESSION, false]]);
  });

  it("keeps the pending sign-in through a code the service refuses, for the user's own link", async () => {
    const { flow, values, exchanged, accepted } = setup({
      exchange: async (code) => (code === "real" ? SESSION : Promise.reject(new Error("invalid flow state"))),
    });
    await flow.begin();
    await expect(flow.handle(callback("forged"))).resolves.toMatchObject({ kind: "refused", reason: "exchangeFailed" });
    expect(values.get("auth-pkce-verifier")).toBe("verifier-1");
    await expect(flow.handle(callback("real"))).resolves.toEqual({ kind: "signedIn", session: SESSION, recovery: false });
    expect(exchanged).toEqual([
      ["forged", "verifier-1"],
      ["real", "verifier-1"],
    ]);
    expect(accepted).toEqual([[SESSION, false]]);
    expect(values.size).toBe(0);
  });

  it("leaves a newer request's verifier when an older exchange finishes", async () => {
    let finish: (s: StoredSession) => void = () => undefined;
    const { flow, values } = setup({ exchange: () => new Promise((resolve) => (finish = resolve)) });
    await flow.begin();
    const first = flow.handle(callback("c1"));
    await new Promise((r) => setTimeout(r, 0));
    await flow.begin();
    finish(SESSION);
    await expect(first).resolves.toMatchObject({ kind: "signedIn" });
    expect(values.get("auth-pkce-verifier")).toBe("verifier-2");
  });

  it("stops a request whose verifier cannot be saved", async () => {
    const { flow } = setup({ failOn: "save" });
    await expect(flow.begin()).rejects.toEqual({ code: "secretVaultUnavailable" });
  });

  it("passes rejections and invitations through", async () => {
    const { flow } = setup();
    await expect(flow.handle({ kind: "rejected", reason: "expired" })).resolves.toEqual({ kind: "refused", reason: "expired" });
    await expect(flow.handle({ kind: "teamInvite", token: "t", workspaceName: "W", issuer: null })).resolves.toEqual({
      kind: "invitation",
      token: "t",
      workspaceName: "W",
      issuer: null,
    });
  });

  it("refuses a failed exchange, ignores a callback during an exchange and voids one finished after a sign-out", async () => {
    let finish: (s: StoredSession) => void = () => undefined;
    const { flow, accepted } = setup({ exchange: () => new Promise((resolve) => (finish = resolve)) });
    await flow.begin();
    const first = flow.handle(callback("c1"));
    await new Promise((r) => setTimeout(r, 0));
    await expect(flow.handle(callback("c2"))).resolves.toEqual({ kind: "ignored" });
    await flow.invalidate();
    finish(SESSION);
    await expect(first).resolves.toEqual({ kind: "ignored" });
    expect(accepted).toEqual([]);

    const failing = setup({ exchange: async () => Promise.reject(new Error("invalid flow state")) });
    await failing.flow.begin();
    await expect(failing.flow.handle(callback())).resolves.toMatchObject({ kind: "refused", reason: "exchangeFailed" });
  });
});
