// Pages of the main window, what the frame shows of each, and the keyboard
// shortcuts that reach them.
import type { IconName } from "./Icon";

export const PAGES = [
  "home",
  "meetings",
  "dictionary",
  "quickTexts",
  "tone",
  "transforms",
  "scratchpad",
  "settings",
  "activity",
  "transcribeFile",
  "team",
  "diagnostics",
] as const;
export type Page = (typeof PAGES)[number];

// What the frame shows of a page: where the sidebar puts it, the page its
// highlight falls on, its icon and texts. Each page's entry is its line in the
// frame's feature table.
export interface PageNav {
  // "main": the sidebar's numbered list (Ctrl 1…9 in its order); "tools": the
  // sidebar's utility list; "none": reached from other pages and the palette.
  place: "main" | "tools" | "none";
  parent: Page;
  icon: IconName;
  titleKey: string;
  subtitleKey: string;
}

export type KeyIntent = { kind: "palette" } | { kind: "page"; page: Page } | { kind: "sidebar" } | { kind: "settings" };

export interface KeyPress {
  key: string;
  repeat: boolean;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

// `mainPages`: the pages Ctrl 1…9 reach, in the sidebar's order.
export function keyIntent(e: KeyPress, mainPages: readonly Page[]): KeyIntent | null {
  if (e.repeat || e.altKey) return null;
  if (!e.ctrlKey && !e.metaKey) return null;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (key === "k" && !e.shiftKey) return { kind: "palette" };
  if (!e.shiftKey) {
    const page = /^[1-9]$/.test(key) ? mainPages[Number(key) - 1] : undefined;
    if (page) return { kind: "page", page };
  }
  if (key === "s" && e.shiftKey) return { kind: "sidebar" };
  if (key === "," && e.ctrlKey && !e.shiftKey && !e.metaKey) return { kind: "settings" };
  return null;
}

export const SIDEBAR_STORAGE_KEY = "tovrelin.sidebar.expanded";

export function readSidebarPreference(): boolean {
  try {
    return window.localStorage.getItem(SIDEBAR_STORAGE_KEY) !== "rail";
  } catch {
    return true;
  }
}

export function writeSidebarPreference(expanded: boolean): void {
  try {
    window.localStorage.setItem(SIDEBAR_STORAGE_KEY, expanded ? "expanded" : "rail");
  } catch {
    // Only the next start's sidebar is affected.
  }
}
