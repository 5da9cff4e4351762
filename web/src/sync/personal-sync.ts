// Personal sync's runs: the mutations each library change makes, their
// background push, the fetch-and-merge run, and switching sync on and off.
import type { Translate } from "../i18n/translate";
import type { Library } from "../library/library";
import { type WorkspacePolicy, personalSyncAllowed } from "../team/policy";
import type { PersonalSyncClient } from "./client";
import type { SyncMutation } from "./contract";
import { computeSyncMutations, mergeRemoteResources, pendingOf } from "./engine";

export interface SyncMembership {
  workspaceId: string;
  name: string;
}

export interface PersonalSyncDependencies {
  library(): Library;
  // Replaces the state and writes the store file, without computing mutations.
  write(next: Library): Promise<void>;
  client(): PersonalSyncClient | null;
  memberships(): Promise<SyncMembership[]>;
  // The selected workspace's policy; null without one.
  policy(): WorkspacePolicy | null;
  signedIn(): boolean;
  toast(text: string): void;
  // A notification of the given category (shown only when switched on).
  notify(category: "syncFinished", title: string, body: string): void;
  t(): Translate;
  errorText(error: unknown): string;
  now(): string;
  uuid(): string;
  systemLanguages(): readonly string[];
  onSyncing?(syncing: boolean): void;
}

const isConflict = (error: unknown) => typeof error === "object" && error !== null && (error as { status?: unknown }).status === 409;
const sameMutation = (a: SyncMutation, b: SyncMutation) => a.resource_type === b.resource_type && a.resource_id === b.resource_id && a.version === b.version;

export class PersonalSync {
  private runs: Promise<void> = Promise.resolve();
  private noticedOversize = new Set<string>();
  syncing = false;

  constructor(private readonly deps: PersonalSyncDependencies) {}

  private allowed(): boolean {
    const policy = this.deps.policy();
    return policy === null || personalSyncAllowed(policy);
  }

  // The commit's recorder: the library with its new pending mutations.
  record(previous: Library, next: Library): { library: Library; mutations: SyncMutation[] } {
    const change = computeSyncMutations(previous, next, this.deps.now(), this.deps.policy(), {
      uuid: () => this.deps.uuid(),
      systemLanguages: this.deps.systemLanguages(),
    });
    const fresh = change.oversize.filter((key) => !this.noticedOversize.has(key));
    this.noticedOversize = new Set(change.oversize);
    if (fresh.length > 0) this.deps.toast(this.deps.t()("account.toast.syncTooLarge"));
    return { library: change.library, mutations: change.mutations };
  }

  // After the commit's write: its mutations go out in the background.
  committed(mutations: readonly unknown[]): void {
    if (mutations.length === 0) return;
    this.pushPendingMutations().catch((error: unknown) => {
      if (isConflict(error)) void this.syncNow();
      else this.deps.toast(this.deps.t()("account.toast.syncPending", { detail: this.deps.errorText(error) }));
    });
  }

  async pushPendingMutations(): Promise<void> {
    const { deps } = this;
    const start = deps.library();
    const client = deps.client();
    const ws = start.personalSync.workspaceId;
    if (!start.settings.personalSyncEnabled || !ws || !deps.signedIn() || !client || !this.allowed()) return;
    const batch = pendingOf(start);
    for (const mutation of batch) await client.push(ws, mutation);
    const current = deps.library();
    const pendingMutations = current.personalSync.pendingMutations.filter((m) => !batch.some((sent) => sameMutation(sent, m as SyncMutation)));
    await deps.write({ ...current, personalSync: { ...current.personalSync, pendingMutations, lastSyncedAt: deps.now() } });
  }

  // One run at a time: a run asked while another goes waits for it.
  runPersonalSync(prepare: (membership: SyncMembership, library: Library) => Library): Promise<void> {
    const run = this.runs.then(() => this.runOnce(prepare));
    this.runs = run.catch(() => undefined);
    return run;
  }

  private setSyncing(on: boolean) {
    this.syncing = on;
    this.deps.onSyncing?.(on);
  }

  private async fetchAndMerge(client: PersonalSyncClient, membership: SyncMembership, prepare: (m: SyncMembership, l: Library) => Library) {
    const { deps } = this;
    const resources = await client.fetchAll(membership.workspaceId);
    // Merged into the library as it stands now, so edits made during the fetch stay.
    const now = deps.now();
    const merged = mergeRemoteResources(prepare(membership, deps.library()), resources, deps.policy(), now);
    const { library } = computeSyncMutations(merged, merged, now, deps.policy(), { uuid: () => deps.uuid(), systemLanguages: deps.systemLanguages() });
    await deps.write(library);
  }

  private async runOnce(prepare: (membership: SyncMembership, library: Library) => Library): Promise<void> {
    const { deps } = this;
    if (!this.allowed()) return;
    this.setSyncing(true);
    try {
      const client = deps.client();
      if (!client) throw new Error(deps.t()("account.toast.syncSignInRequired"));
      const memberships = await deps.memberships();
      const wanted = deps.library().personalSync.workspaceId;
      const membership = memberships.find((m) => m.workspaceId === wanted) ?? memberships[0];
      if (!membership) throw new Error(deps.t()("account.error.noWorkspace"));
      await this.fetchAndMerge(client, membership, prepare);
      try {
        await this.pushPendingMutations();
      } catch (error) {
        // Someone pushed between the fetch and the push: merge their change
        // (re-basing ours above it) and push once more.
        if (!isConflict(error)) throw error;
        await this.fetchAndMerge(client, membership, (_m, library) => library);
        await this.pushPendingMutations();
      }
      const text = deps.t()("account.toast.syncDone", { workspace: membership.name });
      deps.toast(text);
      deps.notify("syncFinished", "Tovrelin", text);
    } catch (error) {
      deps.toast(deps.t()("account.toast.syncFailed", { detail: deps.errorText(error) }));
    } finally {
      this.setSyncing(false);
    }
  }

  private prepareWith(enable: boolean) {
    return (membership: SyncMembership, library: Library): Library => ({
      ...library,
      settings: enable ? { ...library.settings, personalSyncEnabled: true } : library.settings,
      personalSync: {
        ...library.personalSync,
        workspaceId: membership.workspaceId,
        deviceId: library.personalSync.deviceId || this.deps.uuid(),
      },
    });
  }

  async setPersonalSyncEnabled(on: boolean): Promise<void> {
    const { deps } = this;
    if (!on) {
      const current = deps.library();
      await deps.write({ ...current, settings: { ...current.settings, personalSyncEnabled: false } });
      deps.toast(deps.t()("account.toast.syncDisabled"));
      return;
    }
    if (!deps.signedIn()) {
      deps.toast(deps.t()("account.toast.syncSignInRequired"));
      return;
    }
    await this.runPersonalSync(this.prepareWith(true));
  }

  async syncNow(): Promise<void> {
    if (!this.deps.signedIn() || !this.deps.library().settings.personalSyncEnabled) return;
    await this.runPersonalSync(this.prepareWith(false));
  }
}
