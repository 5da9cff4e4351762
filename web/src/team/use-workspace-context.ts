// The workspace context as React state: one context for the page's life, fed
// with the team client, the memberships and the sync workspace.
import { useEffect, useState, useSyncExternalStore } from "react";
import { localPolicyMemory } from "./policy";
import { type ContextInputs, WorkspaceContext, type WorkspaceView } from "./workspace-context";

function pageStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function createPageWorkspaceContext(): WorkspaceContext {
  const storage = pageStorage();
  return new WorkspaceContext({
    storage,
    memory: localPolicyMemory(storage),
    timers: { setInterval: (callback, ms) => window.setInterval(callback, ms), clearInterval: (id) => window.clearInterval(id as number) },
    clock: { now: () => Date.now() },
  });
}

// The context made once: it lives as long as the page.
export function useWorkspaceContextInstance(): WorkspaceContext {
  const [context] = useState(createPageWorkspaceContext);
  return context;
}

export function useWorkspaceView(context: WorkspaceContext, inputs: ContextInputs): WorkspaceView {
  const { client, memberships, syncWorkspaceId } = inputs;
  useEffect(() => {
    context.update({ client, memberships, syncWorkspaceId });
  }, [context, client, memberships, syncWorkspaceId]);
  return useSyncExternalStore(
    (listener) => context.subscribe(listener),
    () => context.current(),
  );
}
