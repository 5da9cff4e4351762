// Team workspaces on the stand-in: memberships and roles, invitations, the
// policy, shared dictionary and snippets, usage, the audit trail, SCIM
// tokens, and each member's personal sync store. Roles are enforced as the
// real service does (403), and every change lands in the audit trail.
import { randomBytes, randomUUID } from "node:crypto";
import { header, json, readJson, text, type Answer, type Request } from "./http.js";

export interface WorkspaceSeed {
  id: string;
  name: string;
  members: { email: string; role: string; cost_center?: string }[];
  policy?: Record<string, unknown>;
  usage?: Record<string, unknown>;
}

interface Member {
  userId: string;
  email: string;
  role: string;
  costCenter: string | null;
  createdAt: string;
}

interface Workspace {
  id: string;
  name: string;
  members: Member[];
  policy: Record<string, unknown>;
  usage: Record<string, unknown> | null;
  dictionary: { id: string; term: string; pronunciation: string | null; language: string }[];
  snippets: { id: string; trigger: string; content: string; language: string }[];
  audit: Record<string, unknown>[];
  scimTokens: string[];
}

interface Invitation {
  id: string;
  token: string;
  workspaceId: string;
  email: string;
  role: string;
  expiresAt: string;
  acceptedAt: string | null;
}

interface StoredResource {
  resource_type: string;
  resource_id: string;
  version: number;
  device_id: string;
  occurred_at: string;
  payload: Record<string, string> | null;
  deleted_at: string | null;
}

const POLICY_FLAGS = [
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
];
const LISTS = ["application_denylist", "browser_url_denylist", "ip_allowlist"];
const ADMINS = ["owner", "admin", "it_admin"];
const ROLES = ["owner", "admin", "it_admin", "member"];

function defaultPolicy(): Record<string, unknown> {
  const policy: Record<string, unknown> = {};
  for (const flag of POLICY_FLAGS) policy[flag] = false;
  policy.auto_invite_domain = null;
  for (const list of LISTS) policy[list] = [];
  return policy;
}

const refused = (status: number, code: string, message: string) => json(status, { error: { code, message } });
const forbidden = () => refused(403, "forbidden", "Your role does not allow this.");
const str = (v: unknown): string => (typeof v === "string" ? v : "");

export class TeamState {
  private workspaces = new Map<string, Workspace>();
  private invitations: Invitation[] = [];
  // Personal sync: workspace, then the member's e-mail, then resource key.
  private stores = new Map<string, Map<string, StoredResource>>();
  // Idempotency keys per store, with the first answer they got.
  private replies = new Map<string, Map<string, Answer>>();

  constructor(
    private readonly now: () => number,
    private readonly userId: (email: string) => string,
  ) {}

  reset(): void {
    this.workspaces.clear();
    this.invitations = [];
    this.stores.clear();
    this.replies.clear();
  }

  seed(workspaces: WorkspaceSeed[]): void {
    for (const seed of workspaces) {
      const at = new Date(this.now()).toISOString();
      this.workspaces.set(seed.id, {
        id: seed.id,
        name: seed.name,
        members: seed.members.map((m) => ({
          userId: this.userId(m.email),
          email: m.email.toLowerCase(),
          role: m.role,
          costCenter: m.cost_center ?? null,
          createdAt: at,
        })),
        policy: { ...defaultPolicy(), ...(seed.policy ?? {}) },
        usage: seed.usage ?? null,
        dictionary: [],
        snippets: [],
        audit: [],
        scimTokens: [],
      });
    }
  }

  memberships(email: string): Record<string, unknown>[] {
    const out: Record<string, unknown>[] = [];
    for (const ws of this.workspaces.values()) {
      const member = ws.members.find((m) => m.email === email);
      if (member) out.push({ workspace_id: ws.id, role: member.role, workspaces: { id: ws.id, name: ws.name } });
    }
    return out;
  }

  private audit(ws: Workspace, action: string, actor: Member | undefined, target?: { userId?: string; email?: string }): void {
    ws.audit.unshift({
      id: randomUUID(),
      action,
      created_at: new Date(this.now()).toISOString(),
      actor_user_id: actor?.userId ?? null,
      actor_email: actor?.email ?? null,
      target_user_id: target?.userId ?? null,
      target_email: target?.email ?? null,
    });
  }

  // The answer for a team or personal sync path, or undefined when the path is another's.
  route(email: string, request: Request): Answer | undefined {
    const { method, path } = request;
    const body = method === "GET" ? {} : (readJson(request) ?? {});
    const wsId = method === "GET" ? (request.query.get("workspace_id") ?? "") : str(body.workspace_id);

    if (path === "/api/team-invite-accept" && method === "POST") return this.accept(email, str(body.token));
    if (path === "/api/personal-sync") return this.personalSync(email, wsId, request, body);

    const handlers: Record<string, true> = {
      "/api/team-invites": true,
      "/api/team-members": true,
      "/api/team-usage": true,
      "/api/team-audit": true,
      "/api/team-policies": true,
      "/api/team-dictionary": true,
      "/api/team-snippets": true,
      "/api/scim-token": true,
    };
    if (!handlers[path]) return undefined;
    const ws = this.workspaces.get(wsId);
    const me = ws?.members.find((m) => m.email === email);
    if (!ws || !me) return refused(404, "workspace_not_found", "No such workspace for this account.");
    const admin = ADMINS.includes(me.role);
    const owner = me.role === "owner";

    switch (`${method} ${path}`) {
      case "GET /api/team-invites":
        if (!admin) return forbidden();
        return json(200, {
          invitations: this.invitations
            .filter((i) => i.workspaceId === ws.id)
            .map((i) => ({ id: i.id, email: i.email, role: i.role, expires_at: i.expiresAt, accepted_at: i.acceptedAt })),
        });
      case "POST /api/team-invites": {
        if (!admin) return forbidden();
        const role = str(body.role) || "member";
        const invited = str(body.email).trim().toLowerCase();
        if (!invited.includes("@") || !ROLES.includes(role) || role === "owner")
          return refused(400, "invalid_invitation", "An e-mail and a role are required.");
        const invitation: Invitation = {
          id: randomUUID(),
          token: randomBytes(18).toString("base64url"),
          workspaceId: ws.id,
          email: invited,
          role,
          expiresAt: new Date(this.now() + 7 * 86_400_000).toISOString(),
          acceptedAt: null,
        };
        this.invitations.push(invitation);
        this.audit(ws, "invitation_created", me, { email: invited });
        return json(200, { invitation_token: invitation.token });
      }
      case "GET /api/team-members":
        return json(200, {
          members: ws.members.map((m) => ({
            user_id: m.userId,
            role: m.role,
            created_at: m.createdAt,
            cost_center: m.costCenter,
            profiles: { email: m.email },
          })),
        });
      case "PATCH /api/team-members": {
        const target = ws.members.find((m) => m.userId === str(body.user_id));
        if (!target) return refused(404, "member_not_found", "No such member.");
        if ("cost_center" in body) {
          if (!admin) return forbidden();
          target.costCenter = str(body.cost_center) || null;
          this.audit(ws, "member_cost_center_changed", me, target);
          return json(200, { updated: true });
        }
        const role = str(body.role);
        if (!owner || target.role === "owner" || target === me || !ROLES.includes(role) || role === "owner") return forbidden();
        target.role = role;
        this.audit(ws, "member_role_changed", me, target);
        return json(200, { updated: true });
      }
      case "DELETE /api/team-members": {
        const target = ws.members.find((m) => m.userId === str(body.user_id));
        if (!target) return refused(404, "member_not_found", "No such member.");
        if (!owner || target.role === "owner") return forbidden();
        ws.members = ws.members.filter((m) => m !== target);
        this.audit(ws, "member_removed", me, target);
        return json(200, { removed: true });
      }
      case "GET /api/team-usage":
        if (!admin || ws.policy.hide_usage_dashboard === true) return forbidden();
        return request.query.get("format") === "csv" ? this.usageCsv(ws) : json(200, this.usage(ws));
      case "GET /api/team-audit":
        if (!admin) return forbidden();
        return json(200, { events: ws.audit });
      case "GET /api/team-policies":
        return json(200, { policy: ws.policy });
      case "PATCH /api/team-policies": {
        if (!admin) return forbidden();
        const next = { ...ws.policy };
        for (const flag of POLICY_FLAGS) if (typeof body[flag] === "boolean") next[flag] = body[flag];
        if (body.auto_invite_domain === null || typeof body.auto_invite_domain === "string") next.auto_invite_domain = body.auto_invite_domain;
        for (const list of LISTS) if (Array.isArray(body[list])) next[list] = (body[list] as unknown[]).filter((v) => typeof v === "string");
        ws.policy = next;
        this.audit(ws, "policy_updated", me);
        return json(200, { policy: ws.policy });
      }
      case "GET /api/team-dictionary":
        return json(200, { entries: ws.dictionary });
      case "POST /api/team-dictionary": {
        if (!admin) return forbidden();
        const term = str(body.term).trim();
        if (term === "") return refused(400, "invalid_entry", "A term is required.");
        ws.dictionary.push({ id: randomUUID(), term, pronunciation: str(body.pronunciation) || null, language: str(body.language) || "auto" });
        this.audit(ws, "dictionary_entry_saved", me);
        return json(200, { saved: true });
      }
      case "DELETE /api/team-dictionary":
        if (!admin) return forbidden();
        ws.dictionary = ws.dictionary.filter((e) => e.id !== str(body.entry_id));
        this.audit(ws, "dictionary_entry_removed", me);
        return json(200, { removed: true });
      case "GET /api/team-snippets":
        return json(200, { snippets: ws.snippets });
      case "POST /api/team-snippets": {
        if (!admin) return forbidden();
        const trigger = str(body.trigger).trim();
        const content = str(body.content);
        if (trigger === "" || content.trim() === "") return refused(400, "invalid_snippet", "A trigger and a content are required.");
        ws.snippets.push({ id: randomUUID(), trigger, content, language: str(body.language) || "auto" });
        this.audit(ws, "snippet_saved", me);
        return json(200, { saved: true });
      }
      case "DELETE /api/team-snippets":
        if (!admin) return forbidden();
        ws.snippets = ws.snippets.filter((s) => s.id !== str(body.snippet_id));
        this.audit(ws, "snippet_removed", me);
        return json(200, { removed: true });
      case "POST /api/scim-token": {
        if (!owner) return forbidden();
        const token = `scim_${randomBytes(24).toString("base64url")}`;
        ws.scimTokens.push(token);
        this.audit(ws, "scim_token_created", me);
        return json(200, { token, base_url: `https://scim.tovrelin.test/v2/${ws.id}` });
      }
      case "DELETE /api/scim-token":
        if (!owner) return forbidden();
        ws.scimTokens = [];
        this.audit(ws, "scim_tokens_revoked", me);
        return json(200, { revoked: true });
    }
    return refused(405, "method_not_allowed", `${method} is not served at ${path}.`);
  }

  private accept(email: string, token: string): Answer {
    const invitation = this.invitations.find((i) => i.token === token && i.acceptedAt === null);
    const ws = invitation && this.workspaces.get(invitation.workspaceId);
    if (!invitation || !ws || Date.parse(invitation.expiresAt) <= this.now())
      return refused(404, "invitation_not_found", "This invitation is unknown or used.");
    invitation.acceptedAt = new Date(this.now()).toISOString();
    let member = ws.members.find((m) => m.email === email);
    if (!member) {
      member = { userId: this.userId(email), email, role: invitation.role, costCenter: null, createdAt: invitation.acceptedAt };
      ws.members.push(member);
    }
    this.audit(ws, "member_joined", member, member);
    return json(200, { workspace_id: ws.id });
  }

  private usage(ws: Workspace): Record<string, unknown> {
    const seeded = ws.usage ?? {};
    return {
      period_days: 30,
      member_count: ws.members.length,
      active_member_count: 0,
      dictation_count: 0,
      insertion_count: 0,
      duration_milliseconds: 0,
      days: [],
      members: ws.members.map((m) => ({
        user_id: m.userId,
        email: m.email,
        cost_center: m.costCenter,
        dictations: 0,
        insertions: 0,
        durationMilliseconds: 0,
        applications: [],
      })),
      ...seeded,
    };
  }

  private usageCsv(ws: Workspace): Answer {
    const usage = this.usage(ws);
    const rows = (usage.members as Record<string, unknown>[]).map((m) =>
      [m.email, m.cost_center ?? "", m.dictations, m.insertions, m.durationMilliseconds].map((v) => `"${String(v).replace(/"/g, '""')}"`).join(","),
    );
    return text(200, ["email,cost_center,dictations,insertions,duration_milliseconds", ...rows].join("\n") + "\n");
  }

  private personalSync(email: string, wsId: string, request: Request, body: Record<string, unknown>): Answer {
    const ws = this.workspaces.get(wsId);
    if (!ws || !ws.members.some((m) => m.email === email)) return refused(404, "workspace_not_found", "No such workspace for this account.");
    const storeKey = `${wsId}\n${email}`;
    let store = this.stores.get(storeKey);
    if (!store) this.stores.set(storeKey, (store = new Map<string, StoredResource>()));
    if (request.method === "GET") {
      const limit = Math.max(1, Math.min(500, Number(request.query.get("limit") ?? 500) || 500));
      const offset = Math.max(0, Number(request.query.get("offset") ?? 0) || 0);
      const all = [...store.values()];
      const page = all.slice(offset, offset + limit);
      return json(200, { contract_version: 1, resources: page, next_offset: offset + limit < all.length ? offset + limit : null });
    }
    if (request.method !== "POST") return refused(405, "method_not_allowed", "GET or POST.");
    // A key already seen gets its first answer again, before any version check,
    // so a push re-sent after a crash or a failure is never a conflict.
    const key = header(request, "idempotency-key") ?? "";
    let replies = this.replies.get(storeKey);
    if (!replies) this.replies.set(storeKey, (replies = new Map<string, Answer>()));
    const replay = key === "" ? undefined : replies.get(key);
    if (replay) return replay;
    const answer = this.applyMutation(store, body.mutation);
    if (key !== "" && answer.status < 500) replies.set(key, answer);
    return answer;
  }

  private applyMutation(store: Map<string, StoredResource>, value: unknown): Answer {
    if (typeof value !== "object" || value === null) return refused(400, "invalid_mutation", "A mutation is required.");
    const m = value as Record<string, unknown>;
    const type = str(m.resource_type);
    const id = str(m.resource_id);
    const version = m.version;
    if (
      !["dictionary_alias", "snippet", "style_profile", "scratchpad_note"].includes(type) ||
      id === "" ||
      typeof version !== "number" ||
      !Number.isSafeInteger(version) ||
      version < 1 ||
      m.contract_version !== 1
    )
      return refused(400, "invalid_mutation", "The mutation is not valid.");
    const resourceKey = `${type}:${id}`;
    const stored = store.get(resourceKey);
    if (stored && version <= stored.version)
      return json(409, { error: { code: "version_conflict", message: "A newer version is stored." }, current_version: stored.version });
    const tombstone = m.tombstone as { deleted_at?: unknown } | null;
    const resource: StoredResource = {
      resource_type: type,
      resource_id: id,
      version,
      device_id: str(m.device_id),
      occurred_at: str(m.occurred_at) || new Date(this.now()).toISOString(),
      payload: tombstone ? null : ((m.payload as Record<string, string>) ?? {}),
      deleted_at: tombstone ? str(tombstone.deleted_at) || new Date(this.now()).toISOString() : null,
    };
    store.set(resourceKey, resource);
    return json(200, { resource });
  }
}
