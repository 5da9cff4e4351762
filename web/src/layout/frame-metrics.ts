// Window layout from the inner size, in CSS pixels.

export type SizeClass = "compact" | "regular" | "expanded";

export interface FrameMetrics {
  sizeClass: SizeClass;
  sidebarCanExpand: boolean;
  sidebarExpanded: boolean;
  sidebarWidth: number;
  workspaceWidth: number;
  contentMaxWidth: number;
  pageMaxWidth: number;
  pageInsetX: number;
  pageInsetY: number;
  pageTitleSize: number;
  recordingButtonSize: number;
  condensedHeight: boolean;
}

export const SIDEBAR_RAIL_WIDTH = 68;
const isCompact = (w: number, h: number) => w < 1100 || h < 720;

export const isCondensedHeight = (h: number) => h < 660;
export const pageMaxWidthFor = (w: number) => (w < 1100 ? 1040 : w >= 1800 ? 1320 : 1180);
export const pageInsetXFor = (w: number) => (w < 820 ? 20 : w >= 1500 ? 48 : 36);
export const isSignInCompact = (w: number, h: number) => w < 1120 || h < 740;
export const isWelcomeCompact = (w: number, h: number) => w < 1120 || h < 760;

export function computeFrameMetrics(width: number, height: number, preferExpanded: boolean): FrameMetrics {
  const sizeClass: SizeClass = isCompact(width, height) ? "compact" : width >= 1500 ? "expanded" : "regular";
  const sidebarCanExpand = width >= 860;
  const sidebarExpanded = sidebarCanExpand && preferExpanded && sizeClass !== "compact";
  const sidebarWidth = sidebarExpanded ? (width < 980 ? 208 : width >= 1500 ? 252 : 236) : SIDEBAR_RAIL_WIDTH;
  const workspaceWidth = Math.max(0, width - sidebarWidth);
  return {
    sizeClass,
    sidebarCanExpand,
    sidebarExpanded,
    sidebarWidth,
    workspaceWidth,
    contentMaxWidth: sizeClass === "compact" ? 760 : sizeClass === "regular" ? 920 : 1040,
    pageMaxWidth: pageMaxWidthFor(workspaceWidth),
    pageInsetX: pageInsetXFor(workspaceWidth),
    pageInsetY: height < 700 ? 24 : 36,
    pageTitleSize: workspaceWidth < 820 ? 24 : workspaceWidth >= 1500 ? 30 : 28,
    recordingButtonSize: height < 660 ? 64 : isCompact(width, height) ? 82 : 112,
    condensedHeight: isCondensedHeight(height),
  };
}

export interface SignInLayout {
  compact: boolean;
  artworkShown: boolean;
  artworkHeight: number;
  sideCardShown: boolean;
  heroWidth: number;
  heroPadding: number;
  heroTitleSize: number;
  formMaxWidth: number;
}

export function signInLayout(w: number, h: number, embedded: boolean): SignInLayout {
  const compact = isSignInCompact(w, h);
  const heroWidth = Math.round(w * 0.54);
  return {
    compact,
    artworkShown: !embedded && h >= 660,
    artworkHeight: Math.min(180, Math.max(132, h * 0.22)),
    sideCardShown: !compact && w >= 1240 && h >= 800,
    heroWidth,
    heroPadding: heroWidth < 460 ? 22 : heroWidth < 560 ? 28 : 36,
    heroTitleSize: heroWidth < 420 ? 28 : heroWidth < 500 ? 32 : heroWidth < 580 ? 36 : 40,
    formMaxWidth: compact ? 460 : 420,
  };
}
