import { describe, expect, it } from "vitest";
import type { StoredSession } from "../library/library";
import { SessionRefreshError, createSessionRefresher } from "./session-refresh";

const OLD: StoredSession = { accessToken: "old", refreshToken: "r1", email: "e@x.fr" };
const NEW: StoredSession = { accessToken: "new", refreshToken: "r2", email: "e@x.fr" };

function setup(renew: (s: StoredSession) => Promise<StoredSession>, configured = true) {
  let session: StoredSession | null = OLD;
  const log: string[] = [];
  const refresh = createSessionRefresher({
    currentSession: () => session,
    authConfigured: () => configured,
    renew: (s) => {
      log.push("renew");
      return renew(s);
    },
    storeSession: async () => void log.push("store"),
    clearSession: async () => void log.push("clear"),
    adoptSession: async (s) => {
      session = s;
      log.push(s ? "adopt" : "signOut");
    },
  });
  return { refresh, log, session: () => session };
}

describe("refreshSession", () => {
  it("shares one renewal between concurrent callers", async () => {
    const { refresh, log, session } = setup(async () => NEW);
    const [a, b] = await Promise.all([refresh(), refresh()]);
    expect([a, b]).toEqual(["new", "new"]);
    expect(log).toEqual(["renew", "store", "adopt"]);
    expect(session()).toEqual(NEW);
    await refresh();
    expect(log.filter((l) => l === "renew")).toHaveLength(2);
  });

  it("answers null without a configured authentication service", async () => {
    const { refresh, log } = setup(async () => NEW, false);
    expect(await refresh()).toBeNull();
    expect(log).toEqual([]);
  });

  it.each([
    ["a refusal by the authentication service", new SessionRefreshError("refusé", 401, true), ["renew", "clear", "signOut"], null],
    ["a server failure", new SessionRefreshError("panne", 503, false), ["renew"], OLD],
    ["an unreachable network", new TypeError("Failed to fetch"), ["renew"], OLD],
    ["a plain 401 answer", Object.assign(new Error("401"), { status: 401 }), ["renew", "clear", "signOut"], null],
    ["a plain 502 answer", Object.assign(new Error("502"), { status: 502 }), ["renew"], OLD],
  ])("after %s", async (_label, error, expectedLog, expectedSession) => {
    const { refresh, log, session } = setup(async () => {
      throw error;
    });
    await expect(refresh()).rejects.toBe(error);
    expect(log).toEqual(expectedLog);
    expect(session()).toEqual(expectedSession);
  });
});
