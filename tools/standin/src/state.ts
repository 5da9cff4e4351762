// Everything the stand-in remembers during one run: accounts and tokens,
// cloud sessions, the request log and the answers tests forced. One owner,
// reset as a whole by the test controls.
import { createHash, randomBytes, randomUUID } from "node:crypto";
import { TeamState, type WorkspaceSeed } from "./team.js";

export type ListenerName = "web" | "auth";

export interface LoggedRequest {
  seq: number;
  listener: ListenerName;
  method: string;
  path: string;
  query: Record<string, string>;
  headers: Record<string, string>;
  body: string;
  bodyBase64?: string;
  status?: number;
  at: string;
}

// One forced answer. Without `status`, the real answer is sent with the faults.
export interface ForcedAnswer {
  listener?: ListenerName;
  method?: string;
  path: string;
  times?: number;
  status?: number;
  headers?: Record<string, string>;
  body?: unknown;
  delay_ms?: number;
  cut_after_bytes?: number;
  wrong_byte_at?: number;
  chunked?: boolean;
  // Sends the body at about this rate, in 64 KiB pieces, so that a client's
  // progress can be watched.
  bytes_per_second?: number;
  // The speech socket: refuse the upgrade with `status`, drop the connection
  // after this many appended chunks, or never say the session is ready.
  drop_after_appends?: number;
  no_ready_frame?: boolean;
}

export interface User {
  id: string;
  email: string;
  password: string;
  confirmed: boolean;
}

interface AccessToken {
  email: string;
  expiresAtMs: number;
}

interface RefreshToken {
  email: string;
  used: boolean;
  revoked?: boolean;
}

export interface CloudSession {
  secret: string;
  email: string;
  language?: string;
  vocabulary: string[];
  maxSessionSeconds: number;
  expiresAtMs: number;
  connected: boolean;
}

// A sign-in link the authentication service would have mailed or handed out.
export interface SentLink {
  type: "magiclink" | "recovery" | "sso" | "signup";
  email: string;
  code?: string;
  link?: string;
  at: string;
}

interface PkceFlow {
  email: string;
  challenge: string;
  type: SentLink["type"];
}

export interface Seed {
  users?: { email: string; password: string; confirmed?: boolean }[];
  published_variants?: string[];
  access_token_seconds?: number;
  max_session_seconds?: number;
  autoconfirm_signups?: boolean;
  sso_domains?: string[];
  manifest_overrides?: Record<string, unknown>;
  // The announcements feed as served, element by element (a test may seed a broken one).
  announcements?: unknown[];
  // Team workspaces with their members (by e-mail) and roles.
  workspaces?: WorkspaceSeed[];
}

export interface Defaults {
  users: { email: string; password: string }[];
  publishedVariants: string[];
}

export class StandinState {
  users = new Map<string, User>();
  publishedVariants = new Set<string>();
  accessTokenSeconds = 3600;
  maxSessionSeconds = 120;
  autoconfirmSignups = true;
  ssoDomains = new Set<string>();
  manifestOverrides: Record<string, unknown> = {};
  announcements: unknown[] = [];
  clockOffsetMs = 0;
  readonly anonKey = `anon-${randomBytes(16).toString("hex")}`;
  readonly team = new TeamState(
    () => this.now(),
    (email) => this.users.get(email.toLowerCase())?.id ?? `user-${createHash("sha256").update(email.toLowerCase()).digest("hex").slice(0, 16)}`,
  );

  private log: LoggedRequest[] = [];
  private seq = 0;
  private forced: ForcedAnswer[] = [];
  private accessTokens = new Map<string, AccessToken>();
  private refreshTokens = new Map<string, RefreshToken>();
  private sessions = new Map<string, CloudSession>();
  private flows = new Map<string, PkceFlow>();
  sentLinks: SentLink[] = [];
  private confirmations = new Map<string, string>();

  constructor(private readonly defaults: Defaults) {
    this.reset();
  }

  now(): number {
    return Date.now() + this.clockOffsetMs;
  }

  reset(): void {
    this.users.clear();
    for (const user of this.defaults.users) this.addUser(user.email, user.password, true);
    this.publishedVariants = new Set(this.defaults.publishedVariants);
    this.accessTokenSeconds = 3600;
    this.maxSessionSeconds = 120;
    this.autoconfirmSignups = true;
    this.ssoDomains.clear();
    this.manifestOverrides = {};
    this.announcements = [];
    this.clockOffsetMs = 0;
    this.log = [];
    this.forced = [];
    this.accessTokens.clear();
    this.refreshTokens.clear();
    this.sessions.clear();
    this.flows.clear();
    this.sentLinks = [];
    this.confirmations.clear();
    this.team.reset();
  }

  applySeed(seed: Seed): void {
    for (const user of seed.users ?? []) this.addUser(user.email, user.password, user.confirmed !== false);
    if (seed.published_variants) this.publishedVariants = new Set(seed.published_variants);
    if (seed.access_token_seconds !== undefined) this.accessTokenSeconds = seed.access_token_seconds;
    if (seed.max_session_seconds !== undefined) this.maxSessionSeconds = seed.max_session_seconds;
    if (seed.autoconfirm_signups !== undefined) this.autoconfirmSignups = seed.autoconfirm_signups;
    for (const domain of seed.sso_domains ?? []) this.ssoDomains.add(domain.toLowerCase());
    if (seed.manifest_overrides) this.manifestOverrides = seed.manifest_overrides;
    if (seed.announcements) this.announcements = seed.announcements;
    if (seed.workspaces) this.team.seed(seed.workspaces);
  }

  addUser(email: string, password: string, confirmed: boolean): User {
    const user: User = { id: randomUUID(), email: email.trim().toLowerCase(), password, confirmed };
    this.users.set(user.email, user);
    return user;
  }

  // The request log.
  record(entry: Omit<LoggedRequest, "seq" | "at">): LoggedRequest {
    const logged: LoggedRequest = { ...entry, seq: ++this.seq, at: new Date().toISOString() };
    this.log.push(logged);
    return logged;
  }

  requests(since: number): LoggedRequest[] {
    return this.log.filter((entry) => entry.seq > since);
  }

  // Forced answers, first match first; each is used `times` times (once by default).
  force(answer: ForcedAnswer): void {
    this.forced.push({ ...answer, times: answer.times ?? 1 });
  }

  // Drops every forced answer still waiting for `path`; the count dropped.
  unforce(path: string): number {
    const before = this.forced.length;
    this.forced = this.forced.filter((f) => f.path !== path);
    return before - this.forced.length;
  }

  takeForced(listener: ListenerName, method: string, path: string): ForcedAnswer | undefined {
    const index = this.forced.findIndex(
      (f) => f.path === path && (f.listener === undefined || f.listener === listener) && (f.method === undefined || f.method.toUpperCase() === method),
    );
    if (index < 0) return undefined;
    const found = this.forced[index];
    found.times = (found.times ?? 1) - 1;
    if (found.times <= 0) this.forced.splice(index, 1);
    return found;
  }

  // Tokens. Access tokens expire on the stand-in's clock; refresh tokens are
  // used once and replaced by the refresh grant.
  issueTokens(email: string): { access: string; refresh: string; expiresIn: number; expiresAtMs: number } {
    const access = `at_${randomBytes(24).toString("base64url")}`;
    const refresh = `rt_${randomBytes(18).toString("base64url")}`;
    const expiresAtMs = this.now() + this.accessTokenSeconds * 1000;
    this.accessTokens.set(access, { email, expiresAtMs });
    this.refreshTokens.set(refresh, { email, used: false });
    return { access, refresh, expiresIn: this.accessTokenSeconds, expiresAtMs };
  }

  checkAccessToken(header: string | undefined): { email: string } | { refused: "missing_token" | "invalid_token" | "token_expired" } {
    const match = /^Bearer (\S+)$/.exec(header ?? "");
    if (!match) return { refused: "missing_token" };
    const token = this.accessTokens.get(match[1]);
    if (!token) return { refused: "invalid_token" };
    if (token.expiresAtMs <= this.now()) return { refused: "token_expired" };
    return { email: token.email };
  }

  useRefreshToken(refresh: string): { email: string } | { refused: "not_found" | "already_used" | "revoked" } {
    const token = this.refreshTokens.get(refresh);
    if (!token) return { refused: "not_found" };
    if (token.revoked) return { refused: "revoked" };
    if (token.used) return { refused: "already_used" };
    token.used = true;
    return { email: token.email };
  }

  // Ends every session of the address, as a sign-out elsewhere or an
  // administrator would; answers how many refresh tokens it revoked.
  revokeSessions(email: string): number {
    let count = 0;
    for (const token of this.refreshTokens.values()) {
      if (token.email === email.trim().toLowerCase() && !token.revoked && !token.used) {
        token.revoked = true;
        count += 1;
      }
    }
    return count;
  }

  deleteUser(email: string): void {
    this.revokeSessions(email);
    for (const [access, token] of this.accessTokens) if (token.email === email) this.accessTokens.delete(access);
    this.users.delete(email);
  }

  // Sign-up confirmations: a token per mailed link, good once.
  addConfirmation(email: string): string {
    const token = randomBytes(18).toString("base64url");
    this.confirmations.set(token, email);
    return token;
  }

  confirmSignup(token: string): boolean {
    const email = this.confirmations.get(token);
    const user = email === undefined ? undefined : this.users.get(email);
    this.confirmations.delete(token);
    if (user) user.confirmed = true;
    return user !== undefined;
  }

  // The callback an SSO flow's identity provider sends the browser to.
  ssoLink(code: string): string | undefined {
    const flow = this.flows.get(code);
    return flow && flow.type === "sso" ? `halvenor://auth/callback?code=${code}` : undefined;
  }

  // PKCE flows: a code handed out in a link, exchanged once with the verifier
  // whose S256 challenge came with the request.
  startFlow(email: string, challenge: string | undefined, type: SentLink["type"]): SentLink {
    const sent: SentLink = { type, email, at: new Date(this.now()).toISOString() };
    if (challenge) {
      const code = randomUUID();
      this.flows.set(code, { email, challenge, type });
      sent.code = code;
      sent.link = `halvenor://auth/callback?code=${code}${type === "recovery" ? "&type=recovery" : ""}`;
    }
    this.sentLinks.push(sent);
    return sent;
  }

  exchangeFlow(code: string, verifier: string): { email: string } | undefined {
    const flow = this.flows.get(code);
    if (!flow) return undefined;
    this.flows.delete(code);
    const challenge = createHash("sha256").update(verifier, "utf8").digest("base64url");
    return challenge === flow.challenge ? { email: flow.email } : undefined;
  }

  // Cloud speech sessions: a secret is good for one connection before it expires.
  openSession(email: string, language: string | undefined, vocabulary: string[]): CloudSession {
    const session: CloudSession = {
      secret: `ek_${randomBytes(20).toString("hex")}`,
      email,
      language,
      vocabulary,
      maxSessionSeconds: this.maxSessionSeconds,
      expiresAtMs: this.now() + this.maxSessionSeconds * 1000,
      connected: false,
    };
    this.sessions.set(session.secret, session);
    return session;
  }

  claimSession(secret: string): CloudSession | undefined {
    const session = this.sessions.get(secret);
    if (!session || session.connected || session.expiresAtMs <= this.now()) return undefined;
    session.connected = true;
    return session;
  }
}
