// The team page's state and every change it makes. It all lives at the page,
// not in the panels, so open forms and drafts outlive a switch of tab; a
// change of workspace clears what belongs to the one left. Results that
// arrive after the selection changed are dropped.
import { useCallback, useEffect, useRef, useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { errorText } from "../ui/error-text";
import type { TeamPageProps } from "./page-props";
import { type WorkspacePolicy, canAdministerTeam, isTeamOwner, usageDashboardHidden } from "./policy";
import { CATEGORY_KEY, type TeamCategory, invitationLink, readStoredCategory, usageExportFileName } from "./screen-model";
import { type TeamSnapshot, loadTeamSnapshot, loadingSnapshot } from "./snapshot";
import type { ScimToken, TeamClient } from "./team-client";

interface TeamNotice {
  kind: "info" | "error";
  text: string;
}

export interface PendingRemoval {
  kind: "member" | "term" | "snippet";
  id: string;
  name: string;
}

interface PolicyDrafts {
  domain: string;
  apps: string;
  urls: string;
  ips: string;
}

export type TeamPageModel = ReturnType<typeof useTeamPage>;

function storedCategory(): TeamCategory | null {
  try {
    return readStoredCategory(window.localStorage.getItem(CATEGORY_KEY));
  } catch {
    return null;
  }
}

const draftsOf = (p: WorkspacePolicy): PolicyDrafts => ({
  domain: p.autoInviteDomain ?? "",
  apps: p.applicationDenylist.join("\n"),
  urls: p.browserURLDenylist.join("\n"),
  ips: p.ipAllowlist.join("\n"),
});

export function useTeamPage(props: TeamPageProps) {
  const { t } = useLanguage();
  const { client, selectedWorkspaceId, memberships } = props;
  const current = memberships.find((m) => m.workspaceId === selectedWorkspaceId) ?? memberships[0] ?? null;
  const ws = current?.workspaceId ?? null;
  const role = current?.role ?? null;
  const admin = canAdministerTeam(role);
  const owner = isTeamOwner(role);

  const [snapshot, setSnapshot] = useState<TeamSnapshot | null>(null);
  const [notice, setNotice] = useState<TeamNotice | null>(null);
  const [busy, setBusy] = useState(false);
  const [joinText, setJoinText] = useState("");
  const [invite, setInvite] = useState({ open: false, email: "", role: "member" });
  const [lastLink, setLastLink] = useState<string | null>(null);
  const [term, setTerm] = useState({ open: false, term: "", pronunciation: "" });
  const [snippet, setSnippet] = useState({ open: false, trigger: "", content: "" });
  const [costDrafts, setCostDrafts] = useState<Record<string, string>>({});
  const [removal, setRemoval] = useState<PendingRemoval | null>(null);
  const [revokeAsk, setRevokeAsk] = useState(false);
  const [scim, setScim] = useState<ScimToken | null>(null);
  const [drafts, setDrafts] = useState<PolicyDrafts>({ domain: "", apps: "", urls: "", ips: "" });
  const [edited, setEdited] = useState(false);
  const [category, setCategory] = useState<TeamCategory>(() => storedCategory() ?? "overview");

  // What the late results are checked against.
  const live = useRef({ client, ws });
  live.current = { client, ws };
  const still = (started: { client: TeamClient; ws: string }) => live.current.client === started.client && live.current.ws === started.ws;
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

  // Every change: busy, the operation, then (unless the selection moved) what
  // its answer settles, the notice and a reload.
  const act = async <T>(operation: (ws: string, client: TeamClient) => Promise<T>, info: string, settle?: (answer: T) => void): Promise<boolean> => {
    if (!client || !ws) return false;
    const started = { client, ws };
    setBusy(true);
    try {
      const answer = await operation(ws, client);
      if (!still(started)) return false;
      settle?.(answer);
      setNotice({ kind: "info", text: info });
      reload();
      return true;
    } catch (error) {
      if (still(started)) setNotice({ kind: "error", text: text(error) });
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

  const sendPolicy = (next: WorkspacePolicy, info: string): Promise<boolean> =>
    act(
      (workspace, team) => team.updatePolicy(next, workspace),
      info,
      (answered) => props.setPolicyState({ workspaceId: ws, policy: answered, status: "fresh", loadedAt: new Date().toISOString(), failure: null }),
    );

  const chooseCategory = (c: TeamCategory) => {
    setCategory(c);
    try {
      window.localStorage.setItem(CATEGORY_KEY, c);
    } catch {
      // The choice holds for this visit.
    }
  };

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
      if (!still(started)) return;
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
      if (still(started)) setNotice({ kind: "error", text: text(error) });
    } finally {
      setBusy(false);
    }
  };

  const exportUsage = async () => {
    if (!client || !ws || usageDashboardHidden(policy)) return;
    const started = { client, ws };
    setBusy(true);
    try {
      const csv = await client.usageCSV(ws);
      if (!still(started)) return;
      const name = usageExportFileName(new Date());
      const chosen = await props.saveText(name, t("team.usage.csvFilter"), csv);
      if (chosen !== null) setNotice({ kind: "info", text: t("team.message.usageExported", { file: name }) });
    } catch (error) {
      if (still(started)) setNotice({ kind: "error", text: text(error) });
    } finally {
      setBusy(false);
    }
  };

  const createScimToken = () => {
    if (!client || !ws) return;
    const started = { client, ws };
    setBusy(true);
    client
      .createSCIMToken(ws)
      .then(
        (token) => {
          if (!still(started)) return;
          setScim(token);
          setNotice({ kind: "info", text: t("team.message.scimCreated") });
        },
        (error: unknown) => {
          if (still(started)) setNotice({ kind: "error", text: text(error) });
        },
      )
      .finally(() => setBusy(false));
  };

  const revokeScim = () =>
    void act((w, c) => c.revokeSCIMTokens(w), t("team.message.scimRevoked")).then((ok) => {
      if (!ok) return;
      setScim(null);
      setRevokeAsk(false);
    });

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

  return {
    props,
    current,
    ws,
    role,
    admin,
    owner,
    snapshot,
    notice,
    setNotice,
    busy,
    joinText,
    setJoinText,
    invite,
    setInvite,
    lastLink,
    term,
    setTerm,
    snippet,
    setSnippet,
    costDrafts,
    setCostDrafts,
    removal,
    setRemoval,
    revokeAsk,
    setRevokeAsk,
    scim,
    drafts,
    setDrafts,
    setEdited,
    category,
    // Shows a tab for this visit only; chooseCategory also keeps the choice.
    setCategory,
    chooseCategory,
    policy,
    reload,
    act,
    join,
    sendPolicy,
    doInvite,
    exportUsage,
    createScimToken,
    revokeScim,
    confirmRemoval,
  };
}
