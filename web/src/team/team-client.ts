// The team API over the web-service client: members, invitations, usage,
// audit, policies, shared dictionary and snippets, provisioning tokens. Every
// answer is checked; a malformed one is the "team service unavailable" error.
import { apiError } from "../account/api-error";
import { type WorkspacePolicy, readWorkspacePolicy, workspacePolicyWire } from "./policy";

// The part of the web-service client the team API rides on.
export interface TeamTransport {
  request<T = unknown>(path: string, init?: RequestInit, authenticated?: boolean, kind?: "json" | "text"): Promise<T>;
}

export interface TeamInvitation {
  id: string;
  email: string;
  role: string;
  expiresAt: string;
  acceptedAt: string | null;
}
export interface TeamMember {
  userId: string;
  role: string;
  createdAt: string;
  costCenter: string | null;
  email: string | null;
}
export interface TeamDictionaryEntry {
  id: string;
  term: string;
  language: string;
  pronunciation: string | null;
}
export interface TeamSnippet {
  id: string;
  trigger: string;
  content: string;
  language: string;
}
export interface UsageFigures {
  dictations: number;
  insertions: number;
  durationMilliseconds: number;
}
export interface TeamApplicationUsage extends UsageFigures {
  applicationBundle: string;
}
export interface TeamMemberUsage extends UsageFigures {
  userId: string;
  email: string | null;
  costCenter: string | null;
  applications: TeamApplicationUsage[];
}
export interface TeamUsage {
  periodDays: number;
  memberCount: number;
  activeMemberCount: number;
  dictationCount: number;
  insertionCount: number;
  durationMilliseconds: number;
  days: (UsageFigures & { day: string })[];
  members: TeamMemberUsage[];
}
export interface TeamAuditEvent {
  id: string;
  action: string;
  createdAt: string;
  actorUserId: string | null;
  actorEmail: string | null;
  targetUserId: string | null;
  targetEmail: string | null;
}
export interface ScimToken {
  token: string;
  baseURL: string;
}

export const TEAM_UNAVAILABLE_MESSAGE = "Le service équipe est indisponible.";
const malformed = () => apiError("error.backend.unavailable", TEAM_UNAVAILABLE_MESSAGE);

type Wire = Record<string, unknown>;

function object(value: unknown): Wire {
  if (typeof value !== "object" || value === null || Array.isArray(value)) throw malformed();
  return value as Wire;
}
function text(record: Wire, name: string): string {
  const value = record[name];
  if (typeof value !== "string") throw malformed();
  return value;
}
const optional = (record: Wire, name: string): string | null => (typeof record[name] === "string" ? (record[name] as string) : null);
const counter = (record: Wire, name: string): number => {
  const value = record[name];
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
};
function list<T>(record: Wire, name: string, read: (item: Wire) => T): T[] {
  const value = record[name];
  if (!Array.isArray(value)) throw malformed();
  return value.map((item) => read(object(item)));
}

const figures = (r: Wire): UsageFigures => ({
  dictations: counter(r, "dictations"),
  insertions: counter(r, "insertions"),
  durationMilliseconds: counter(r, "durationMilliseconds"),
});

export function readInvitation(r: Wire): TeamInvitation {
  return { id: text(r, "id"), email: text(r, "email"), role: text(r, "role"), expiresAt: text(r, "expires_at"), acceptedAt: optional(r, "accepted_at") };
}
export function readMember(r: Wire): TeamMember {
  const profiles = typeof r.profiles === "object" && r.profiles !== null && !Array.isArray(r.profiles) ? (r.profiles as Wire) : {};
  return {
    userId: text(r, "user_id"),
    role: text(r, "role"),
    createdAt: text(r, "created_at"),
    costCenter: optional(r, "cost_center"),
    email: optional(profiles, "email"),
  };
}
export function readDictionaryEntry(r: Wire): TeamDictionaryEntry {
  return { id: text(r, "id"), term: text(r, "term"), language: text(r, "language"), pronunciation: optional(r, "pronunciation") };
}
export function readSnippet(r: Wire): TeamSnippet {
  return { id: text(r, "id"), trigger: text(r, "trigger"), content: text(r, "content"), language: text(r, "language") };
}
export function readUsage(value: unknown): TeamUsage {
  const r = object(value);
  return {
    periodDays: counter(r, "period_days"),
    memberCount: counter(r, "member_count"),
    activeMemberCount: counter(r, "active_member_count"),
    dictationCount: counter(r, "dictation_count"),
    insertionCount: counter(r, "insertion_count"),
    durationMilliseconds: counter(r, "duration_milliseconds"),
    days: list(r, "days", (d) => ({ day: text(d, "day"), ...figures(d) })),
    members: list(r, "members", (m) => ({
      userId: text(m, "user_id"),
      email: optional(m, "email"),
      costCenter: optional(m, "cost_center"),
      ...figures(m),
      applications: list(m, "applications", (a) => ({ applicationBundle: text(a, "application_bundle"), ...figures(a) })),
    })),
  };
}
export function readAuditEvent(r: Wire): TeamAuditEvent {
  return {
    id: text(r, "id"),
    action: text(r, "action"),
    createdAt: text(r, "created_at"),
    actorUserId: optional(r, "actor_user_id"),
    actorEmail: optional(r, "actor_email"),
    targetUserId: optional(r, "target_user_id"),
    targetEmail: optional(r, "target_email"),
  };
}

export interface TeamClient {
  invitations(ws: string): Promise<TeamInvitation[]>;
  invite(email: string, ws: string, role: string): Promise<string>;
  acceptInvitation(token: string): Promise<string>;
  members(ws: string): Promise<TeamMember[]>;
  usage(ws: string): Promise<TeamUsage>;
  usageCSV(ws: string): Promise<string>;
  auditEvents(ws: string): Promise<TeamAuditEvent[]>;
  policy(ws: string): Promise<WorkspacePolicy>;
  updatePolicy(policy: WorkspacePolicy, ws: string): Promise<WorkspacePolicy>;
  dictionary(ws: string): Promise<TeamDictionaryEntry[]>;
  saveDictionaryEntry(term: string, pronunciation: string, language: string, ws: string): Promise<void>;
  removeDictionaryEntry(id: string, ws: string): Promise<void>;
  snippets(ws: string): Promise<TeamSnippet[]>;
  saveSnippet(trigger: string, content: string, language: string, ws: string): Promise<void>;
  removeSnippet(id: string, ws: string): Promise<void>;
  updateMember(userId: string, ws: string, role: string): Promise<void>;
  updateMemberCostCenter(userId: string, ws: string, costCenter: string): Promise<void>;
  removeMember(userId: string, ws: string): Promise<void>;
  createSCIMToken(ws: string): Promise<ScimToken>;
  revokeSCIMTokens(ws: string): Promise<void>;
}

export function createTeamClient(transport: TeamTransport): TeamClient {
  const query = (path: string, ws: string) => `${path}?workspace_id=${encodeURIComponent(ws)}`;
  const get = (path: string, ws: string) => transport.request(query(path, ws), { method: "GET" });
  const send = (method: string, path: string, body: Record<string, unknown>) =>
    transport.request(path, { method, headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
  const done = async (answer: Promise<unknown>) => {
    await answer;
  };

  return {
    invitations: async (ws) => list(object(await get("/api/team-invites", ws)), "invitations", readInvitation),
    invite: async (email, ws, role) => text(object(await send("POST", "/api/team-invites", { email, workspace_id: ws, role })), "invitation_token"),
    acceptInvitation: async (token) => text(object(await send("POST", "/api/team-invite-accept", { token })), "workspace_id"),
    members: async (ws) => list(object(await get("/api/team-members", ws)), "members", readMember),
    usage: async (ws) => readUsage(await get("/api/team-usage", ws)),
    usageCSV: (ws) => transport.request<string>(`${query("/api/team-usage", ws)}&format=csv`, { method: "GET" }, true, "text"),
    auditEvents: async (ws) => list(object(await get("/api/team-audit", ws)), "events", readAuditEvent),
    policy: async (ws) => readWorkspacePolicy(object(await get("/api/team-policies", ws)).policy),
    updatePolicy: async (policy, ws) =>
      readWorkspacePolicy(object(await send("PATCH", "/api/team-policies", { ...workspacePolicyWire(policy), workspace_id: ws })).policy),
    dictionary: async (ws) => list(object(await get("/api/team-dictionary", ws)), "entries", readDictionaryEntry),
    saveDictionaryEntry: (term, pronunciation, language, ws) => done(send("POST", "/api/team-dictionary", { workspace_id: ws, term, pronunciation, language })),
    removeDictionaryEntry: (id, ws) => done(send("DELETE", "/api/team-dictionary", { workspace_id: ws, entry_id: id })),
    snippets: async (ws) => list(object(await get("/api/team-snippets", ws)), "snippets", readSnippet),
    saveSnippet: (trigger, content, language, ws) => done(send("POST", "/api/team-snippets", { workspace_id: ws, trigger, content, language })),
    removeSnippet: (id, ws) => done(send("DELETE", "/api/team-snippets", { workspace_id: ws, snippet_id: id })),
    updateMember: (userId, ws, role) => done(send("PATCH", "/api/team-members", { workspace_id: ws, user_id: userId, role })),
    updateMemberCostCenter: (userId, ws, costCenter) =>
      done(send("PATCH", "/api/team-members", { workspace_id: ws, user_id: userId, cost_center: costCenter })),
    removeMember: (userId, ws) => done(send("DELETE", "/api/team-members", { workspace_id: ws, user_id: userId })),
    createSCIMToken: async (ws) => {
      const r = object(await send("POST", "/api/scim-token", { workspace_id: ws }));
      return { token: text(r, "token"), baseURL: text(r, "base_url") };
    },
    revokeSCIMTokens: (ws) => done(send("DELETE", "/api/scim-token", { workspace_id: ws })),
  };
}
