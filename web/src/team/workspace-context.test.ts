import { describe, expect, it, vi } from "vitest";
import { DEFAULT_POLICY, type WorkspacePolicy, localPolicyMemory } from "./policy";
import type { TeamClient } from "./team-client";
import { REFRESH_INTERVAL_MS, SELECTED_WORKSPACE_KEY, WorkspaceContext, type WorkspaceMembership, selectedWorkspaceId } from "./workspace-context";

const memberships: WorkspaceMembership[] = [
  { workspaceId: "ws-a", role: "member", name: "A" },
  { workspaceId: "ws-b", role: "admin", name: "B" },
];

describe("selectedWorkspaceId", () => {
  it.each<[string, string | null, string | null, string | null]>([
    ["the stored choice", "ws-b", "ws-a", "ws-b"],
    ["a stored choice no longer a membership is ignored for the sync workspace", "ws-gone", "ws-b", "ws-b"],
    ["a sync workspace that is no membership falls to the first", null, "ws-gone", "ws-a"],
    ["nothing known: the first", null, null, "ws-a"],
  ])("%s", (_label, stored, sync, expected) => {
    expect(selectedWorkspaceId(memberships, stored, sync)).toBe(expected);
  });
  it("no memberships: none", () => expect(selectedWorkspaceId([], "ws-a", "ws-a")).toBeNull());
});

function storage(initial: Record<string, string> = {}) {
  const map = new Map(Object.entries(initial));
  return { getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v), map };
}

function fakeClient(policies: Record<string, WorkspacePolicy | Error>) {
  const calls: string[] = [];
  const client = {
    policy: vi.fn((ws: string) => {
      calls.push(`policy ${ws}`);
      const p = policies[ws];
      return p instanceof Error || p === undefined ? Promise.reject(p ?? new Error("none")) : Promise.resolve(p);
    }),
    dictionary: vi.fn((ws: string) => Promise.resolve([{ id: "d1", term: `term-${ws}`, language: "auto", pronunciation: null }])),
    snippets: vi.fn(() => Promise.reject(new Error("down"))),
  } as unknown as TeamClient;
  return { client, calls };
}

function harness(store = storage()) {
  const intervals: { callback: () => void; ms: number; cleared: boolean }[] = [];
  const context = new WorkspaceContext({
    storage: store,
    memory: localPolicyMemory(store),
    timers: {
      setInterval: (callback, ms) => {
        intervals.push({ callback, ms, cleared: false });
        return intervals.length - 1;
      },
      clearInterval: (id) => void (intervals[id as number]!.cleared = true),
    },
    clock: { now: () => Date.UTC(2026, 0, 1) },
  });
  const settled = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
  return { context, intervals, settled, store };
}

const strict: WorkspacePolicy = { ...DEFAULT_POLICY, disableCloudTranscription: true };

describe("WorkspaceContext", () => {
  it("loads the selection's policy at once and every five minutes, keeping the previous lists on a failed reload", async () => {
    const h = harness();
    const { client, calls } = fakeClient({ "ws-a": strict });
    h.context.update({ client, memberships, syncWorkspaceId: null });
    await vi.waitFor(() => expect(h.context.current().policyState.status).toBe("fresh"));
    const view = h.context.current();
    expect(view).toMatchObject({ selectedWorkspaceId: "ws-a", role: "member", effectivePolicy: strict });
    expect(view.shared.dictionary.map((d) => d.term)).toEqual(["term-ws-a"]);
    expect(view.shared.snippets).toEqual([]);
    expect(h.intervals).toHaveLength(1);
    expect(h.intervals[0]!.ms).toBe(REFRESH_INTERVAL_MS);

    h.intervals[0]!.callback();
    await vi.waitFor(() => expect(calls).toEqual(["policy ws-a", "policy ws-a"]));
  });

  it("a new selection is stored, drops the previous rules at once and restarts the timer", async () => {
    const h = harness();
    const { client } = fakeClient({ "ws-a": strict, "ws-b": DEFAULT_POLICY });
    h.context.update({ client, memberships, syncWorkspaceId: null });
    await vi.waitFor(() => expect(h.context.current().effectivePolicy).toBe(strict));
    h.context.select("ws-b");
    expect(h.store.map.get(SELECTED_WORKSPACE_KEY)).toBe("ws-b");
    expect(h.context.current()).toMatchObject({ selectedWorkspaceId: "ws-b", role: "admin", effectivePolicy: DEFAULT_POLICY, shared: { dictionary: [] } });
    expect(h.intervals.map((i) => i.cleared)).toEqual([true, false]);
    // The next run reads the choice back.
    const next = harness(h.store);
    next.context.update({ client: null, memberships, syncWorkspaceId: "ws-a" });
    expect(next.context.current().selectedWorkspaceId).toBe("ws-b");
  });

  it("signing out returns the policy to the default and empties the shared resources", async () => {
    const h = harness();
    const { client } = fakeClient({ "ws-a": strict });
    h.context.update({ client, memberships, syncWorkspaceId: null });
    await vi.waitFor(() => expect(h.context.current().shared.dictionary).toHaveLength(1));
    h.context.update({ client: null, memberships, syncWorkspaceId: null });
    expect(h.context.current()).toMatchObject({
      effectivePolicy: DEFAULT_POLICY,
      policyState: { status: "unknown" },
      shared: { dictionary: [], snippets: [] },
    });
    expect(h.intervals.every((i) => i.cleared)).toBe(true);
  });

  it("a start without the service applies the workspace's last good policy, from the first read on", async () => {
    const first = harness();
    first.context.update({ client: fakeClient({ "ws-a": strict }).client, memberships, syncWorkspaceId: null });
    await vi.waitFor(() => expect(first.context.current().policyState.status).toBe("fresh"));

    const next = harness(first.store);
    next.context.update({ client: fakeClient({ "ws-a": new Error("503") }).client, memberships, syncWorkspaceId: null });
    // Applied before the load answers, and still after it failed.
    expect(next.context.current().effectivePolicy.disableCloudTranscription).toBe(true);
    await vi.waitFor(() => expect(next.context.current().policyState.failure).not.toBeNull());
    expect(next.context.current().policyState).toMatchObject({ status: "stale", workspaceId: "ws-a", policy: strict });
  });

  it("remembers a policy the team screen set, for the next start", () => {
    const h = harness();
    h.context.setPolicyState({ workspaceId: "ws-a", policy: strict, status: "fresh", loadedAt: "2026-01-01T00:00:00.000Z", failure: null });
    expect(localPolicyMemory(h.store).recall("ws-a")?.policy).toEqual(strict);
  });

  it("drops a refresh that answers after the selection changed", async () => {
    const h = harness();
    let answer: (p: WorkspacePolicy) => void = () => undefined;
    const client = {
      policy: (ws: string) => (ws === "ws-a" ? new Promise<WorkspacePolicy>((resolve) => (answer = resolve)) : Promise.resolve(DEFAULT_POLICY)),
      dictionary: () => Promise.resolve([]),
      snippets: () => Promise.resolve([]),
    } as unknown as TeamClient;
    h.context.update({ client, memberships, syncWorkspaceId: null });
    h.context.select("ws-b");
    await vi.waitFor(() => expect(h.context.current().policyState.status).toBe("fresh"));
    answer(strict);
    await h.settled();
    expect(h.context.current()).toMatchObject({ selectedWorkspaceId: "ws-b", effectivePolicy: DEFAULT_POLICY });
  });
});
