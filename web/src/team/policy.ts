// A team workspace's policy: its wire form, what it allows, how it clamps the
// settings and blocks dictation targets, and the policy state kept for the
// selected workspace.
import type { Translate } from "../i18n/translate";
import type { Settings } from "../library/settings";
import type { DictationPolicy } from "../dictation/controller-ports";

export interface WorkspacePolicy {
  readonly disableLocalHistory: boolean;
  readonly disableContextAwareness: boolean;
  readonly disableCloudTranscription: boolean;
  readonly disableAggregateMetrics: boolean;
  readonly disablePersonalSync: boolean;
  readonly enforceSSO: boolean;
  readonly zeroDataRetention: boolean;
  readonly disableNoteSharing: boolean;
  readonly hideUsageDashboard: boolean;
  readonly disableAutoTone: boolean;
  readonly autoInviteDomain: string | null;
  readonly applicationDenylist: readonly string[];
  readonly browserURLDenylist: readonly string[];
  readonly ipAllowlist: readonly string[];
}

export type PolicyFlag = {
  [K in keyof WorkspacePolicy]: WorkspacePolicy[K] extends boolean ? K : never;
}[keyof WorkspacePolicy];

// The flags in their wire order, with their wire names.
export const POLICY_FLAGS: readonly (readonly [PolicyFlag, string])[] = [
  ["disableLocalHistory", "disable_local_history"],
  ["disableContextAwareness", "disable_context_awareness"],
  ["disableCloudTranscription", "disable_cloud_transcription"],
  ["disableAggregateMetrics", "disable_aggregate_metrics"],
  ["disablePersonalSync", "disable_personal_sync"],
  ["enforceSSO", "enforce_sso"],
  ["zeroDataRetention", "zero_data_retention"],
  ["disableNoteSharing", "disable_note_sharing"],
  ["hideUsageDashboard", "hide_usage_dashboard"],
  ["disableAutoTone", "disable_auto_tone"],
];

// Everything allowed; one frozen instance shared by every caller.
export const DEFAULT_POLICY: WorkspacePolicy = Object.freeze({
  disableLocalHistory: false,
  disableContextAwareness: false,
  disableCloudTranscription: false,
  disableAggregateMetrics: false,
  disablePersonalSync: false,
  enforceSSO: false,
  zeroDataRetention: false,
  disableNoteSharing: false,
  hideUsageDashboard: false,
  disableAutoTone: false,
  autoInviteDomain: null,
  applicationDenylist: Object.freeze([]) as readonly string[],
  browserURLDenylist: Object.freeze([]) as readonly string[],
  ipAllowlist: Object.freeze([]) as readonly string[],
});

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);

// Only an exact `true` turns a rule on: "true" as text does not.
export function readWorkspacePolicy(wire: unknown): WorkspacePolicy {
  const source = isRecord(wire) ? wire : {};
  const flags = Object.fromEntries(POLICY_FLAGS.map(([field, name]) => [field, source[name] === true])) as Record<PolicyFlag, boolean>;
  return {
    ...flags,
    autoInviteDomain: typeof source.auto_invite_domain === "string" ? source.auto_invite_domain : null,
    applicationDenylist: strings(source.application_denylist),
    browserURLDenylist: strings(source.browser_url_denylist),
    ipAllowlist: strings(source.ip_allowlist),
  };
}

export function workspacePolicyWire(policy: WorkspacePolicy): Record<string, unknown> {
  const wire: Record<string, unknown> = {};
  for (const [field, name] of POLICY_FLAGS) wire[name] = policy[field];
  wire.auto_invite_domain = policy.autoInviteDomain;
  wire.application_denylist = [...policy.applicationDenylist];
  wire.browser_url_denylist = [...policy.browserURLDenylist];
  wire.ip_allowlist = [...policy.ipAllowlist];
  return wire;
}

export const cloudAllowed = (p: WorkspacePolicy): boolean => !p.disableCloudTranscription;
export const localHistoryAllowed = (p: WorkspacePolicy): boolean => !p.disableLocalHistory && !p.zeroDataRetention;
export const contextAwarenessAllowed = (p: WorkspacePolicy): boolean => !p.disableContextAwareness;
export const personalSyncAllowed = (p: WorkspacePolicy): boolean => !p.disablePersonalSync && !p.zeroDataRetention;
export const aggregateMetricsAllowed = (p: WorkspacePolicy): boolean => !p.disableAggregateMetrics;
export const usageDashboardHidden = (p: WorkspacePolicy): boolean => p.hideUsageDashboard;
export const autoToneAllowed = (p: WorkspacePolicy): boolean => !p.disableAutoTone && !p.disableCloudTranscription;

// What the settings page locks: null where the policy leaves the choice free.
export interface SettingsOverrides {
  contextAwareness: false | null;
  cloudTranscription: false | null;
  aggregateMetrics: false | null;
  personalSync: false | null;
  autoTone: false | null;
  localRetention: "never" | null;
}

const lock = (allowed: boolean): false | null => (allowed ? null : false);

export function policySettingsOverrides(p: WorkspacePolicy): SettingsOverrides {
  return {
    contextAwareness: lock(contextAwarenessAllowed(p)),
    cloudTranscription: lock(cloudAllowed(p)),
    aggregateMetrics: lock(aggregateMetricsAllowed(p)),
    personalSync: lock(personalSyncAllowed(p)),
    autoTone: lock(autoToneAllowed(p)),
    localRetention: localHistoryAllowed(p) ? null : "never",
  };
}

export const OPEN_OVERRIDES: SettingsOverrides = Object.freeze(policySettingsOverrides(DEFAULT_POLICY));

// Turns off what the policy forbids; never turns anything on. The same object
// comes back when nothing changes, so a caller can tell whether to save.
export function clampSettingsToPolicy(settings: Settings, policy: WorkspacePolicy): Settings {
  const change: Partial<Settings> = {};
  const off = <K extends keyof Settings>(key: K, value: Settings[K]) => {
    if (settings[key] !== value) change[key] = value;
  };
  if (!contextAwarenessAllowed(policy)) {
    off("contextAwarenessEnabled", false);
    off("developerContextEnabled", false);
    off("developerCloudContextConsent", false);
  }
  if (!cloudAllowed(policy)) {
    off("cloudTranscriptionConsent", false);
    if (settings.asrEngine === "cloud") change.asrEngine = "local";
  }
  if (!aggregateMetricsAllowed(policy)) {
    off("aggregatedTelemetryEnabled", false);
    off("productMetricsSharingEnabled", false);
  }
  if (!personalSyncAllowed(policy)) off("personalSyncEnabled", false);
  if (!autoToneAllowed(policy)) off("autoToneEnabled", false);
  if (!localHistoryAllowed(policy)) {
    off("localRetention", "never");
    off("dictationAudioRetention", "never");
  }
  return Object.keys(change).length === 0 ? settings : { ...settings, ...change };
}

function executableName(name: string): string {
  const lowered = name.trim().toLowerCase();
  return lowered.endsWith(".exe") ? lowered.slice(0, -4) : lowered;
}

export function applicationDenied(policy: WorkspacePolicy, executable: string | null): boolean {
  if (executable === null) return false;
  const name = executableName(executable);
  if (name === "") return false;
  return policy.applicationDenylist.some((raw) => {
    const entry = executableName(raw);
    if (entry === "") return false;
    if (entry.endsWith(".*")) return name.startsWith(entry.slice(0, -1));
    return name === entry;
  });
}

// An entry as the host it names: the scheme, user, port, path, query and
// fragment cut away; "*.example.com" names example.com and its sub-domains,
// and a final dot is dropped as it is from the host.
export function siteEntryHost(raw: string): string {
  let entry = raw.trim().toLowerCase();
  const scheme = entry.indexOf("://");
  if (scheme >= 0) entry = entry.slice(scheme + 3);
  const end = entry.search(/[/?#]/);
  if (end >= 0) entry = entry.slice(0, end);
  const at = entry.lastIndexOf("@");
  if (at >= 0) entry = entry.slice(at + 1);
  entry = entry.replace(/:\d+$/, "");
  if (entry.startsWith("*.")) entry = entry.slice(2);
  if (entry.endsWith(".")) entry = entry.slice(0, -1);
  return entry;
}

export function pageDenied(policy: WorkspacePolicy, host: string | null): boolean {
  if (host === null) return false;
  let name = host.trim().toLowerCase();
  if (name.endsWith(".")) name = name.slice(0, -1);
  if (name === "") return false;
  return policy.browserURLDenylist.some((raw) => {
    const entry = siteEntryHost(raw);
    return entry !== "" && (name === entry || name.endsWith(`.${entry}`));
  });
}

export interface PolicyTarget {
  executable: string | null;
  urlHost: string | null;
}

export const BLOCKED_APPLICATION_KEY = "policy.dictation.blockedApplication";
export const BLOCKED_PAGE_KEY = "policy.dictation.blockedPage";

export function dictationBlockReason(policy: WorkspacePolicy, target: PolicyTarget | null): string | null {
  if (!target) return null;
  if (applicationDenied(policy, target.executable)) return BLOCKED_APPLICATION_KEY;
  if (pageDenied(policy, target.urlHost)) return BLOCKED_PAGE_KEY;
  return null;
}

// The dictation controller's view of a policy, read afresh at each dictation.
export function dictationPolicy(policy: WorkspacePolicy): DictationPolicy {
  return {
    allowsCloud: cloudAllowed(policy),
    allowsContextAwareness: contextAwarenessAllowed(policy),
    blocks: (target) => dictationBlockReason(policy, target),
  };
}

export function contextReadingEnabled(settings: Pick<Settings, "contextAwarenessEnabled">, policy: WorkspacePolicy): boolean {
  return settings.contextAwarenessEnabled && contextAwarenessAllowed(policy);
}

// Roles
export const TEAM_ROLES = ["owner", "admin", "it_admin", "member"] as const;
const ADMIN_ROLES: readonly string[] = ["owner", "admin", "it_admin"];
const ROLE_KEYS: Readonly<Record<string, string>> = {
  owner: "team.role.owner",
  admin: "team.role.admin",
  it_admin: "team.role.itAdmin",
  member: "team.role.member",
};

export const canAdministerTeam = (role: string | null | undefined): boolean => typeof role === "string" && ADMIN_ROLES.includes(role);
export const isTeamOwner = (role: string | null | undefined): boolean => role === "owner";

// An unknown code read as words: "_" as spaces, the first letter upper-cased.
export function humanizeCode(code: string): string {
  const spaced = code.replace(/_/g, " ");
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

export function teamRoleLabel(t: Translate, role: string): string {
  const key = ROLE_KEYS[role];
  return key ? t(key) : humanizeCode(role);
}

// Failures as kept for display
export interface FailureSummary {
  message: string;
  messageCode?: string;
  status?: number;
}

export function failureSummary(error: unknown): FailureSummary {
  const fields = typeof error === "object" && error !== null ? (error as Record<string, unknown>) : {};
  const message = typeof fields.message === "string" && fields.message !== "" ? fields.message : String(error);
  const summary: FailureSummary = { message };
  if (typeof fields.messageCode === "string") summary.messageCode = fields.messageCode;
  if (typeof fields.status === "number") summary.status = fields.status;
  return summary;
}

export function failureText(t: Translate, failure: FailureSummary): string {
  return failure.messageCode ? t(failure.messageCode) : failure.message;
}

// The policy state of the selected workspace
export type PolicyStatus = "unknown" | "fresh" | "stale";

export interface PolicyState {
  workspaceId: string | null;
  policy: WorkspacePolicy;
  status: PolicyStatus;
  loadedAt: string | null;
  failure: FailureSummary | null;
}

export const INITIAL_POLICY_STATE: PolicyState = Object.freeze({
  workspaceId: null,
  policy: DEFAULT_POLICY,
  status: "unknown",
  loadedAt: null,
  failure: null,
});

export type PolicyEvent =
  | { kind: "cleared" }
  | { kind: "loaded"; workspaceId: string; policy: WorkspacePolicy; at: string }
  | { kind: "failed"; workspaceId: string; failure: FailureSummary };

export function nextPolicyState(state: PolicyState, event: PolicyEvent): PolicyState {
  switch (event.kind) {
    case "cleared":
      return INITIAL_POLICY_STATE;
    case "loaded":
      return { workspaceId: event.workspaceId, policy: event.policy, status: "fresh", loadedAt: event.at, failure: null };
    case "failed":
      if (state.workspaceId === event.workspaceId && state.status !== "unknown") return { ...state, status: "stale", failure: event.failure };
      return { ...INITIAL_POLICY_STATE, workspaceId: event.workspaceId, failure: event.failure };
  }
}

// The last good policy of each workspace, kept on this device so that a start
// without the service still applies the workspace's rules.
export interface PolicyMemory {
  recall(workspaceId: string): { policy: WorkspacePolicy; loadedAt: string } | null;
  remember(workspaceId: string, policy: WorkspacePolicy, loadedAt: string): void;
}

// The state a workspace starts from when it becomes the selected one: its
// remembered policy as "stale", else the initial state.
export function recalledPolicyState(workspaceId: string, memory: PolicyMemory | null): PolicyState {
  const kept = memory?.recall(workspaceId) ?? null;
  if (!kept) return INITIAL_POLICY_STATE;
  return { workspaceId, policy: kept.policy, status: "stale", loadedAt: kept.loadedAt, failure: null };
}

// Never throws: a failure keeps the last good policy of the same workspace
// (this run's, else the one remembered on the device) as "stale".
export async function loadPolicyState(
  fetch: (workspaceId: string) => Promise<WorkspacePolicy>,
  workspaceId: string,
  previous: PolicyState,
  clock: { now(): number },
  memory: PolicyMemory | null = null,
): Promise<PolicyState> {
  try {
    const policy = await fetch(workspaceId);
    const at = new Date(clock.now()).toISOString();
    try {
      memory?.remember(workspaceId, policy, at);
    } catch {
      // A device that cannot keep it still applies the fresh policy.
    }
    return nextPolicyState(previous, { kind: "loaded", workspaceId, policy, at });
  } catch (error) {
    const from = previous.workspaceId === workspaceId && previous.status !== "unknown" ? previous : recalledPolicyState(workspaceId, memory);
    return nextPolicyState(from, { kind: "failed", workspaceId, failure: failureSummary(error) });
  }
}

export function effectivePolicy(state: PolicyState, selectedWorkspaceId: string | null): WorkspacePolicy {
  return selectedWorkspaceId !== null && state.workspaceId === selectedWorkspaceId ? state.policy : DEFAULT_POLICY;
}

const MEMORY_KEY = "tovrelin.team.lastPolicies";

// The remembered policies in the webview's local storage (outside the backup
// file), as their wire form by workspace id.
export function localPolicyMemory(storage: Pick<Storage, "getItem" | "setItem"> | null): PolicyMemory {
  const readAll = (): Record<string, unknown> => {
    try {
      const parsed: unknown = JSON.parse(storage?.getItem(MEMORY_KEY) ?? "{}");
      return isRecord(parsed) ? parsed : {};
    } catch {
      return {};
    }
  };
  return {
    recall(workspaceId) {
      const entry = readAll()[workspaceId];
      if (!isRecord(entry) || typeof entry.loadedAt !== "string" || !isRecord(entry.policy)) return null;
      return { policy: readWorkspacePolicy(entry.policy), loadedAt: entry.loadedAt };
    },
    remember(workspaceId, policy, loadedAt) {
      if (!storage) return;
      const all = readAll();
      all[workspaceId] = { policy: workspacePolicyWire(policy), loadedAt };
      storage.setItem(MEMORY_KEY, JSON.stringify(all));
    },
  };
}
