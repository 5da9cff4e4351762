// The interface theme: the stored preference, its mirror in local storage and
// the colours applied to the document.
import type { Theme } from "../library/settings";

export const THEME_STORAGE_KEY = "tovrelin.theme";
export const THEME_ORDER: readonly Theme[] = ["auto", "light", "dark"];
const LIGHT_QUERY = "(prefers-color-scheme: light)";

export type AppliedTheme = "light" | "dark";

export function systemPrefersLight(): boolean {
  try {
    return window.matchMedia(LIGHT_QUERY).matches;
  } catch {
    return false;
  }
}

export function resolveTheme(theme: Theme, prefersLight: boolean): AppliedTheme {
  if (theme === "auto") return prefersLight ? "light" : "dark";
  return theme;
}

export function nextTheme(theme: Theme): Theme {
  return THEME_ORDER[(THEME_ORDER.indexOf(theme) + 1) % THEME_ORDER.length]!;
}

export function rememberTheme(theme: Theme): void {
  try {
    window.localStorage.setItem(THEME_STORAGE_KEY, theme);
  } catch {
    // A refused storage only costs the first frame of the next start.
  }
}

export function paintTheme(theme: Theme): void {
  document.documentElement.setAttribute("data-theme", resolveTheme(theme, systemPrefersLight()));
}

// Mirrors the theme and follows the system's preference; returns the unsubscribe.
export function applyTheme(theme: Theme): () => void {
  rememberTheme(theme);
  paintTheme(theme);
  let query: MediaQueryList | null = null;
  try {
    query = window.matchMedia(LIGHT_QUERY);
  } catch {
    return () => undefined;
  }
  const onChange = () => paintTheme(theme);
  query.addEventListener?.("change", onChange);
  return () => query?.removeEventListener?.("change", onChange);
}
