// The account provider: the signed-in account and its client, the selected
// workspace and its policy, personal sync's wiring, the team page's state,
// the product metrics and the backup, all over the library provider.
import { useMemo } from "react";
import { journalAdd, summarizeError } from "../../diagnostics/journal";
import { useWorkspaceContextInstance } from "../../team/use-workspace-context";
import type { Page } from "../../ui/navigation";
import type { RootPorts } from "../ports";
import { useAccount } from "../use-account";
import { useBackup } from "../use-backup";
import { useMetrics } from "../../metrics/use-metrics";
import { useAutomaticSync } from "../use-personal-sync";
import { useTeamScreen } from "../use-team-screen";
import { useWorkspace, workspaceReaders } from "../use-workspace";
import type { LibraryScope } from "./library";

export function useAccountProvider({
  ports,
  lib,
  setPage,
  openSettingsAt,
}: {
  ports: RootPorts;
  lib: LibraryScope;
  setPage(page: Page): void;
  openSettingsAt(category: string): void;
}) {
  const { library, libraryRef, loaded, commitLibrary, flushStaged, showToast, tRef, t, language, personalSync } = lib;
  const workspaceContext = useWorkspaceContextInstance();
  const readers = useMemo(() => workspaceReaders(workspaceContext), [workspaceContext]);
  const account = useAccount({
    ports,
    library: () => libraryRef.current,
    updateLibrary: commitLibrary,
    t: () => tRef.current,
    showToast,
    // The team page shows the invitation's question.
    onInvitation: () => setPage("team"),
    workspace: readers,
  });
  const workspace = useWorkspace({
    context: workspaceContext,
    client: account.client,
    memberships: account.memberships,
    library,
    libraryRef,
    loaded,
    commitLibrary,
  });
  personalSync.binding.current = {
    // A note being typed is recorded first, so that a sync run neither merges
    // over it nor writes it without its own change.
    library: () => {
      void flushStaged();
      return libraryRef.current;
    },
    commitLibrary,
    client: () => account.client,
    policy: () => workspaceContext.current().effectivePolicy,
    t: () => tRef.current,
    showToast,
    native: ports.native,
  };
  const setPersonalSyncEnabled = useAutomaticSync(personalSync.engine, library.session?.email ?? null, library.settings.personalSyncEnabled, loaded);
  const teamScreen = useTeamScreen({
    ports,
    library,
    libraryRef,
    loaded,
    account,
    context: workspaceContext,
    view: workspace.view,
    teamClient: workspace.teamClient,
    personalSync: personalSync.engine,
    syncing: personalSync.syncing,
    t,
    language,
    openAccount: () => openSettingsAt("account"),
  });
  const productMetrics = useMetrics({
    open: ports.metrics,
    report: (label, error) => journalAdd("app", label, summarizeError(error)),
    productMetricsEnabled: library.settings.productMetricsSharingEnabled,
    aggregatedTelemetryEnabled: library.settings.aggregatedTelemetryEnabled,
    policyAllows: workspace.accountPolicy.aggregateMetricsAllowed,
    signedIn: library.session !== null,
    request: account.client?.request ?? null,
    workspaceId: library.personalSync.workspaceId,
  });
  const backup = useBackup({ ports, library: () => libraryRef.current, commit: (next) => commitLibrary(next), t });

  return { workspaceContext, readers, account, workspace, setPersonalSyncEnabled, teamScreen, productMetrics, recordMetric: productMetrics.record, backup };
}

export type AccountScope = ReturnType<typeof useAccountProvider>;
