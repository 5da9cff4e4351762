import { describe, expect, it } from "vitest";
import { DEFAULT_POLICY, INITIAL_POLICY_STATE, type PolicyState } from "./policy";
import { TeamDigest, localDay, shouldSendTeamDigest, teamDigestText, wordsDictatedSince } from "./digest";
import type { TeamUsage } from "./team-client";

const fresh: PolicyState = { workspaceId: "ws", policy: DEFAULT_POLICY, status: "fresh", loadedAt: null, failure: null };
const base = { categoryEnabled: true, role: "admin", policyState: fresh, workspaceId: "ws", lastAttemptDay: null, today: "2026-04-01" };

describe("shouldSendTeamDigest", () => {
  it.each<[string, Partial<typeof base>, boolean]>([
    ["an administrator, first time today", {}, true],
    ["the category off", { categoryEnabled: false }, false],
    ["a member", { role: "member" }, false],
    ["no workspace", { workspaceId: null as unknown as string }, false],
    ["another workspace's policy", { policyState: { ...fresh, workspaceId: "other" } }, false],
    ["an unknown policy", { policyState: { ...INITIAL_POLICY_STATE, workspaceId: "ws" } }, false],
    ["a stale policy", { policyState: { ...fresh, status: "stale" } }, true],
    ["usage hidden by policy", { policyState: { ...fresh, policy: { ...DEFAULT_POLICY, hideUsageDashboard: true } } }, false],
    ["already tried today", { lastAttemptDay: "2026-04-01" as unknown as null }, false],
    ["tried yesterday", { lastAttemptDay: "2026-03-31" as unknown as null }, true],
  ])("%s: %s", (_label, change, expected) => {
    expect(shouldSendTeamDigest({ ...base, ...change })).toBe(expected);
  });
});

const usage: TeamUsage = {
  periodDays: 30,
  memberCount: 2,
  activeMemberCount: 2,
  dictationCount: 12,
  insertionCount: 9,
  durationMilliseconds: 0,
  days: [],
  members: [
    { userId: "b", email: "b@x.test", costCenter: null, dictations: 5, insertions: 0, durationMilliseconds: 0, applications: [] },
    { userId: "a", email: null, costCenter: null, dictations: 5, insertions: 0, durationMilliseconds: 0, applications: [] },
  ],
};
const t = (key: string, params?: Record<string, string | number>) => `${key}${JSON.stringify(params ?? {})}`;

describe("the digest", () => {
  it("counts the words of the period and names the leader, ties by user id", () => {
    const now = Date.UTC(2026, 3, 1, 12);
    const history = [
      { date: "2026-03-31T12:00:00Z", text: "  un deux\ttrois " },
      { date: "2026-01-01T12:00:00Z", text: "trop ancien" },
    ];
    expect(wordsDictatedSince(history, 30, now)).toBe(3);
    expect(teamDigestText(usage, 3, null, t)).toEqual({
      title: 'notification.teamDigest.title{"days":30}',
      body: 'notification.teamDigest.dictations{"count":12} · notification.teamDigest.words{"count":3} · notification.teamDigest.leader{"name":"a","count":5}',
    });
    expect(localDay(new Date(2026, 0, 5, 23, 59))).toBe("2026-01-05");
  });

  it("is attempted once a day, and again at the next change after a failed usage request", async () => {
    const digest = new TeamDigest();
    const shown: string[] = [];
    let fail = true;
    const input = {
      ...base,
      snapshotUsage: null,
      usage: () => (fail ? Promise.reject(new Error("down")) : Promise.resolve(usage)),
      history: [],
      accountEmail: "b@x.test",
      t,
      notify: (title: string) => Promise.resolve(shown.push(title) > 0),
      stillSelected: () => true,
      now: new Date(2026, 3, 1, 9),
    };
    await digest.check(input);
    expect(shown).toEqual([]);
    fail = false;
    await digest.check(input);
    await digest.check(input);
    expect(shown).toHaveLength(1);
  });
});
