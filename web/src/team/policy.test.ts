import { describe, expect, it } from "vitest";
import { defaultSettings, type Settings } from "../library/settings";
import {
  DEFAULT_POLICY,
  INITIAL_POLICY_STATE,
  type PolicyMemory,
  type PolicyState,
  type WorkspacePolicy,
  applicationDenied,
  canAdministerTeam,
  clampSettingsToPolicy,
  dictationBlockReason,
  effectivePolicy,
  isTeamOwner,
  loadPolicyState,
  localPolicyMemory,
  nextPolicyState,
  pageDenied,
  policySettingsOverrides,
  readWorkspacePolicy,
  teamRoleLabel,
  workspacePolicyWire,
} from "./policy";

const policy = (fields: Partial<WorkspacePolicy>): WorkspacePolicy => ({ ...DEFAULT_POLICY, ...fields });

describe("the wire policy", () => {
  it("turns a rule on only for an exact true, and keeps only the texts of a list", () => {
    const read = readWorkspacePolicy({
      disable_cloud_transcription: "true",
      zero_data_retention: true,
      hide_usage_dashboard: 1,
      auto_invite_domain: 7,
      application_denylist: ["Word", 3, null, "excel.*"],
      browser_url_denylist: "mail.example.com",
    });
    expect(read).toEqual(policy({ zeroDataRetention: true, applicationDenylist: ["Word", "excel.*"] }));
    expect(readWorkspacePolicy(null)).toEqual(DEFAULT_POLICY);
    expect(readWorkspacePolicy(["disable_cloud_transcription"])).toEqual(DEFAULT_POLICY);
  });

  it("writes the ten flags in order, then the domain and the three lists, and reads back the same", () => {
    const p = policy({ disableAutoTone: true, autoInviteDomain: "example.com", browserURLDenylist: ["a.example"] });
    const wire = workspacePolicyWire(p);
    expect(Object.keys(wire)).toEqual([
      "disable_local_history",
      "disable_context_awareness",
      "disable_cloud_transcription",
      "disable_aggregate_metrics",
      "disable_personal_sync",
      "enforce_sso",
      "zero_data_retention",
      "disable_note_sharing",
      "hide_usage_dashboard",
      "disable_auto_tone",
      "auto_invite_domain",
      "application_denylist",
      "browser_url_denylist",
      "ip_allowlist",
    ]);
    expect(readWorkspacePolicy(JSON.parse(JSON.stringify(wire)))).toEqual(p);
  });

  it("locks the settings that the rules forbid", () => {
    expect(policySettingsOverrides(DEFAULT_POLICY)).toEqual({
      contextAwareness: null,
      cloudTranscription: null,
      aggregateMetrics: null,
      personalSync: null,
      autoTone: null,
      localRetention: null,
    });
    // No cloud means no automatic tone either; zero retention means no history and no sync.
    expect(policySettingsOverrides(policy({ disableCloudTranscription: true, zeroDataRetention: true }))).toEqual({
      contextAwareness: null,
      cloudTranscription: false,
      aggregateMetrics: null,
      personalSync: false,
      autoTone: false,
      localRetention: "never",
    });
  });
});

describe("clampSettingsToPolicy", () => {
  const open: Settings = {
    ...defaultSettings(),
    asrEngine: "cloud",
    contextAwarenessEnabled: true,
    developerContextEnabled: true,
    developerCloudContextConsent: true,
    cloudTranscriptionConsent: true,
    aggregatedTelemetryEnabled: true,
    productMetricsSharingEnabled: true,
    personalSyncEnabled: true,
    autoToneEnabled: true,
    localRetention: "forever",
    dictationAudioRetention: "sevenDays",
  };

  it.each<[string, Partial<WorkspacePolicy>, Partial<Settings>]>([
    [
      "no context reading",
      { disableContextAwareness: true },
      { contextAwarenessEnabled: false, developerContextEnabled: false, developerCloudContextConsent: false },
    ],
    ["no cloud", { disableCloudTranscription: true }, { cloudTranscriptionConsent: false, asrEngine: "local", autoToneEnabled: false }],
    ["no metrics", { disableAggregateMetrics: true }, { aggregatedTelemetryEnabled: false, productMetricsSharingEnabled: false }],
    ["no personal sync", { disablePersonalSync: true }, { personalSyncEnabled: false }],
    ["no automatic tone", { disableAutoTone: true }, { autoToneEnabled: false }],
    ["no local history", { disableLocalHistory: true }, { localRetention: "never", dictationAudioRetention: "never" }],
    ["zero retention", { zeroDataRetention: true }, { personalSyncEnabled: false, localRetention: "never", dictationAudioRetention: "never" }],
  ])("%s turns off only its settings", (_label, rules, expected) => {
    const clamped = clampSettingsToPolicy(open, policy(rules));
    expect(clamped).toEqual({ ...open, ...expected });
    expect(open.asrEngine).toBe("cloud");
  });

  it("answers the same object when nothing changes, and never turns anything back on", () => {
    expect(clampSettingsToPolicy(open, DEFAULT_POLICY)).toBe(open);
    const strict = policy({ disableCloudTranscription: true, zeroDataRetention: true, disableContextAwareness: true });
    const clamped = clampSettingsToPolicy(open, strict);
    expect(clampSettingsToPolicy(clamped, strict)).toBe(clamped);
    // Lifting the rules leaves the clamped settings as they are.
    expect(clampSettingsToPolicy(clamped, DEFAULT_POLICY)).toBe(clamped);
    // "cloud-then-local" is no cloud-only engine: it stays.
    const automatic = { ...open, asrEngine: "cloud-then-local" as const };
    expect(clampSettingsToPolicy(automatic, strict).asrEngine).toBe("cloud-then-local");
  });
});

describe("the denylists", () => {
  const apps = policy({ applicationDenylist: ["  Slack ", "libreoffice.*", "", "TEAMS.EXE"] });
  it.each<[string | null, boolean]>([
    ["slack", true],
    ["SLACK.EXE", true],
    [" slack.exe ", true],
    ["slackware", false],
    ["libreoffice.bin", true],
    ["libreoffice", false],
    ["teams", true],
    ["teams.exe", true],
    ["", false],
    ["   ", false],
    [null, false],
  ])("the executable %j is denied: %s", (executable, denied) => {
    expect(applicationDenied(apps, executable)).toBe(denied);
  });

  it("an empty entry denies nothing", () => {
    expect(applicationDenied(policy({ applicationDenylist: ["", "  ", ".exe"] }), "anything")).toBe(false);
  });

  const sites = policy({
    browserURLDenylist: ["https://user:secret@Mail.Example.com:8443/inbox?x=1#top", "*.intranet.test", "bank.test.", "  ", "https://"],
  });
  it.each<[string | null, boolean]>([
    ["mail.example.com", true],
    ["MAIL.EXAMPLE.COM.", true],
    ["eu.mail.example.com", true],
    ["gmail.example.com", false],
    ["example.com", false],
    ["intranet.test", true],
    ["wiki.intranet.test", true],
    ["myintranet.test", false],
    ["bank.test", true],
    ["online.bank.test", true],
    ["", false],
    [null, false],
  ])("the host %j is denied: %s", (host, denied) => {
    expect(pageDenied(sites, host)).toBe(denied);
  });

  it("names the application before the page, and nothing without a target", () => {
    const both = policy({ applicationDenylist: ["firefox"], browserURLDenylist: ["mail.example.com"] });
    expect(dictationBlockReason(both, { executable: "firefox", urlHost: "mail.example.com" })).toBe("policy.dictation.blockedApplication");
    expect(dictationBlockReason(both, { executable: "chromium", urlHost: "mail.example.com" })).toBe("policy.dictation.blockedPage");
    expect(dictationBlockReason(both, { executable: "chromium", urlHost: null })).toBeNull();
    expect(dictationBlockReason(both, null)).toBeNull();
  });
});

describe("roles", () => {
  it.each<[string | null, boolean, boolean, string]>([
    ["owner", true, true, "team.role.owner"],
    ["admin", true, false, "team.role.admin"],
    ["it_admin", true, false, "team.role.itAdmin"],
    ["member", false, false, "team.role.member"],
    ["billing_manager", false, false, "Billing manager"],
    [null, false, false, ""],
  ])("%s", (role, admin, owner, label) => {
    expect(canAdministerTeam(role)).toBe(admin);
    expect(isTeamOwner(role)).toBe(owner);
    if (role !== null) expect(teamRoleLabel((key) => key, role)).toBe(label);
  });
});

describe("the policy state", () => {
  const strict = policy({ disableCloudTranscription: true, browserURLDenylist: ["mail.example.com"] });
  const fresh: PolicyState = { workspaceId: "ws-1", policy: strict, status: "fresh", loadedAt: "2026-01-01T00:00:00.000Z", failure: null };
  const failure = { message: "down", messageCode: "error.backend.unavailable", status: 503 };

  it.each<[string, PolicyState, Parameters<typeof nextPolicyState>[1], PolicyState]>([
    ["cleared", fresh, { kind: "cleared" }, INITIAL_POLICY_STATE],
    [
      "loaded",
      INITIAL_POLICY_STATE,
      { kind: "loaded", workspaceId: "ws-2", policy: strict, at: "2026-02-02T00:00:00.000Z" },
      { workspaceId: "ws-2", policy: strict, status: "fresh", loadedAt: "2026-02-02T00:00:00.000Z", failure: null },
    ],
    ["a failed reload keeps the rules", fresh, { kind: "failed", workspaceId: "ws-1", failure }, { ...fresh, status: "stale", failure }],
    [
      "a failure for another workspace applies the default",
      fresh,
      { kind: "failed", workspaceId: "ws-2", failure },
      { ...INITIAL_POLICY_STATE, workspaceId: "ws-2", failure },
    ],
    [
      "a failed first load applies the default",
      { ...INITIAL_POLICY_STATE, workspaceId: "ws-1" },
      { kind: "failed", workspaceId: "ws-1", failure },
      { ...INITIAL_POLICY_STATE, workspaceId: "ws-1", failure },
    ],
  ])("%s", (_label, state, event, expected) => {
    expect(nextPolicyState(state, event)).toEqual(expected);
  });

  it("applies a state only to its own selected workspace", () => {
    expect(effectivePolicy(fresh, "ws-1")).toBe(strict);
    expect(effectivePolicy(fresh, "ws-2")).toBe(DEFAULT_POLICY);
    expect(effectivePolicy(fresh, null)).toBe(DEFAULT_POLICY);
  });

  const clock = { now: () => Date.UTC(2026, 2, 3, 4, 5, 6, 789) };
  const refused = () => Promise.reject(Object.assign(new Error("Le service est indisponible."), { messageCode: "error.backend.unavailable", status: 503 }));

  it("loads without ever throwing, and keeps the failure for display", async () => {
    const loaded = await loadPolicyState(() => Promise.resolve(strict), "ws-1", INITIAL_POLICY_STATE, clock);
    expect(loaded).toEqual({ workspaceId: "ws-1", policy: strict, status: "fresh", loadedAt: "2026-03-03T04:05:06.789Z", failure: null });
    expect(await loadPolicyState(refused, "ws-1", loaded, clock)).toEqual({
      ...loaded,
      status: "stale",
      failure: { message: "Le service est indisponible.", messageCode: "error.backend.unavailable", status: 503 },
    });
    const thrown = await loadPolicyState(() => Promise.reject("plain text"), "ws-1", INITIAL_POLICY_STATE, clock);
    expect(thrown).toMatchObject({ status: "unknown", policy: DEFAULT_POLICY, failure: { message: "plain text" } });
  });

  it("remembers the last good policy of each workspace on the device and applies it as stale when a later start cannot load it", async () => {
    const stored = new Map<string, string>();
    const storage = { getItem: (k: string) => stored.get(k) ?? null, setItem: (k: string, v: string) => void stored.set(k, v) };
    const memory: PolicyMemory = localPolicyMemory(storage);
    await loadPolicyState(() => Promise.resolve(strict), "ws-1", INITIAL_POLICY_STATE, clock, memory);

    // A new run: a fresh memory over the same storage, the service down.
    const restarted = await loadPolicyState(refused, "ws-1", INITIAL_POLICY_STATE, clock, localPolicyMemory(storage));
    expect(restarted).toMatchObject({ workspaceId: "ws-1", policy: strict, status: "stale", loadedAt: "2026-03-03T04:05:06.789Z" });
    expect(effectivePolicy(restarted, "ws-1").disableCloudTranscription).toBe(true);
    // Another workspace never inherits it.
    const other = await loadPolicyState(refused, "ws-2", INITIAL_POLICY_STATE, clock, localPolicyMemory(storage));
    expect(other).toMatchObject({ workspaceId: "ws-2", policy: DEFAULT_POLICY, status: "unknown" });
    // Unreadable storage reads as nothing remembered.
    stored.set("tovrelin.team.lastPolicies", "{not json");
    expect(localPolicyMemory(storage).recall("ws-1")).toBeNull();
  });
});
