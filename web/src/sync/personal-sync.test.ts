import { describe, expect, it } from "vitest";
import { TovrelinApiError } from "../account/api-error";
import { defaultLibrary, type Library } from "../library/library";
import type { PersonalSyncClient } from "./client";
import { type FetchedResource, type SyncMutation, idempotencyKey } from "./contract";
import { PersonalSync } from "./personal-sync";

const SID = "0f8fad5b-d9cb-469f-a165-70867728950e";

function harness(options: { fetch?: () => Promise<FetchedResource[]>; push?: (m: SyncMutation) => Promise<void> } = {}) {
  let library: Library = { ...defaultLibrary(), session: { accessToken: "a", refreshToken: null, email: "me@x.test" } as Library["session"] };
  const writes: Library[] = [];
  const toasts: string[] = [];
  const pushedKeys: string[] = [];
  const client: PersonalSyncClient = {
    fetchAll: options.fetch ?? (() => Promise.resolve([])),
    push: async (_ws, m) => {
      pushedKeys.push(idempotencyKey(m.device_id, m.resource_type, m.resource_id, m.version));
      await (options.push ?? (() => Promise.resolve()))(m);
    },
  };
  let n = 0;
  const engine = new PersonalSync({
    library: () => library,
    write: (next) => {
      library = next;
      writes.push(next);
      return Promise.resolve();
    },
    client: () => client,
    memberships: () => Promise.resolve([{ workspaceId: "ws", name: "Acme" }]),
    policy: () => null,
    signedIn: () => library.session !== null,
    toast: (text) => void toasts.push(text),
    notify: () => undefined,
    t: () => (key, params) => (params ? `${key} ${JSON.stringify(params)}` : key),
    errorText: (e) => (e instanceof Error ? e.message : String(e)),
    now: () => "2026-04-01T10:00:00.000Z",
    uuid: () => `00000000-0000-4000-8000-${String(++n).padStart(12, "0")}`,
    systemLanguages: () => ["en-US"],
  });
  // What the root's commit does: record, write, then hand the mutations back.
  const commit = async (next: Library) => {
    const recorded = engine.record(library, next);
    library = recorded.library;
    writes.push(library);
    engine.committed(recorded.mutations);
    await Promise.resolve();
  };
  return {
    engine,
    commit,
    get library() {
      return library;
    },
    writes,
    toasts,
    pushedKeys,
  };
}

describe("PersonalSync", () => {
  it("switching on with an empty library and workspace pushes the global style alone, then says so", async () => {
    const h = harness();
    await h.engine.setPersonalSyncEnabled(true);
    expect(h.library.settings.personalSyncEnabled).toBe(true);
    expect(h.library.personalSync).toMatchObject({ workspaceId: "ws", deviceId: "00000000-0000-4000-8000-000000000001", pendingMutations: [] });
    expect(h.pushedKeys).toHaveLength(1);
    expect(h.toasts).toEqual(['account.toast.syncDone {"workspace":"Acme"}']);
  });

  it("switching on while the service cannot be reached says why and leaves sync off", async () => {
    const h = harness({ fetch: () => Promise.reject(new TovrelinApiError("Tovrelin est inaccessible.")) });
    await h.engine.setPersonalSyncEnabled(true);
    expect(h.library.settings.personalSyncEnabled).toBe(false);
    expect(h.writes).toEqual([]);
    expect(h.toasts).toEqual(['account.toast.syncFailed {"detail":"Tovrelin est inaccessible."}']);
  });

  it("a failed background push keeps every mutation and sends them again with the same keys", async () => {
    let fail = true;
    const h = harness({ push: () => (fail ? Promise.reject(new TovrelinApiError("Serveur", { status: 500 })) : Promise.resolve()) });
    fail = false;
    await h.engine.setPersonalSyncEnabled(true);
    fail = true;
    h.pushedKeys.length = 0;
    await h.commit({ ...h.library, snippets: [{ id: SID, trigger: "sig", content: "Hi" }] });
    await expect.poll(() => h.toasts.at(-1)).toBe('account.toast.syncPending {"detail":"Serveur"}');
    expect(h.library.personalSync.pendingMutations).toHaveLength(1);
    const firstKeys = [...h.pushedKeys];
    fail = false;
    await h.engine.pushPendingMutations();
    expect(h.pushedKeys.slice(firstKeys.length)).toEqual(firstKeys);
    expect(h.library.personalSync.pendingMutations).toEqual([]);
  });

  it("merges into the library as it stands after the fetch, and runs one at a time", async () => {
    let answer: (r: FetchedResource[]) => void = () => undefined;
    let fetches = 0;
    const h = harness({
      fetch: () => {
        fetches += 1;
        return fetches === 1 ? Promise.resolve([]) : new Promise((resolve) => (answer = resolve));
      },
    });
    await h.engine.setPersonalSyncEnabled(true);
    const run = h.engine.syncNow();
    const second = h.engine.syncNow();
    await expect.poll(() => fetches).toBe(2);
    // An edit made while the fetch is out.
    await h.commit({ ...h.library, dictionaryWords: ["Kubernetes"] });
    answer([
      {
        resource_type: "snippet",
        resource_id: SID,
        version: 1,
        device_id: "dev-b",
        occurred_at: "2026-04-01T09:00:00Z",
        payload: { id: SID, trigger: "t", content: "c" },
        deleted_at: null,
      },
    ]);
    await run;
    expect(h.library.dictionaryWords).toEqual(["Kubernetes"]);
    expect(h.library.snippets.map((s) => s.id)).toEqual([SID]);
    // The second run started only after the first ended.
    await expect.poll(() => fetches).toBe(3);
    answer([]);
    await second;
  });

  it("answers a conflict on push by fetching, merging and pushing its change once more above theirs", async () => {
    const remote: FetchedResource[][] = [];
    const pushed: SyncMutation[] = [];
    let answer = (_m: SyncMutation): Promise<void> => Promise.resolve();
    const h = harness({ fetch: () => Promise.resolve(remote.shift() ?? []), push: (m) => answer(m) });
    await h.engine.setPersonalSyncEnabled(true);
    answer = () => Promise.reject(new TovrelinApiError("Serveur", { status: 500 }));
    await h.commit({ ...h.library, snippets: [{ id: SID, trigger: "sig", content: "Mine" }] });
    await expect.poll(() => h.toasts.at(-1)).toBe('account.toast.syncPending {"detail":"Serveur"}');

    // Another device stores version 1 between this run's fetch and its push.
    const theirs: FetchedResource = {
      resource_type: "snippet",
      resource_id: SID,
      version: 1,
      device_id: "dev-b",
      occurred_at: "2026-04-01T09:00:00Z",
      payload: { id: SID, trigger: "sig", content: "Theirs" },
      deleted_at: null,
    };
    remote.push([], [theirs]);
    answer = (m) => {
      pushed.push(m);
      return m.version === 1 ? Promise.reject(new TovrelinApiError("Conflit", { status: 409 })) : Promise.resolve();
    };
    h.pushedKeys.length = 0;
    await h.engine.syncNow();
    expect(remote).toEqual([]);
    expect(pushed.map((m) => [m.version, m.payload?.content])).toEqual([
      [1, "Mine"],
      [2, "Mine"],
    ]);
    expect(new Set(h.pushedKeys).size).toBe(2);
    expect(h.library.personalSync.pendingMutations).toEqual([]);
    expect(h.toasts.at(-1)).toBe('account.toast.syncDone {"workspace":"Acme"}');
  });

  it("leaves an item past the size limit unsynced and says so once", async () => {
    const pushed: string[] = [];
    const h = harness({ push: (m) => Promise.resolve(void pushed.push(m.resource_type)) });
    await h.engine.setPersonalSyncEnabled(true);
    pushed.length = 0;
    const big = { id: SID, trigger: "big", content: "x".repeat(20_001) };
    await h.commit({ ...h.library, snippets: [big] });
    await h.commit({ ...h.library, dictionaryWords: ["Kubernetes"] });
    expect(h.toasts.filter((t) => t === "account.toast.syncTooLarge")).toHaveLength(1);
    await expect.poll(() => h.library.personalSync.pendingMutations).toEqual([]);
    expect(pushed).toEqual(["dictionary_alias"]);
  });
});
