// Pages of the main window and the keyboard shortcuts that reach them.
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

export const MAIN_PAGES: readonly Page[] = ["home", "meetings", "dictionary", "quickTexts", "tone", "transforms", "scratchpad"];

interface PageInfo {
  parent: Page;
  icon: IconName;
  titleKey: string;
  subtitleKey: string;
}

export const PAGE_INFO: Record<Page, PageInfo> = {
  home: { parent: "home", icon: "grid", titleKey: "nav.section.home", subtitleKey: "nav.subtitle.home" },
  meetings: { parent: "meetings", icon: "waveform", titleKey: "nav.section.meetings", subtitleKey: "meetings.page.intro" },
  dictionary: { parent: "dictionary", icon: "book", titleKey: "nav.section.dictionary", subtitleKey: "dictionary.page.intro" },
  quickTexts: { parent: "quickTexts", icon: "command", titleKey: "nav.section.quickTexts", subtitleKey: "quickTexts.page.intro" },
  tone: { parent: "tone", icon: "textcase", titleKey: "nav.section.tone", subtitleKey: "tone.page.subtitle" },
  transforms: { parent: "transforms", icon: "wand", titleKey: "nav.section.transforms", subtitleKey: "transforms.page.subtitle" },
  scratchpad: { parent: "scratchpad", icon: "document", titleKey: "nav.section.scratchpad", subtitleKey: "scratchpad.page.subtitle" },
  settings: { parent: "settings", icon: "gear", titleKey: "nav.section.settings", subtitleKey: "nav.subtitle.settings" },
  activity: { parent: "home", icon: "clock", titleKey: "nav.section.activity", subtitleKey: "nav.subtitle.activity" },
  transcribeFile: { parent: "meetings", icon: "download", titleKey: "nav.section.transcribeFile", subtitleKey: "file.page.intro" },
  team: { parent: "settings", icon: "people", titleKey: "nav.section.team", subtitleKey: "team.page.subtitle" },
  diagnostics: { parent: "settings", icon: "stethoscope", titleKey: "nav.section.diagnostics", subtitleKey: "diagnostics.page.intro" },
};

export function pageForDigit(key: string): Page | null {
  if (!/^[1-9]$/.test(key)) return null;
  return MAIN_PAGES[Number(key) - 1] ?? null;
}

export function pageParent(page: Page): Page {
  return PAGE_INFO[page].parent;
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

export function keyIntent(e: KeyPress): KeyIntent | null {
  if (e.repeat || e.altKey) return null;
  if (!e.ctrlKey && !e.metaKey) return null;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (key === "k" && !e.shiftKey) return { kind: "palette" };
  if (!e.shiftKey) {
    const page = pageForDigit(key);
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
