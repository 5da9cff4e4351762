import { describe, expect, it } from "vitest";
import { DEFAULT_POLICY, INITIAL_POLICY_STATE, type WorkspacePolicy } from "./policy";
import { loadTeamSnapshot } from "./snapshot";
import type { TeamClient } from "./team-client";

function client(policy: WorkspacePolicy | Error) {
  const asked: string[] = [];
  const answer =
    <T>(name: string, value: T) =>
    () => {
      asked.push(name);
      return Promise.resolve(value);
    };
  const c = {
    policy: () => {
      asked.push("policy");
      return policy instanceof Error ? Promise.reject(policy) : Promise.resolve(policy);
    },
    members: answer("members", []),
    dictionary: answer("dictionary", []),
    snippets: () => {
      asked.push("snippets");
      return Promise.reject(new Error("down"));
    },
    invitations: answer("invitations", []),
    auditEvents: answer("auditEvents", []),
    usage: answer("usage", { members: [] }),
  } as unknown as TeamClient;
  return { c, asked };
}

describe("loadTeamSnapshot", () => {
  const load = (policy: WorkspacePolicy | Error, canAdminister: boolean, isCurrent = () => true) => {
    const { c, asked } = client(policy);
    return loadTeamSnapshot(c, "ws", { canAdminister, previousPolicyState: INITIAL_POLICY_STATE, isCurrent }).then((s) => ({ s, asked }));
  };

  it.each<[string, WorkspacePolicy | Error, boolean, string, string]>([
    ["an administrator", DEFAULT_POLICY, true, "ready", "ready"],
    ["usage hidden by policy", { ...DEFAULT_POLICY, hideUsageDashboard: true }, true, "skipped:policy", "ready"],
    ["the policy unknown", new Error("503"), true, "skipped:policyUnknown", "ready"],
    ["a member", DEFAULT_POLICY, false, "skipped:role", "skipped:role"],
  ])("%s", async (_label, policy, admin, usage, invitations) => {
    const { s, asked } = await load(policy, admin);
    const state = (r: { status: string; reason?: string }) => (r.status === "skipped" ? `skipped:${r.reason}` : r.status);
    expect(state(s!.usage)).toBe(usage);
    expect(state(s!.invitations)).toBe(invitations);
    // A part kept out is never asked.
    expect(asked.includes("usage")).toBe(usage === "ready");
    expect(asked.includes("invitations")).toBe(invitations === "ready");
    expect(s!.snippets.status).toBe("error");
  });

  it("drops everything once another workspace is chosen", async () => {
    const { s, asked } = await load(DEFAULT_POLICY, true, () => false);
    expect(s).toBeNull();
    expect(asked).not.toContain("usage");
  });
});
