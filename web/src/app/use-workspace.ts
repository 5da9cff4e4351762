// The root's workspace context: the team client of the signed-in session, the
// selected workspace and its effective policy, and the settings kept within it.
import { type RefObject, useEffect, useMemo } from "react";
import type { BackendClient, Membership } from "../account/backend-client";
import type { DictationPolicy } from "../dictation/controller-ports";
import type { Library } from "../library/library";
import type { AccountPolicy } from "../settings/account-policy";
import {
  aggregateMetricsAllowed,
  clampSettingsToPolicy,
  cloudAllowed,
  dictationPolicy,
  localHistoryAllowed,
  personalSyncAllowed,
  policySettingsOverrides,
} from "../team/policy";
import { type TeamClient, createTeamClient } from "../team/team-client";
import { useWorkspaceView } from "../team/use-workspace-context";
import type { WorkspaceContext, WorkspaceView } from "../team/workspace-context";

const NO_MEMBERSHIPS: Membership[] = [];

// What the web-service client and the dictation read synchronously.
export function workspaceReaders(context: WorkspaceContext) {
  return {
    workspaceId: () => context.current().selectedWorkspaceId,
    cloudBlocked: () => !cloudAllowed(context.current().effectivePolicy),
    dictationPolicy: (): DictationPolicy => dictationPolicy(context.current().effectivePolicy),
  };
}

export function useWorkspace({
  context,
  client,
  memberships,
  library,
  libraryRef,
  loaded,
  commitLibrary,
}: {
  context: WorkspaceContext;
  client: BackendClient | null;
  memberships: Membership[] | null;
  library: Library;
  libraryRef: RefObject<Library>;
  loaded: boolean;
  commitLibrary(next: Library, withSync?: boolean): Promise<void>;
}): { view: WorkspaceView; teamClient: TeamClient | null; overrides: ReturnType<typeof policySettingsOverrides>; accountPolicy: AccountPolicy } {
  const signedIn = library.session?.email ?? null;
  // A new team client with each session change; none while signed out.
  const teamClient = useMemo(() => (client && signedIn ? createTeamClient(client) : null), [client, signedIn]);
  const view = useWorkspaceView(context, {
    client: teamClient,
    memberships: memberships ?? NO_MEMBERSHIPS,
    syncWorkspaceId: library.personalSync.workspaceId,
  });

  // The settings stay within the policy: a rule turns its settings off and saves them.
  const policy = view.effectivePolicy;
  useEffect(() => {
    if (!loaded) return;
    const current = libraryRef.current;
    const clamped = clampSettingsToPolicy(current.settings, policy);
    if (clamped !== current.settings) commitLibrary({ ...current, settings: clamped }).catch(() => undefined);
  }, [loaded, library.settings, policy, libraryRef, commitLibrary]);

  const overrides = useMemo(() => policySettingsOverrides(policy), [policy]);
  const accountPolicy = useMemo(
    () => ({
      personalSyncAllowed: personalSyncAllowed(policy),
      localHistoryAllowed: localHistoryAllowed(policy),
      aggregateMetricsAllowed: aggregateMetricsAllowed(policy),
    }),
    [policy],
  );
  return { view, teamClient, overrides, accountPolicy };
}
