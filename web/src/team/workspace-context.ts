// Which team workspace governs this computer: the selection among the
// memberships, its policy kept fresh every five minutes, the team screen's
// last snapshot and the shared dictionary and snippets for the text pipeline.
// Kept outside React so that every reader sees the change at once.
import {
  DEFAULT_POLICY,
  INITIAL_POLICY_STATE,
  type PolicyMemory,
  type PolicyState,
  type WorkspacePolicy,
  effectivePolicy,
  loadPolicyState,
  recalledPolicyState,
} from "./policy";
import type { TeamClient, TeamDictionaryEntry, TeamSnippet } from "./team-client";
import type { TeamSnapshot } from "./snapshot";

export const REFRESH_INTERVAL_MS = 300_000;
export const SELECTED_WORKSPACE_KEY = "tovrelin.team.selectedWorkspace";

export interface WorkspaceMembership {
  workspaceId: string;
  role: string;
  name: string;
}

export interface SharedResources {
  dictionary: readonly TeamDictionaryEntry[];
  snippets: readonly TeamSnippet[];
}
export const NO_SHARED_RESOURCES: SharedResources = Object.freeze({ dictionary: [], snippets: [] });

export function selectedWorkspaceId(memberships: readonly WorkspaceMembership[], stored: string | null, syncWorkspaceId: string | null): string | null {
  const known = (id: string | null) => id !== null && memberships.some((m) => m.workspaceId === id);
  if (known(stored)) return stored;
  if (known(syncWorkspaceId)) return syncWorkspaceId;
  return memberships[0]?.workspaceId ?? null;
}

function readChoice(storage: ContextDependencies["storage"]): string | null {
  try {
    return storage?.getItem(SELECTED_WORKSPACE_KEY) ?? null;
  } catch {
    return null;
  }
}

export interface ContextTimers {
  setInterval(callback: () => void, ms: number): unknown;
  clearInterval(id: unknown): void;
}

export interface ContextDependencies {
  storage: Pick<Storage, "getItem" | "setItem"> | null;
  memory: PolicyMemory | null;
  timers: ContextTimers;
  clock: { now(): number };
}

export interface ContextInputs {
  client: TeamClient | null;
  memberships: readonly WorkspaceMembership[];
  syncWorkspaceId: string | null;
}

export interface WorkspaceView {
  selectedWorkspaceId: string | null;
  role: string | null;
  policyState: PolicyState;
  effectivePolicy: WorkspacePolicy;
  snapshot: TeamSnapshot | null;
  shared: SharedResources;
}

export class WorkspaceContext {
  private inputs: ContextInputs = { client: null, memberships: [], syncWorkspaceId: null };
  private stored: string | null;
  private view: WorkspaceView;
  private timer: unknown = null;
  private generation = 0;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly deps: ContextDependencies) {
    this.stored = readChoice(deps.storage);
    this.view = {
      selectedWorkspaceId: null,
      role: null,
      policyState: INITIAL_POLICY_STATE,
      effectivePolicy: DEFAULT_POLICY,
      snapshot: null,
      shared: NO_SHARED_RESOURCES,
    };
  }

  current(): WorkspaceView {
    return this.view;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  update(inputs: ContextInputs): void {
    const previous = this.inputs;
    this.inputs = inputs;
    const clientChanged = previous.client !== inputs.client;
    this.recompute(clientChanged);
  }

  select(workspaceId: string): void {
    try {
      this.deps.storage?.setItem(SELECTED_WORKSPACE_KEY, workspaceId);
    } catch {
      // The choice holds for this run all the same.
    }
    this.stored = workspaceId;
    this.recompute(false);
  }

  setPolicyState(state: PolicyState): void {
    if (state.status === "fresh" && state.workspaceId !== null && state.loadedAt !== null) {
      try {
        this.deps.memory?.remember(state.workspaceId, state.policy, state.loadedAt);
      } catch {
        // Applied all the same; only the next offline start misses it.
      }
    }
    this.publish({ ...this.view, policyState: state, effectivePolicy: effectivePolicy(state, this.view.selectedWorkspaceId) });
  }

  setSnapshot(snapshot: TeamSnapshot): void {
    if (snapshot.workspaceId !== this.view.selectedWorkspaceId) return;
    const { dictionary, snippets } = snapshot;
    const shared = dictionary.status === "ready" && snippets.status === "ready" ? { dictionary: dictionary.data, snippets: snippets.data } : this.view.shared;
    this.publish({ ...this.view, snapshot, shared });
  }

  // Reloads the policy and the shared resources of the selection now.
  async refresh(): Promise<void> {
    const { client } = this.inputs;
    const ws = this.view.selectedWorkspaceId;
    if (!client || ws === null) return;
    const generation = this.generation;
    const quiet = <T>(p: Promise<T>) =>
      p.then(
        (v): T | null => v,
        () => null,
      );
    const [state, dictionary, snippets] = await Promise.all([
      loadPolicyState((id) => client.policy(id), ws, this.view.policyState, this.deps.clock, this.deps.memory),
      quiet(client.dictionary(ws)),
      quiet(client.snippets(ws)),
    ]);
    if (generation !== this.generation) return;
    const shared = { dictionary: dictionary ?? this.view.shared.dictionary, snippets: snippets ?? this.view.shared.snippets };
    this.publish({ ...this.view, policyState: state, effectivePolicy: effectivePolicy(state, ws), shared });
  }

  dispose(): void {
    this.stopTimer();
    this.generation += 1;
    this.listeners.clear();
  }

  private recompute(clientChanged: boolean): void {
    const { client, memberships, syncWorkspaceId } = this.inputs;
    const ws = selectedWorkspaceId(memberships, this.stored, syncWorkspaceId);
    const role = memberships.find((m) => m.workspaceId === ws)?.role ?? null;
    const selectionChanged = ws !== this.view.selectedWorkspaceId;
    if (!clientChanged && !selectionChanged) {
      if (role !== this.view.role) this.publish({ ...this.view, role });
      return;
    }
    this.generation += 1;
    this.stopTimer();
    let state = this.view.policyState;
    if (!client || ws === null) state = INITIAL_POLICY_STATE;
    else if (state.workspaceId !== ws) state = recalledPolicyState(ws, this.deps.memory);
    this.publish({
      selectedWorkspaceId: ws,
      role,
      policyState: state,
      effectivePolicy: effectivePolicy(state, ws),
      snapshot: null,
      shared: NO_SHARED_RESOURCES,
    });
    if (client && ws !== null) {
      void this.refresh();
      this.timer = this.deps.timers.setInterval(() => void this.refresh(), REFRESH_INTERVAL_MS);
    }
  }

  private stopTimer(): void {
    if (this.timer !== null) this.deps.timers.clearInterval(this.timer);
    this.timer = null;
  }

  private publish(view: WorkspaceView): void {
    this.view = view;
    for (const listener of [...this.listeners]) listener();
  }
}
