// The administrators' daily usage digest: when it is due, and its text.
import type { Translate } from "../i18n/translate";
import { type PolicyState, canAdministerTeam, usageDashboardHidden } from "./policy";
import { usageRanking } from "./screen-model";
import type { TeamUsage } from "./team-client";

export function localDay(date: Date): string {
  const p = (n: number) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${p(date.getMonth() + 1)}-${p(date.getDate())}`;
}

export function shouldSendTeamDigest(input: {
  categoryEnabled: boolean;
  role: string | null;
  policyState: PolicyState;
  workspaceId: string | null;
  lastAttemptDay: string | null;
  today: string;
}): boolean {
  const { policyState: state } = input;
  if (!input.categoryEnabled || !canAdministerTeam(input.role) || input.workspaceId === null) return false;
  if (state.workspaceId !== input.workspaceId || state.status === "unknown" || usageDashboardHidden(state.policy)) return false;
  return input.lastAttemptDay !== input.today;
}

export function wordsDictatedSince(history: readonly { date: string; text: string }[], days: number, now: number): number {
  const since = now - days * 86_400_000;
  let words = 0;
  for (const entry of history) {
    const at = Date.parse(entry.date);
    if (!Number.isFinite(at) || at < since || typeof entry.text !== "string") continue;
    words += entry.text.split(/\s+/).filter((w) => w !== "").length;
  }
  return words;
}

export function teamDigestText(usage: TeamUsage, words: number, accountEmail: string | null, t: Translate): { title: string; body: string } {
  const parts = [t("notification.teamDigest.dictations", { count: usage.dictationCount }), t("notification.teamDigest.words", { count: words })];
  const leader = usageRanking(usage.members, accountEmail)[0];
  if (leader) parts.push(t("notification.teamDigest.leader", { name: leader.displayName, count: leader.member.dictations }));
  return { title: t("notification.teamDigest.title", { days: usage.periodDays }), body: parts.join(" · ") };
}

export interface DigestInputs {
  categoryEnabled: boolean;
  role: string | null;
  policyState: PolicyState;
  workspaceId: string | null;
  snapshotUsage: TeamUsage | null;
  usage(workspaceId: string): Promise<TeamUsage>;
  history: readonly { date: string; text: string }[];
  accountEmail: string | null;
  t: Translate;
  // Shows the notification; answers whether it was shown.
  notify(title: string, body: string, day: string): Promise<boolean>;
  stillSelected(workspaceId: string): boolean;
  now: Date;
}

// The last attempt day lives in memory; the native side keeps one a day across restarts.
export class TeamDigest {
  private lastAttemptDay: string | null = null;

  async check(input: DigestInputs): Promise<void> {
    const today = localDay(input.now);
    const { workspaceId } = input;
    if (workspaceId === null || !shouldSendTeamDigest({ ...input, lastAttemptDay: this.lastAttemptDay, today })) return;
    this.lastAttemptDay = today;
    try {
      const usage = input.snapshotUsage ?? (await input.usage(workspaceId));
      if (!input.stillSelected(workspaceId)) return;
      const words = wordsDictatedSince(input.history, usage.periodDays, input.now.getTime());
      const { title, body } = teamDigestText(usage, words, input.accountEmail, input.t);
      await input.notify(title, body, today);
    } catch {
      this.lastAttemptDay = null;
    }
  }
}
