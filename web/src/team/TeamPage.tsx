// The team page: the selected workspace's overview, shared resources,
// members and invitations, and for administrators its rules, usage, audit
// trail and provisioning tokens. Results that arrive after the selection
// changed are dropped.
import { type ReactNode, useCallback, useEffect, useRef, useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { SettingToggle, SettingsSection } from "../ui/blocks";
import { errorText } from "../ui/error-text";
import {
  type PolicyState,
  type WorkspacePolicy,
  POLICY_FLAGS,
  canAdministerTeam,
  failureText,
  isTeamOwner,
  teamRoleLabel,
  usageDashboardHidden,
} from "./policy";
import {
  CATEGORY_KEY,
  type TeamCategory,
  auditActionLabel,
  autoInviteDomainFromText,
  categoriesFor,
  invitationLink,
  invitationTokenFromText,
  memberPermissions,
  policyListFromText,
  readStoredCategory,
  tabKeyTarget,
  usageExportFileName,
  usageRanking,
} from "./screen-model";
import { type Loadable, type TeamSnapshot, loadTeamSnapshot, loadingSnapshot } from "./snapshot";
import type { ScimToken, TeamClient } from "./team-client";
import type { WorkspaceMembership } from "./workspace-context";

export interface TeamPageProps {
  client: TeamClient | null;
  accountEmail: string | null;
  memberships: readonly WorkspaceMembership[];
  selectedWorkspaceId: string | null;
  selectWorkspace(id: string): void;
  policyState: PolicyState;
  setPolicyState(state: PolicyState): void;
  publishSnapshot(snapshot: TeamSnapshot): void;
  recognitionLanguage: string;
  lastSyncedAt: string | null;
  syncing: boolean;
  syncNow(): void;
  openAccount(): void;
  onJoined(workspaceId: string): void;
  pendingInvitation: { token: string } | null;
  resolveInvitation(): void;
  copyText(text: string): Promise<void>;
  // Asks where to save and writes the text; answers the chosen path, or null when cancelled.
  saveText(defaultName: string, filterName: string, text: string): Promise<string | null>;
}

const POLICY_LABELS: Record<string, string> = {
  disableLocalHistory: "team.policy.noLocalHistory",
  disableContextAwareness: "team.policy.noContext",
  disableCloudTranscription: "team.policy.noCloud",
  disableAggregateMetrics: "team.policy.noMetrics",
  disablePersonalSync: "team.policy.noPersonalSync",
  enforceSSO: "team.policy.enforceSSO",
  zeroDataRetention: "team.policy.zeroRetention",
  disableNoteSharing: "team.policy.noNoteSharing",
  hideUsageDashboard: "team.policy.hideUsage",
  disableAutoTone: "team.policy.noAutoTone",
};

function storedCategory(): TeamCategory | null {
  try {
    return readStoredCategory(window.localStorage.getItem(CATEGORY_KEY));
  } catch {
    return null;
  }
}

interface Drafts {
  domain: string;
  apps: string;
  urls: string;
  ips: string;
}
const draftsOf = (p: WorkspacePolicy): Drafts => ({
  domain: p.autoInviteDomain ?? "",
  apps: p.applicationDenylist.join("\n"),
  urls: p.browserURLDenylist.join("\n"),
  ips: p.ipAllowlist.join("\n"),
});

export function TeamPage(props: TeamPageProps) {
  const { t } = useLanguage();
  const { client, selectedWorkspaceId, memberships } = props;
  const current = memberships.find((m) => m.workspaceId === selectedWorkspaceId) ?? memberships[0] ?? null;
  const ws = current?.workspaceId ?? null;
  const role = current?.role ?? null;
  const admin = canAdministerTeam(role);
  const owner = isTeamOwner(role);

  const [snapshot, setSnapshot] = useState<TeamSnapshot | null>(null);
  const [notice, setNotice] = useState<{ kind: "info" | "error"; text: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const [joinText, setJoinText] = useState("");
  const [invite, setInvite] = useState({ open: false, email: "", role: "member" });
  const [lastLink, setLastLink] = useState<string | null>(null);
  const [term, setTerm] = useState({ open: false, term: "", pronunciation: "" });
  const [snippet, setSnippet] = useState({ open: false, trigger: "", content: "" });
  const [costDrafts, setCostDrafts] = useState<Record<string, string>>({});
  const [removal, setRemoval] = useState<{ kind: "member" | "term" | "snippet"; id: string; name: string } | null>(null);
  const [revokeAsk, setRevokeAsk] = useState(false);
  const [scim, setScim] = useState<ScimToken | null>(null);
  const [drafts, setDrafts] = useState<Drafts>({ domain: "", apps: "", urls: "", ips: "" });
  const [edited, setEdited] = useState(false);
  const [category, setCategory] = useState<TeamCategory>(() => storedCategory() ?? "overview");

  // What the late results are checked against.
  const live = useRef({ client, ws });
  live.current = { client, ws };
  const propsRef = useRef(props);
  propsRef.current = props;
  // A join moves the selection to the joined workspace, whose notice stays.
  const joinedInto = useRef<string | null>(null);

  const reload = useCallback(() => {
    if (!client || !ws) return;
    const policyState = propsRef.current.policyState;
    setSnapshot((previous) => (previous?.workspaceId === ws ? previous : loadingSnapshot(ws, policyState)));
    const isCurrent = () => live.current.client === client && live.current.ws === ws;
    void loadTeamSnapshot(client, ws, { canAdminister: admin, previousPolicyState: policyState, isCurrent }).then((loaded) => {
      if (!loaded || !isCurrent()) return;
      setSnapshot(loaded);
      propsRef.current.setPolicyState(loaded.policyState);
      propsRef.current.publishSnapshot(loaded);
    });
  }, [client, ws, admin]);

  useEffect(() => {
    setSnapshot(null);
    setScim(null);
    setRemoval(null);
    setRevokeAsk(false);
    setLastLink(null);
    if (joinedInto.current !== live.current.ws) {
      joinedInto.current = null;
      setNotice(null);
    }
    setEdited(false);
    reload();
  }, [reload]);

  const policyKnown = props.policyState.workspaceId === ws && props.policyState.status !== "unknown";
  const policy = props.policyState.policy;
  useEffect(() => {
    if (policyKnown && !edited) setDrafts(draftsOf(policy));
  }, [policy, policyKnown, edited]);

  const text = (error: unknown) => errorText(error, t);

  // Every change: busy, the operation, then the notice and a reload unless the selection moved.
  const act = async (operation: (ws: string, client: TeamClient) => Promise<unknown>, info: string): Promise<boolean> => {
    if (!client || !ws) return false;
    const started = { client, ws };
    const same = () => live.current.client === started.client && live.current.ws === started.ws;
    setBusy(true);
    try {
      await operation(ws, client);
      if (!same()) return false;
      setNotice({ kind: "info", text: info });
      reload();
      return true;
    } catch (error) {
      if (same()) setNotice({ kind: "error", text: text(error) });
      return false;
    } finally {
      setBusy(false);
    }
  };

  const join = async (token: string) => {
    if (token === "") {
      setNotice({ kind: "error", text: t("team.error.invalidToken") });
      return;
    }
    if (!client) return;
    setBusy(true);
    try {
      const joined = await client.acceptInvitation(token);
      setJoinText("");
      setNotice({ kind: "info", text: t("team.message.joined") });
      joinedInto.current = joined;
      props.onJoined(joined);
      reload();
    } catch (error) {
      setNotice({ kind: "error", text: text(error) });
    } finally {
      setBusy(false);
    }
  };

  const joinForm = (
    <form
      className="team-join"
      onSubmit={(e) => {
        e.preventDefault();
        void join(invitationTokenFromText(joinText));
      }}
    >
      <label>
        {t("team.join.tokenLabel")}
        <input
          type="password"
          autoComplete="off"
          placeholder={t("team.join.tokenPlaceholder")}
          value={joinText}
          onChange={(e) => setJoinText(e.target.value)}
        />
      </label>
      <button type="submit" disabled={busy || joinText.trim() === ""}>
        {t("team.join.action")}
      </button>
    </form>
  );

  const sendPolicy = async (next: WorkspacePolicy, info: string): Promise<boolean> => {
    if (!client || !ws) return false;
    const started = { client, ws };
    setBusy(true);
    try {
      const answered = await client.updatePolicy(next, ws);
      if (live.current.client !== started.client || live.current.ws !== started.ws) return false;
      props.setPolicyState({ workspaceId: ws, policy: answered, status: "fresh", loadedAt: new Date().toISOString(), failure: null });
      setNotice({ kind: "info", text: info });
      reload();
      return true;
    } catch (error) {
      setNotice({ kind: "error", text: text(error) });
      return false;
    } finally {
      setBusy(false);
    }
  };

  let body: ReactNode;
  if (!client || !props.accountEmail) {
    body = (
      <section className="team-card">
        <h2>{t("mac.team.empty.signedOut.title")}</h2>
        <p>{t("mac.team.empty.signedOut.detail")}</p>
        <button type="button" onClick={props.openAccount}>
          {t("mac.team.empty.signedOut.action")}
        </button>
      </section>
    );
  } else if (!current) {
    body = (
      <>
        <section className="team-card">
          <h2>{t("team.intro.title")}</h2>
          <p>{t("team.intro.subtitle")}</p>
          <ul>
            {(["dictionary", "snippets", "control"] as const).map((b) => (
              <li key={b}>
                <strong>{t(`team.intro.benefit.${b}.title`)}</strong> {t(`team.intro.benefit.${b}.detail`)}
              </li>
            ))}
          </ul>
        </section>
        <section className="team-card">
          <h2>{t("team.start.title")}</h2>
          <p>{t("team.start.subtitle")}</p>
          <h3>{t("team.start.join.title")}</h3>
          <p>{t("team.start.join.detail")}</p>
          {joinForm}
        </section>
      </>
    );
  } else if (!snapshot || snapshot.members.status === "loading") {
    body = <p>{t("team.state.loading")}</p>;
  } else {
    const categories = categoriesFor(admin);
    const shown = categories.includes(category) ? category : "overview";
    const choose = (c: TeamCategory) => {
      setCategory(c);
      try {
        window.localStorage.setItem(CATEGORY_KEY, c);
      } catch {
        // The choice holds for this visit.
      }
    };
    const panel = (() => {
      if (shown === "overview") return overview();
      if (shown === "resources") return resources();
      if (shown === "members") return members();
      return administration();
    })();
    body = (
      <>
        {categories.length > 1 && (
          <div role="tablist" aria-label={t("team.picker.zone")} className="team-tabs">
            {categories.map((c, index) => (
              <button
                key={c}
                type="button"
                role="tab"
                aria-selected={c === shown}
                tabIndex={c === shown ? 0 : -1}
                onClick={() => choose(c)}
                onKeyDown={(e) => {
                  const target = tabKeyTarget(e.key, index, categories.length);
                  if (target === null) return;
                  e.preventDefault();
                  choose(categories[target]!);
                  const tabs = e.currentTarget.parentElement?.querySelectorAll<HTMLButtonElement>("[role=tab]");
                  tabs?.[target]?.focus();
                }}
              >
                {t(`team.category.${c}`)}
              </button>
            ))}
          </div>
        )}
        <div role="tabpanel">{panel}</div>
      </>
    );
  }

  function resourceState<T>(resource: Loadable<T>, ready: (data: T) => ReactNode): ReactNode {
    if (resource.status === "loading") return <p>{t("team.state.loading")}</p>;
    if (resource.status === "error")
      return (
        <p role="alert">
          {t("team.error.load", { detail: failureText(t, resource.failure) })}{" "}
          <button type="button" onClick={reload}>
            {t("action.button.retry")}
          </button>
        </p>
      );
    if (resource.status === "skipped") return null;
    return ready(resource.data);
  }

  function overview(): ReactNode {
    const s = snapshot!;
    const count = (r: Loadable<unknown[]>) => (r.status === "ready" ? r.data.length : 0);
    const words = count(s.dictionary);
    const texts = count(s.snippets);
    const people = Math.max(1, count(s.members));
    const pending = s.invitations.status === "ready" ? s.invitations.data.filter((i) => i.acceptedAt === null).length : 0;
    const peopleText = people === 1 ? t("team.home.count.people.one") : t("team.home.count.people.many", { count: people });
    const membersText =
      pending === 0
        ? peopleText
        : pending === 1
          ? t("team.home.count.pending.one", { people: peopleText })
          : t("team.home.count.pending", { people: peopleText, count: pending });
    const row = (label: string, value: string, to: TeamCategory) => (
      <div className="team-row">
        <span>{label}</span>
        <span>{value}</span>
        <button type="button" onClick={() => setCategory(to)}>
          {t("team.home.action.see")}
        </button>
      </div>
    );
    return (
      <>
        <section className="team-card">
          <h2>{current!.name || t("team.category.overview")}</h2>
          <p>{t("team.home.subtitle", { role: teamRoleLabel(t, role!).toLowerCase() })}</p>
          {memberships.length > 1 && (
            <select aria-label={t("team.activeWorkspace.picker")} value={ws!} onChange={(e) => props.selectWorkspace(e.target.value)}>
              {memberships.map((m) => (
                <option key={m.workspaceId} value={m.workspaceId}>
                  {m.name}
                </option>
              ))}
            </select>
          )}
          {row(
            t("team.home.row.dictionary"),
            words === 0 ? t("team.home.noneYet") : words === 1 ? t("team.home.count.words.one") : t("team.home.count.words.many", { count: words }),
            "resources",
          )}
          {row(
            t("team.home.row.snippets"),
            texts === 0 ? t("team.home.noneYet") : texts === 1 ? t("team.home.count.texts.one") : t("team.home.count.texts.many", { count: texts }),
            "resources",
          )}
          {row(t("team.home.row.members"), membersText, "members")}
          <footer>
            <span>{props.lastSyncedAt ? t("team.sync.last", { date: new Date(props.lastSyncedAt).toLocaleString() }) : t("team.sync.never")}</span>
            <button type="button" disabled={props.syncing} onClick={props.syncNow}>
              {t("team.sync.action")}
            </button>
          </footer>
        </section>
        <section className="team-card">
          <h2>{t("team.join.title")}</h2>
          <p>{t("team.join.subtitle")}</p>
          {joinForm}
        </section>
      </>
    );
  }

  function resources(): ReactNode {
    const s = snapshot!;
    return (
      <>
        <SettingsSection anchor="team-dictionary" icon="book" title={t("team.dictionary.title")} subtitle={t("team.dictionary.subtitle")}>
          {admin && (
            <button type="button" onClick={() => setTerm({ ...term, open: !term.open })}>
              {t("dictionary.empty.addTerm")}
            </button>
          )}
          {admin && term.open && (
            <form
              onSubmit={(e) => {
                e.preventDefault();
                void act(
                  (w, c) => c.saveDictionaryEntry(term.term.trim(), term.pronunciation.trim(), props.recognitionLanguage, w),
                  t("team.message.dictionaryUpdated"),
                ).then((ok) => ok && setTerm({ open: false, term: "", pronunciation: "" }));
              }}
            >
              <p>{t("team.sharedTerm.sheet.detail")}</p>
              <input
                aria-label={t("team.sharedTerm.field.term")}
                placeholder={t("team.sharedTerm.field.term")}
                value={term.term}
                onChange={(e) => setTerm({ ...term, term: e.target.value })}
              />
              <input
                aria-label={t("team.sharedTerm.field.pronunciation")}
                placeholder={t("team.sharedTerm.field.pronunciation")}
                value={term.pronunciation}
                onChange={(e) => setTerm({ ...term, pronunciation: e.target.value })}
              />
              <button type="button" className="secondary" onClick={() => setTerm({ ...term, open: false })}>
                {t("action.button.cancel")}
              </button>
              <button type="submit" disabled={busy || term.term.trim() === ""}>
                {t("team.sharedTerm.sheet.confirm")}
              </button>
            </form>
          )}
          {resourceState(s.dictionary, (entries) =>
            entries.length === 0 ? (
              <p>{t(admin ? "team.dictionary.emptyAdmin" : "team.dictionary.emptyTitle")}</p>
            ) : (
              <ul>
                {entries.map((e) => (
                  <li key={e.id}>
                    {e.term}
                    {e.pronunciation ? ` · ${t("team.dictionary.pronounced", { pronunciation: e.pronunciation })}` : ""}
                    {admin && (
                      <button
                        type="button"
                        aria-label={t("team.dictionary.action.deleteAccessibility", { term: e.term })}
                        title={t("team.dictionary.action.deleteHelp", { term: e.term })}
                        onClick={() => setRemoval({ kind: "term", id: e.id, name: e.term })}
                      >
                        {t("action.button.delete")}
                      </button>
                    )}
                  </li>
                ))}
              </ul>
            ),
          )}
        </SettingsSection>
        <SettingsSection anchor="team-snippets" icon="wand" title={t("team.snippets.title")} subtitle={t("team.snippets.subtitle")}>
          {admin && (
            <button type="button" onClick={() => setSnippet({ ...snippet, open: !snippet.open })}>
              {t("quickTexts.action.new")}
            </button>
          )}
          {admin && snippet.open && (
            <form
              onSubmit={(e) => {
                e.preventDefault();
                void act(
                  (w, c) => c.saveSnippet(snippet.trigger.trim(), snippet.content.trim(), props.recognitionLanguage, w),
                  t("workspace.team.snippets.updated"),
                ).then((ok) => ok && setSnippet({ open: false, trigger: "", content: "" }));
              }}
            >
              <p>{t("team.sharedSnippet.sheet.detail")}</p>
              <input
                aria-label={t("team.sharedSnippet.field.trigger")}
                title={t("team.sharedSnippet.field.triggerDetail")}
                value={snippet.trigger}
                onChange={(e) => setSnippet({ ...snippet, trigger: e.target.value })}
              />
              <textarea
                aria-label={t("team.sharedSnippet.field.content")}
                rows={4}
                value={snippet.content}
                onChange={(e) => setSnippet({ ...snippet, content: e.target.value })}
              />
              <button type="button" className="secondary" onClick={() => setSnippet({ ...snippet, open: false })}>
                {t("action.button.cancel")}
              </button>
              <button type="submit" disabled={busy || snippet.trigger.trim() === "" || snippet.content.trim() === ""}>
                {t("team.sharedSnippet.sheet.confirm")}
              </button>
            </form>
          )}
          {resourceState(s.snippets, (items) =>
            items.length === 0 ? (
              <p>{t(admin ? "team.snippets.emptyAdmin" : "team.snippets.emptyTitle")}</p>
            ) : (
              <ul>
                {items.map((item) => (
                  <li key={item.id}>
                    <strong>{item.trigger}</strong> {item.content}
                    {admin && (
                      <button
                        type="button"
                        aria-label={t("team.snippets.action.deleteAccessibility", { trigger: item.trigger })}
                        title={t("team.snippets.action.deleteHelp", { trigger: item.trigger })}
                        onClick={() => setRemoval({ kind: "snippet", id: item.id, name: item.trigger })}
                      >
                        {t("action.button.delete")}
                      </button>
                    )}
                  </li>
                ))}
              </ul>
            ),
          )}
        </SettingsSection>
      </>
    );
  }

  const doInvite = async () => {
    const email = invite.email.trim();
    if (!email.includes("@")) {
      setNotice({ kind: "error", text: t("team.error.invalidEmail") });
      return;
    }
    if (!client || !ws) return;
    const started = { client, ws };
    setBusy(true);
    try {
      const token = await client.invite(email, ws, invite.role);
      if (live.current.client !== started.client || live.current.ws !== started.ws) return;
      const link = invitationLink(token);
      setLastLink(link);
      setInvite({ open: false, email: "", role: "member" });
      const copied = await props.copyText(link).then(
        () => true,
        () => false,
      );
      setNotice({ kind: "info", text: t(copied ? "team.message.invitationCreated" : "team.message.invitationCreatedNotCopied") });
      reload();
    } catch (error) {
      if (live.current.client === started.client && live.current.ws === started.ws) setNotice({ kind: "error", text: text(error) });
    } finally {
      setBusy(false);
    }
  };

  function members(): ReactNode {
    const s = snapshot!;
    const me = props.accountEmail?.toLowerCase() ?? null;
    return (
      <>
        <SettingsSection anchor="team-members" icon="people" title={t("team.category.members")} subtitle={t("team.members.subtitle")}>
          {admin && (
            <button type="button" onClick={() => setInvite({ ...invite, open: !invite.open })}>
              {t("team.members.action.invite")}
            </button>
          )}
          {resourceState(s.members, (list) =>
            list.length === 0 ? (
              <p>{t("team.members.empty")}</p>
            ) : (
              <ul>
                {list.map((m) => {
                  const self = me !== null && m.email?.toLowerCase() === me;
                  const may = memberPermissions(role, m, self);
                  const draft = costDrafts[m.userId] ?? m.costCenter ?? "";
                  return (
                    <li key={m.userId} data-member={m.email ?? m.userId}>
                      <span>
                        {m.email ?? m.userId}
                        {self ? ` · ${t("team.members.you")}` : ""}
                      </span>
                      <small>{[teamRoleLabel(t, m.role), m.costCenter].filter(Boolean).join(" · ")}</small>
                      {may.editCostCenter && (
                        <>
                          <input
                            aria-label={t("team.member.costCenter")}
                            placeholder={t("team.member.costCenter")}
                            value={draft}
                            onChange={(e) => setCostDrafts({ ...costDrafts, [m.userId]: e.target.value })}
                          />
                          <button
                            type="button"
                            disabled={busy}
                            onClick={() => void act((w, c) => c.updateMemberCostCenter(m.userId, w, draft), t("team.message.costCenterUpdated"))}
                          >
                            {t("team.member.action.assign")}
                          </button>
                        </>
                      )}
                      {may.changeRole &&
                        (
                          [
                            ["admin", "team.member.action.makeAdmin"],
                            ["it_admin", "team.member.action.makeITAdmin"],
                            ["member", "team.member.action.makeMember"],
                          ] as const
                        )
                          .filter(([r]) => r !== m.role)
                          .map(([r, key]) => (
                            <button
                              key={r}
                              type="button"
                              disabled={busy}
                              onClick={() => void act((w, c) => c.updateMember(m.userId, w, r), t("team.message.roleUpdated"))}
                            >
                              {t(key)}
                            </button>
                          ))}
                      {may.remove && (
                        <button type="button" disabled={busy} onClick={() => setRemoval({ kind: "member", id: m.userId, name: m.email ?? m.userId })}>
                          {t("team.member.action.remove")}
                        </button>
                      )}
                    </li>
                  );
                })}
              </ul>
            ),
          )}
        </SettingsSection>
        <SettingsSection anchor="team-invitations" icon="people" title={t("team.invitations.title")} subtitle={t("team.invitations.subtitle")}>
          {lastLink && (
            <button
              type="button"
              onClick={() =>
                void props.copyText(lastLink).then(
                  () => setNotice({ kind: "info", text: t("team.message.invitationLinkCopied") }),
                  () => setNotice({ kind: "error", text: t("team.error.copyFailed") }),
                )
              }
            >
              {t("team.invitations.action.copyLastLink")}
            </button>
          )}
          {admin && invite.open && (
            <form
              aria-label={t("team.invite.sheet.title")}
              onSubmit={(e) => {
                e.preventDefault();
                void doInvite();
              }}
            >
              <h3>{t("team.invite.sheet.title")}</h3>
              <p>{t("team.invite.sheet.detail")}</p>
              <input
                type="email"
                aria-label={t("account.field.email")}
                value={invite.email}
                onChange={(e) => setInvite({ ...invite, email: e.target.value })}
              />
              <select aria-label={t("team.invite.sheet.title")} value={invite.role} onChange={(e) => setInvite({ ...invite, role: e.target.value })}>
                {["member", "admin", "it_admin"].map((r) => (
                  <option key={r} value={r}>
                    {teamRoleLabel(t, r)}
                  </option>
                ))}
              </select>
              <button type="button" className="secondary" onClick={() => setInvite({ ...invite, open: false })}>
                {t("action.button.cancel")}
              </button>
              <button type="submit" disabled={busy || invite.email.trim() === ""}>
                {t("team.invite.sheet.confirm")}
              </button>
            </form>
          )}
          {s.invitations.status === "skipped" ? (
            <p>{t("team.invitations.adminOnly")}</p>
          ) : (
            resourceState(s.invitations, (list) =>
              list.length === 0 ? (
                <p>
                  {t("team.invitations.empty.title")} {t("team.invitations.empty.detail")}
                </p>
              ) : (
                <ul>
                  {list.map((i) => (
                    <li key={i.id}>
                      {i.email} · {teamRoleLabel(t, i.role)}{" "}
                      <span className={i.acceptedAt ? "pill positive" : "pill"}>
                        {t(i.acceptedAt ? "team.invitations.status.accepted" : "team.invitations.status.pending")}
                      </span>
                    </li>
                  ))}
                </ul>
              ),
            )
          )}
        </SettingsSection>
      </>
    );
  }

  function administration(): ReactNode {
    const s = snapshot!;
    const fresh = props.policyState.workspaceId === ws && props.policyState.status === "fresh";
    const failure = props.policyState.workspaceId === ws ? props.policyState.failure : null;
    const exportUsage = async () => {
      if (!client || !ws || usageDashboardHidden(policy)) return;
      const started = { client, ws };
      setBusy(true);
      try {
        const csv = await client.usageCSV(ws);
        if (live.current.client !== started.client || live.current.ws !== started.ws) return;
        const name = usageExportFileName(new Date());
        const chosen = await props.saveText(name, t("team.usage.csvFilter"), csv);
        if (chosen !== null) setNotice({ kind: "info", text: t("team.message.usageExported", { file: name }) });
      } catch (error) {
        setNotice({ kind: "error", text: text(error) });
      } finally {
        setBusy(false);
      }
    };
    return (
      <>
        <SettingsSection anchor="team-policy" icon="sliders" title={t("team.policy.title")} subtitle={t("team.policy.subtitle")}>
          {!fresh ? (
            <p role="status">
              {t("team.error.policiesUnavailable")}
              {failure ? ` — ${failureText(t, failure)}` : ""}
            </p>
          ) : (
            <>
              {POLICY_FLAGS.map(([flag]) => (
                <SettingToggle
                  key={flag}
                  label={t(POLICY_LABELS[flag]!)}
                  on={policy[flag]}
                  disabled={busy}
                  onChange={(on) => void sendPolicy({ ...policy, [flag]: on }, t("team.message.policyUpdated"))}
                />
              ))}
              <form
                onSubmit={(e) => {
                  e.preventDefault();
                  void sendPolicy(
                    {
                      ...policy,
                      autoInviteDomain: autoInviteDomainFromText(drafts.domain),
                      applicationDenylist: policyListFromText(drafts.apps),
                      browserURLDenylist: policyListFromText(drafts.urls),
                      ipAllowlist: policyListFromText(drafts.ips),
                    },
                    t("team.message.policyListsApplied"),
                  ).then((ok) => ok && setEdited(false));
                }}
              >
                <p>{t("team.policy.lists.hint")}</p>
                <input
                  aria-label={t("team.policy.autoInviteDomain")}
                  placeholder={t("team.policy.autoInviteDomainPlaceholder")}
                  value={drafts.domain}
                  onChange={(e) => {
                    setDrafts({ ...drafts, domain: e.target.value });
                    setEdited(true);
                  }}
                />
                {(
                  [
                    ["apps", "team.policy.appDenylist"],
                    ["urls", "team.policy.urlDenylist"],
                    ["ips", "team.policy.ipAllowlist"],
                  ] as const
                ).map(([field, key]) => (
                  <label key={field}>
                    {t(key)}
                    <textarea
                      rows={3}
                      value={drafts[field]}
                      title={t(`${key}.detail`)}
                      onChange={(e) => {
                        setDrafts({ ...drafts, [field]: e.target.value });
                        setEdited(true);
                      }}
                    />
                  </label>
                ))}
                <button type="submit" disabled={busy}>
                  {t("team.policy.action.save")}
                </button>
              </form>
            </>
          )}
        </SettingsSection>
        {s.usage.status === "skipped" ? (
          <p>{t(s.usage.reason === "policy" ? "team.usage.hiddenByPolicy" : "team.usage.awaitingPolicy")}</p>
        ) : (
          <SettingsSection anchor="team-usage" icon="chart" title={t("team.usage.panelTitle")} subtitle={t("team.usage.subtitle")}>
            {s.usage.status === "ready" && (
              <button type="button" disabled={busy} onClick={() => void exportUsage()}>
                {t("team.usage.exportCSV")}
              </button>
            )}
            {resourceState(s.usage, (usage) => {
              const ranking = usageRanking(usage.members, props.accountEmail);
              return (
                <>
                  <dl className="team-figures">
                    <dt>{usage.dictationCount.toLocaleString()}</dt>
                    <dd>{t("team.usage.metric.dictations")}</dd>
                    <dt>{t("team.usage.hours", { hours: (usage.durationMilliseconds / 3_600_000).toFixed(1) })}</dt>
                    <dd>{t("team.usage.metric.duration")}</dd>
                    <dt>{usage.insertionCount.toLocaleString()}</dt>
                    <dd>{t("team.usage.metric.insertions")}</dd>
                    <dt>{`${usage.activeMemberCount}/${usage.memberCount}`}</dt>
                    <dd>{t("team.usage.metric.activeMembers")}</dd>
                  </dl>
                  {ranking.length === 0 ? (
                    <p>{t("team.usage.empty")}</p>
                  ) : (
                    <ol>
                      {ranking.map((r) => (
                        <li key={r.member.userId}>
                          {`${r.rank}. ${r.displayName}`}
                          {r.isCurrentMember ? t("team.usage.currentMemberSuffix") : ""}
                          <small>
                            {[t("team.usage.memberDictations", { count: r.member.dictations }), r.member.costCenter ?? t("team.usage.noCostCenter")].join(
                              " · ",
                            )}
                          </small>
                        </li>
                      ))}
                    </ol>
                  )}
                  {usage.days.length > 0 && (
                    <>
                      <h3>{t("team.usage.dailyActivity")}</h3>
                      <ul>
                        {usage.days.map((d) => (
                          <li key={d.day}>{t("team.usage.dayHelp", { day: d.day, count: d.dictations })}</li>
                        ))}
                      </ul>
                    </>
                  )}
                </>
              );
            })}
          </SettingsSection>
        )}
        <SettingsSection anchor="team-audit" icon="clock" title={t("team.audit.title")} subtitle={t("team.audit.subtitle")}>
          {resourceState(s.audit, (events) =>
            events.length === 0 ? (
              <p>
                {t("team.audit.empty")} {t("team.audit.emptyDetail")}
              </p>
            ) : (
              <ul>
                {events.map((e) => (
                  <li key={e.id}>
                    {auditActionLabel(t, e.action)}
                    <small>{[e.actorEmail, e.targetEmail, new Date(e.createdAt).toLocaleString()].filter(Boolean).join(" · ")}</small>
                  </li>
                ))}
              </ul>
            ),
          )}
        </SettingsSection>
        {owner && (
          <SettingsSection anchor="team-scim" icon="command" title={t("team.scim.title")} subtitle={t("team.scim.subtitle")}>
            {scim && (
              <div>
                <p>
                  {t("team.scim.baseURL")} <code>{scim.baseURL}</code>
                </p>
                <p>
                  {t("team.scim.tokenToCopy")} <code>{scim.token}</code>
                </p>
                <button
                  type="button"
                  onClick={() =>
                    void props.copyText(scim.token).then(
                      () => setNotice({ kind: "info", text: t("team.message.scimCopied") }),
                      () => setNotice({ kind: "error", text: t("team.error.copyFailed") }),
                    )
                  }
                >
                  {t("action.button.copy")}
                </button>
              </div>
            )}
            <button
              type="button"
              disabled={busy}
              onClick={() => {
                if (!client || !ws) return;
                const started = { client, ws };
                setBusy(true);
                client
                  .createSCIMToken(ws)
                  .then(
                    (token) => {
                      if (live.current.client !== started.client || live.current.ws !== started.ws) return;
                      setScim(token);
                      setNotice({ kind: "info", text: t("team.message.scimCreated") });
                    },
                    (error: unknown) => setNotice({ kind: "error", text: text(error) }),
                  )
                  .finally(() => setBusy(false));
              }}
            >
              {t("team.scim.createToken")}
            </button>
            <button type="button" disabled={busy} onClick={() => setRevokeAsk(true)}>
              {t("team.scim.revokeAll")}
            </button>
          </SettingsSection>
        )}
      </>
    );
  }

  const confirmRemoval = () => {
    if (!removal) return;
    const operation =
      removal.kind === "member"
        ? act((w, c) => c.removeMember(removal.id, w), t("team.message.memberRemoved"))
        : removal.kind === "term"
          ? act((w, c) => c.removeDictionaryEntry(removal.id, w), t("team.message.termRemoved"))
          : act((w, c) => c.removeSnippet(removal.id, w), t("workspace.team.snippets.removed"));
    void operation.then((ok) => ok && setRemoval(null));
  };

  return (
    <div className="team-page">
      {props.pendingInvitation && (
        <section role="dialog" aria-label={t("team.invitation.confirm.generic")} className="team-card team-invitation">
          {/* A link can claim any workspace and issuer: the page names
              neither; the joined workspace is named from the account. */}
          <h2>{t("team.invitation.confirm.generic")}</h2>
          <p>{t("team.invitation.confirm.sharedLibrary")}</p>
          <button
            type="button"
            className="secondary"
            onClick={() => {
              setNotice({ kind: "info", text: t("team.message.invitationDeclined") });
              props.resolveInvitation();
            }}
          >
            {t("team.invitation.confirm.decline")}
          </button>
          <button
            type="button"
            disabled={busy || !client}
            onClick={() => {
              const token = props.pendingInvitation!.token;
              void join(token).then(() => props.resolveInvitation());
            }}
          >
            {t("team.invitation.confirm.accept")}
          </button>
        </section>
      )}
      {notice && (
        <p role={notice.kind === "error" ? "alert" : "status"} className={`team-notice ${notice.kind}`}>
          {notice.text}
        </p>
      )}
      {body}
      {removal && (
        <section
          role="dialog"
          aria-label={t(
            removal.kind === "member"
              ? "team.confirm.removeMemberTitle"
              : removal.kind === "term"
                ? "team.confirm.removeTermTitle"
                : "team.confirm.removeSnippetTitle",
          )}
          className="team-card"
        >
          <h2>
            {t(
              removal.kind === "member"
                ? "team.confirm.removeMemberTitle"
                : removal.kind === "term"
                  ? "team.confirm.removeTermTitle"
                  : "team.confirm.removeSnippetTitle",
            )}
          </h2>
          <p>
            {removal.kind === "member"
              ? t("team.confirm.removeMemberMessage", { member: removal.name })
              : removal.kind === "term"
                ? t("team.confirm.removeTermMessage", { term: removal.name })
                : t("team.confirm.removeSnippetMessage", { trigger: removal.name })}
          </p>
          <button type="button" className="secondary" onClick={() => setRemoval(null)}>
            {t("action.button.cancel")}
          </button>
          <button type="button" disabled={busy} onClick={confirmRemoval}>
            {t("team.confirm.removeAction")}
          </button>
        </section>
      )}
      {revokeAsk && (
        <section role="dialog" aria-label={t("team.confirm.revokeSCIMTitle")} className="team-card">
          <h2>{t("team.confirm.revokeSCIMTitle")}</h2>
          <p>{t("team.confirm.revokeSCIMMessage")}</p>
          <button type="button" className="secondary" onClick={() => setRevokeAsk(false)}>
            {t("action.button.cancel")}
          </button>
          <button
            type="button"
            disabled={busy}
            onClick={() =>
              void act((w, c) => c.revokeSCIMTokens(w), t("team.message.scimRevoked")).then((ok) => {
                if (!ok) return;
                setScim(null);
                setRevokeAsk(false);
              })
            }
          >
            {t("team.confirm.revokeSCIMAction")}
          </button>
        </section>
      )}
    </div>
  );
}
