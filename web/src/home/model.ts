// The home page's pure decisions: what fits in the window, the presence label,
// the greeting and the recent rows' time labels.
import type { HistoryEntry } from "../library/library";
import { pageInsetXFor, pageMaxWidthFor } from "../layout/frame-metrics";
import type { DictationReadiness } from "../readiness/model";

export interface DashboardLayout {
  gap: number;
  verticalPadding: number;
  contentWidth: number;
  sideWidth: number;
  headerHeight: number;
  showHero: boolean;
  heroChart: boolean;
  showColumns: boolean;
  recentRows: number;
  // Applications listed in the side panel; 0 means no side panel.
  sideApps: number;
  columnsHeight: number | null;
}

const heroHeight = (contentWidth: number, chart: boolean) => 40 + (chart ? 144 : 130) + 33 + (contentWidth - 40 >= 600 ? 44 : 96);

export function homeDashboardLayout(input: {
  width: number;
  height: number;
  blocker: DictationReadiness["blocker"];
  transcriptShown: boolean;
  hasHistory: boolean;
}): DashboardLayout {
  const w = input.width;
  const h = input.height - 120;
  const gap = h < 660 ? 14 : 18;
  const verticalPadding = h < 660 ? 18 : h < 820 ? 24 : 32;
  const contentWidth = Math.min(w, pageMaxWidthFor(w)) - 2 * pageInsetXFor(w);
  const sideWidth = contentWidth < 900 ? 256 : 300;
  const sideFits = contentWidth - sideWidth - 16 >= 380;
  const headerHeight = contentWidth >= 720 ? 104 : 128;
  let remaining = h - 2 * verticalPadding - headerHeight - gap;
  if (input.blocker) {
    const allowance = input.blocker === "microphone" ? (remaining - 372 - gap >= 172 ? 372 : 170) : 108;
    remaining -= allowance + gap;
  }
  const chartMayShow = contentWidth - 2 * 20 - 250 - 28 >= 340;
  let showHero = false;
  let heroChart = false;
  if (!input.transcriptShown && input.hasHistory) {
    if (chartMayShow && remaining - heroHeight(contentWidth, true) - gap >= 228) {
      showHero = heroChart = true;
    } else if (remaining - heroHeight(contentWidth, false) - gap >= 228) {
      showHero = true;
    }
    if (showHero) remaining -= heroHeight(contentWidth, heroChart) + gap;
  } else if (!input.transcriptShown) {
    const need = contentWidth >= 640 ? 214 : 250;
    heroChart = chartMayShow;
    showHero = remaining - need - gap >= heroHeight(contentWidth, heroChart);
    if (!showHero) heroChart = false;
  }
  const rowCount = Math.floor((remaining - 116) / 56);
  let sideApps = 0;
  if (input.hasHistory && !input.transcriptShown && sideFits)
    for (let n = 5; n >= 2; n--)
      if (116 + 41 * n <= remaining) {
        sideApps = n;
        break;
      }
  return {
    gap,
    verticalPadding,
    contentWidth,
    sideWidth,
    headerHeight,
    showHero,
    heroChart,
    showColumns: remaining >= 172,
    recentRows: Math.max(1, Math.min(10, rowCount)),
    sideApps,
    columnsHeight: input.hasHistory && !input.blocker && !input.transcriptShown && rowCount >= 1 ? remaining - 6 : null,
  };
}

export function presenceLabel(input: {
  recording: boolean;
  finalizing: boolean;
  status: string;
  idleText: string;
  readiness: DictationReadiness;
  readinessMessage: string;
  t: (key: string) => string;
}): string {
  if (input.recording) return input.t("home.presence.listening");
  if (input.finalizing) return input.t("home.presence.finalizing");
  if (input.status !== "" && input.status !== input.idleText) return input.status;
  if (input.readiness.canStart && input.readiness.cloudImpairment) return input.readinessMessage;
  if (input.readiness.canStart) return input.t("home.cover.dictate.ready");
  return input.t("home.presence.needsAction");
}

export function greetingKey(hour: number): string {
  if (hour >= 5 && hour < 12) return "home.dashboard.greeting.morning";
  if (hour >= 12 && hour < 18) return "home.dashboard.greeting.afternoon";
  return "home.dashboard.greeting.evening";
}

export function howToKeys(mode: string): { before: string; after: string } {
  if (mode === "toggle") return { before: "home.dashboard.howto.toggle.before", after: "home.dashboard.howto.toggle.after" };
  if (mode === "holdOrDoubleTap") return { before: "home.dashboard.howto.hold.before", after: "home.dashboard.howto.doubleTap.after" };
  return { before: "home.dashboard.howto.hold.before", after: "home.dashboard.howto.hold.after" };
}

export function recentTimeLabel(iso: string, now: Date, language: string, yesterday: string): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return "";
  const time = date.toLocaleTimeString(language, { hour: "2-digit", minute: "2-digit" });
  const days = Math.round(
    (new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime() - new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime()) /
      86_400_000,
  );
  if (days <= 0) return time;
  if (days === 1) return `${yesterday} ${time}`;
  if (days <= 6) {
    const weekday = date.toLocaleDateString(language, { weekday: "short" }).replace(/\.$/, "");
    return `${weekday.charAt(0).toUpperCase()}${weekday.slice(1)} ${time}`;
  }
  return date.toLocaleDateString(language, { day: "numeric", month: "short" });
}

export const isBlank = (entry: HistoryEntry | undefined) => !entry || entry.text.trim() === "";
