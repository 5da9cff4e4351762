// What the team page needs of the root, and the administrators' daily digest
// checked whenever its inputs change.
import { useEffect, useMemo, useRef } from "react";
import type { Translate } from "../i18n/translate";
import type { Library } from "../library/library";
import { resolveSpokenLanguage, systemLanguageTags } from "../library/languages";
import type { PersonalSync } from "../sync/personal-sync";
import { TeamDigest } from "../team/digest";
import type { TeamPageProps } from "../team/TeamPage";
import type { TeamClient } from "../team/team-client";
import type { WorkspaceContext, WorkspaceView } from "../team/workspace-context";
import type { Account } from "./use-account";
import type { RootPorts } from "./ports";

export function useTeamScreen(deps: {
  ports: RootPorts;
  library: Library;
  libraryRef: { current: Library };
  loaded: boolean;
  account: Account;
  context: WorkspaceContext;
  view: WorkspaceView;
  teamClient: TeamClient | null;
  personalSync: PersonalSync;
  syncing: boolean;
  t: Translate;
  language: string;
  openAccount(): void;
}): TeamPageProps {
  const { ports, library, account, context, view, teamClient, t } = deps;

  // The digest: once a day for administrators, through the native side's guard.
  const digest = useMemo(() => new TeamDigest(), []);
  const tRef = useRef(t);
  tRef.current = t;
  const teamDigestOn = library.settings.notificationCategoriesEnabled.teamDigest;
  useEffect(() => {
    if (!deps.loaded || !teamClient) return;
    const snapshot = view.snapshot;
    void digest.check({
      categoryEnabled: teamDigestOn,
      role: view.role,
      policyState: view.policyState,
      workspaceId: view.selectedWorkspaceId,
      snapshotUsage: snapshot && snapshot.workspaceId === view.selectedWorkspaceId && snapshot.usage.status === "ready" ? snapshot.usage.data : null,
      usage: (ws) => teamClient.usage(ws),
      history: deps.libraryRef.current.history,
      accountEmail: deps.libraryRef.current.session?.email ?? null,
      t: tRef.current,
      notify: (title, body, day) =>
        teamDigestOn
          ? ports.native.notifyCategory({ category: "teamDigest", title, body, day }).then(
              (shown) => shown === true,
              () => false,
            )
          : Promise.resolve(false),
      stillSelected: (ws) => context.current().selectedWorkspaceId === ws,
      now: new Date(),
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the history is read, not watched
  }, [
    deps.loaded,
    teamClient,
    view.selectedWorkspaceId,
    view.role,
    view.policyState,
    view.snapshot,
    teamDigestOn,
    deps.language,
    digest,
    context,
    ports.native,
  ]);

  return {
    client: teamClient,
    accountEmail: library.session?.email ?? null,
    memberships: account.memberships ?? [],
    selectedWorkspaceId: view.selectedWorkspaceId,
    selectWorkspace: (id) => context.select(id),
    policyState: view.policyState,
    setPolicyState: (state) => context.setPolicyState(state),
    publishSnapshot: (snapshot) => context.setSnapshot(snapshot),
    recognitionLanguage: resolveSpokenLanguage(library.settings.language, systemLanguageTags()),
    lastSyncedAt: library.personalSync.lastSyncedAt,
    syncing: deps.syncing,
    syncNow: () => void deps.personalSync.syncNow(),
    openAccount: deps.openAccount,
    onJoined: (workspaceId) =>
      void account.refreshMemberships().then((memberships) => {
        if (memberships?.some((m) => m.workspaceId === workspaceId)) context.select(workspaceId);
      }),
    pendingInvitation: account.pendingInvitation,
    resolveInvitation: account.resolveInvitation,
    copyText: (text) => ports.native.copyText({ text }).then(() => undefined),
    saveText: async (defaultName, filterName, text) => {
      const chosen = await ports.dialogs.save({ defaultPath: defaultName, filters: [{ name: filterName, extensions: ["csv"] }] });
      if (chosen === null) return null;
      await ports.native.writeTextFile({ path: chosen, contents: text });
      return chosen;
    },
  };
}
