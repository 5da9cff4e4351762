// What the team page is given; its state hook and its panels read it too.
import type { PolicyState } from "./policy";
import type { TeamSnapshot } from "./snapshot";
import type { TeamClient } from "./team-client";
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
