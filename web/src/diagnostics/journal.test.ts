import { beforeEach, describe, expect, it } from "vitest";
import { JOURNAL_LIMIT, appJournal, createJournaledFetch, installJournalHooks, journalAdd, journalLines, summarizeError } from "./journal";

beforeEach(() => {
  appJournal.length = 0;
});

describe("the journal", () => {
  it("keeps 300 entries: the 301st removes the oldest, the start entry", () => {
    installJournalHooks();
    expect(appJournal[0]?.message).toMatch(/^Application démarrée \(/);
    for (let i = 1; i < JOURNAL_LIMIT; i += 1) journalAdd("app", `entrée ${i}`);
    expect(appJournal).toHaveLength(300);
    journalAdd("app", "entrée 300");
    expect(appJournal).toHaveLength(300);
    expect(appJournal[0]?.message).toBe("entrée 1");
    expect(appJournal.at(-1)?.at).toMatch(/^\d\d:\d\d:\d\d\.\d{3}$/);
  });

  it.each([
    ["a plain value cut to 300 characters", "x".repeat(400), "x".repeat(300)],
    ["an error without stack lines", Object.assign(new TypeError("Load failed"), { stack: "TypeError: Load failed" }), "TypeError: Load failed"],
    [
      "an error with the second to fifth stack lines, blank ones dropped",
      Object.assign(new Error("boom"), { stack: "Error: boom\n  at a (x.js:1)\n\n  at b (x.js:2)\n  at c (x.js:3)\n  at d (x.js:4)" }),
      "Error: boom ⟵ at a (x.js:1) ⟵ at b (x.js:2) ⟵ at c (x.js:3)",
    ],
  ])("summarizes %s", (_name, value, expected) => {
    expect(summarizeError(value)).toBe(expected);
  });

  it("writes each request's method, address without query and time, never headers or bodies", async () => {
    const answered = createJournaledFetch(async () => new Response("{}", { status: 401 }));
    const failing = createJournaledFetch(async () => Promise.reject(new TypeError("Load failed")));
    const response = await answered("https://auth.test/auth/v1/token?grant_type=password&code=SECRET#frag", {
      method: "post",
      headers: { Authorization: "Bearer at_SECRET" },
      body: JSON.stringify({ password: "pw_SECRET" }),
    });
    expect(response.status).toBe(401);
    await expect(failing(new URL("https://service.test/api/me?token=SECRET"))).rejects.toThrow("Load failed");
    const lines = journalLines();
    expect(lines[0]).toMatch(/^\[[\d:.]+\] RÉSEAU — POST https:\/\/auth\.test\/auth\/v1\/token → HTTP 401 en \d+ ms$/);
    expect(lines[1]).toMatch(/^\[[\d:.]+\] RÉSEAU — GET https:\/\/service\.test\/api\/me → ÉCHEC en \d+ ms\n {4}↳ TypeError: Load failed/);
    expect(lines.join("\n")).not.toMatch(/SECRET|frag/);
  });

  it("reads as one line when empty", () => {
    expect(journalLines()).toEqual(["Journal vide : aucune requête ni erreur depuis le lancement."]);
  });
});
