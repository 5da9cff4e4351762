// The team screen's rules that hold without React: invitation links, the
// usage ranking, who may change whom, labels and the stored tab.
import type { Translate } from "../i18n/translate";
import { canAdministerTeam, humanizeCode, isTeamOwner } from "./policy";
import type { TeamMember, TeamMemberUsage } from "./team-client";

export function invitationTokenFromText(text: string): string {
  const trimmed = text.trim();
  if (!/^halvenor:\/\//i.test(trimmed)) return trimmed;
  try {
    const url = new URL(trimmed);
    if (url.host.toLowerCase() !== "invite" || url.hash !== "" || trimmed.includes("#")) return "";
    return (url.searchParams.get("token") ?? "").trim();
  } catch {
    return "";
  }
}

export const invitationLink = (token: string): string => `halvenor://invite?token=${encodeURIComponent(token)}`;

export interface RankedMember {
  rank: number;
  member: TeamMemberUsage;
  isCurrentMember: boolean;
  displayName: string;
}

export function usageRanking(members: readonly TeamMemberUsage[], accountEmail: string | null): RankedMember[] {
  const me = accountEmail?.toLowerCase() ?? null;
  return [...members]
    .sort((a, b) => b.dictations - a.dictations || (a.userId < b.userId ? -1 : a.userId > b.userId ? 1 : 0))
    .map((member, index) => ({
      rank: index + 1,
      member,
      isCurrentMember: me !== null && member.email?.toLowerCase() === me,
      displayName: member.email ?? member.userId,
    }));
}

export interface MemberPermissions {
  editCostCenter: boolean;
  changeRole: boolean;
  remove: boolean;
}

export function memberPermissions(viewerRole: string | null, member: Pick<TeamMember, "role">, isViewer: boolean): MemberPermissions {
  if (isTeamOwner(member.role)) return { editCostCenter: false, changeRole: false, remove: false };
  const owner = isTeamOwner(viewerRole) && !isViewer;
  return { editCostCenter: canAdministerTeam(viewerRole), changeRole: owner, remove: owner };
}

const AUDIT_ACTIONS = [
  "invitation_created",
  "member_joined",
  "member_role_changed",
  "member_removed",
  "policy_updated",
  "dictionary_entry_saved",
  "dictionary_entry_removed",
  "snippet_saved",
  "snippet_removed",
  "member_cost_center_changed",
];

export function auditActionLabel(t: Translate, action: string): string {
  if (!AUDIT_ACTIONS.includes(action)) return humanizeCode(action);
  return t(`team.audit.action.${action.replace(/_([a-z])/g, (_m, c: string) => c.toUpperCase())}`);
}

export const TEAM_CATEGORIES = ["overview", "resources", "members", "administration"] as const;
export type TeamCategory = (typeof TEAM_CATEGORIES)[number];
export const CATEGORY_KEY = "ui.team.category";
const OLD_LABELS: Record<string, TeamCategory> = {
  "Vue d’ensemble": "overview",
  Ressources: "resources",
  Membres: "members",
  Administration: "administration",
};

export function readStoredCategory(stored: string | null): TeamCategory | null {
  if (stored === null) return null;
  if ((TEAM_CATEGORIES as readonly string[]).includes(stored)) return stored as TeamCategory;
  return OLD_LABELS[stored] ?? null;
}

export function categoriesFor(admin: boolean): TeamCategory[] {
  return admin ? [...TEAM_CATEGORIES] : TEAM_CATEGORIES.filter((c) => c !== "administration");
}

// Left/Right wrap around, Home/End go to the ends; other keys move nothing.
export function tabKeyTarget(key: string, index: number, count: number): number | null {
  if (key === "ArrowRight") return (index + 1) % count;
  if (key === "ArrowLeft") return (index - 1 + count) % count;
  if (key === "Home") return 0;
  if (key === "End") return count - 1;
  return null;
}

// A typed list: its lines trimmed, blanks and repeats dropped, sorted.
export function policyListFromText(text: string): string[] {
  const lines = text
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter((l) => l !== "");
  return [...new Set(lines)].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

export function autoInviteDomainFromText(text: string): string | null {
  const domain = text.trim().toLowerCase();
  return domain === "" ? null : domain;
}

export const usageExportFileName = (now: Date): string => `tovrelin-team-usage-${now.toISOString().slice(0, 10)}.csv`;
