import { describe, expect, it } from "vitest";
import { TovrelinApiError } from "../account/api-error";
import { DEFAULT_POLICY } from "./policy";
import { type TeamTransport, createTeamClient } from "./team-client";

function transport(answer: unknown) {
  const sent: { path: string; method?: string; body?: unknown; kind?: string }[] = [];
  const t: TeamTransport = {
    request: <T>(path: string, init: RequestInit = {}, _auth?: boolean, kind?: "json" | "text") => {
      sent.push({ path, method: init.method, body: typeof init.body === "string" ? JSON.parse(init.body) : undefined, kind });
      return Promise.resolve(answer as T);
    },
  };
  return { client: createTeamClient(t), sent };
}

describe("TeamClient", () => {
  it.each<[string, (c: ReturnType<typeof createTeamClient>) => Promise<unknown>, unknown]>([
    ["an invitation answer without its token", (c) => c.invite("a@b.c", "ws", "member"), { token: "x" }],
    ["a list that is no array", (c) => c.members("ws"), { members: {} }],
    ["a member without its id", (c) => c.members("ws"), { members: [{ role: "member", created_at: "2026" }] }],
    ["an answer that is an array", (c) => c.dictionary("ws"), [{ entries: [] }]],
    ["usage without its days", (c) => c.usage("ws"), { members: [] }],
    ["a SCIM token without its address", (c) => c.createSCIMToken("ws"), { token: "t" }],
  ])("%s is the team service's unavailability", async (_label, call, answer) => {
    const failure = await call(transport(answer).client).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(TovrelinApiError);
    expect(failure).toMatchObject({ message: "Le service équipe est indisponible.", messageCode: "error.backend.unavailable" });
  });

  it("reads optional texts and counters leniently and nested e-mails from the profile", async () => {
    const members = await transport({
      members: [{ user_id: "u1", role: "owner", created_at: "2026-01-01", cost_center: 12, profiles: { email: "o@x.test" } }],
    }).client.members("ws");
    expect(members).toEqual([{ userId: "u1", role: "owner", createdAt: "2026-01-01", costCenter: null, email: "o@x.test" }]);
    const usage = await transport({
      period_days: 30,
      dictation_count: "9",
      duration_milliseconds: 7_200_000,
      days: [{ day: "2026-01-01", dictations: 2, durationMilliseconds: Infinity }],
      members: [{ user_id: "u1", dictations: 5, applications: [{ application_bundle: "firefox", insertions: 3 }] }],
    }).client.usage("ws");
    expect(usage).toMatchObject({ periodDays: 30, dictationCount: 0, durationMilliseconds: 7_200_000, memberCount: 0 });
    expect(usage.days).toEqual([{ day: "2026-01-01", dictations: 2, insertions: 0, durationMilliseconds: 0 }]);
    expect(usage.members[0]).toMatchObject({ userId: "u1", email: null, dictations: 5, applications: [{ applicationBundle: "firefox", insertions: 3 }] });
  });

  it("sends lists by query and changes as JSON bodies, keys in their order", async () => {
    const { client, sent } = transport({ policy: { disable_auto_tone: true } });
    await client.policy("w s/1");
    expect(await client.updatePolicy(DEFAULT_POLICY, "ws")).toEqual({ ...DEFAULT_POLICY, disableAutoTone: true });
    await client.removeMember("u1", "ws");
    await client.usageCSV("ws");
    expect(sent[0]).toMatchObject({ path: "/api/team-policies?workspace_id=w%20s%2F1", method: "GET" });
    expect(sent[1]!.method).toBe("PATCH");
    expect(Object.keys(sent[1]!.body as object).slice(-2)).toEqual(["ip_allowlist", "workspace_id"]);
    expect(sent[2]).toMatchObject({ path: "/api/team-members", method: "DELETE", body: { workspace_id: "ws", user_id: "u1" } });
    expect(sent[3]).toMatchObject({ path: "/api/team-usage?workspace_id=ws&format=csv", kind: "text" });
  });
});
