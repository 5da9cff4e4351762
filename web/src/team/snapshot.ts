// What the team screen loads of one workspace, each part on its own, with the
// parts a role or the policy keeps out marked as skipped and never asked.
import { type FailureSummary, type PolicyState, failureSummary, loadPolicyState, usageDashboardHidden } from "./policy";
import type { TeamAuditEvent, TeamClient, TeamDictionaryEntry, TeamInvitation, TeamMember, TeamSnippet, TeamUsage } from "./team-client";

export type SkipReason = "role" | "policy" | "policyUnknown";
export type Loadable<T> =
  { status: "loading" } | { status: "ready"; data: T } | { status: "error"; failure: FailureSummary } | { status: "skipped"; reason: SkipReason };

export interface TeamSnapshot {
  workspaceId: string;
  policyState: PolicyState;
  members: Loadable<TeamMember[]>;
  invitations: Loadable<TeamInvitation[]>;
  usage: Loadable<TeamUsage>;
  audit: Loadable<TeamAuditEvent[]>;
  dictionary: Loadable<TeamDictionaryEntry[]>;
  snippets: Loadable<TeamSnippet[]>;
}

const LOADING = { status: "loading" } as const;

export function loadingSnapshot(workspaceId: string, policyState: PolicyState): TeamSnapshot {
  return { workspaceId, policyState, members: LOADING, invitations: LOADING, usage: LOADING, audit: LOADING, dictionary: LOADING, snippets: LOADING };
}

function caught<T>(load: () => Promise<T>): Promise<Loadable<T>> {
  return load().then(
    (data): Loadable<T> => ({ status: "ready", data }),
    (error: unknown): Loadable<T> => ({ status: "error", failure: failureSummary(error) }),
  );
}
const skipped = <T>(reason: SkipReason): Promise<Loadable<T>> => Promise.resolve({ status: "skipped", reason });

export async function loadTeamSnapshot(
  client: TeamClient,
  ws: string,
  options: { canAdminister: boolean; previousPolicyState: PolicyState; isCurrent(): boolean; clock?: { now(): number } },
): Promise<TeamSnapshot | null> {
  const clock = options.clock ?? { now: () => Date.now() };
  const [policyState, members, dictionary, snippets] = await Promise.all([
    loadPolicyState((id) => client.policy(id), ws, options.previousPolicyState, clock),
    caught(() => client.members(ws)),
    caught(() => client.dictionary(ws)),
    caught(() => client.snippets(ws)),
  ]);
  if (!options.isCurrent()) return null;
  const admin = options.canAdminister;
  const known = policyState.status !== "unknown";
  const usage: Promise<Loadable<TeamUsage>> = !admin
    ? skipped("role")
    : !known
      ? skipped("policyUnknown")
      : usageDashboardHidden(policyState.policy)
        ? skipped("policy")
        : caught(() => client.usage(ws));
  const [invitations, audit, usageResult] = await Promise.all([
    admin ? caught(() => client.invitations(ws)) : skipped<TeamInvitation[]>("role"),
    admin ? caught(() => client.auditEvents(ws)) : skipped<TeamAuditEvent[]>("role"),
    usage,
  ]);
  if (!options.isCurrent()) return null;
  return { workspaceId: ws, policyState, members, invitations, usage: usageResult, audit, dictionary, snippets };
}
