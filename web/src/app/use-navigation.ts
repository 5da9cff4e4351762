// The frame's navigation: the current page, the settings' open request, the
// sidebar's preference, the palette, and the frame's keyboard shortcuts.
import { useCallback, useEffect, useRef, useState } from "react";
import { INITIAL_OPEN_REQUEST, type SettingsCategory, type SettingsOpenRequest, isSettingsCategory, nextOpenRequest } from "../settings/screen-model";
import { type Page, keyIntent, readSidebarPreference, writeSidebarPreference } from "../ui/navigation";
import { MAIN_PAGES } from "./features";

export function useNavigation() {
  const [page, setPage] = useState<Page>("home");
  const [sidebarPreference, setSidebarPreference] = useState(readSidebarPreference);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [settingsRequest, setSettingsRequest] = useState<SettingsOpenRequest>(INITIAL_OPEN_REQUEST);

  // Coming to the settings from another page opens them at their start.
  const pageRef = useRef(page);
  pageRef.current = page;
  const navigateTo = useCallback((target: Page) => {
    if (target === "settings" && pageRef.current !== "settings") setSettingsRequest((previous) => nextOpenRequest(previous, null));
    setPage(target);
  }, []);
  const openSettingsAt = useCallback((category?: string) => {
    const tab: SettingsCategory | null = isSettingsCategory(category) ? category : null;
    setSettingsRequest((previous) => nextOpenRequest(previous, tab));
    setPage("settings");
  }, []);
  const toggleSidebar = useCallback(() => {
    setSidebarPreference((expanded) => {
      writeSidebarPreference(!expanded);
      return !expanded;
    });
  }, []);

  // Keyboard shortcuts of the frame.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const intent = keyIntent(e, MAIN_PAGES);
      if (!intent) return;
      e.preventDefault();
      if (intent.kind === "palette") setPaletteOpen(true);
      else if (intent.kind === "page") {
        setPaletteOpen(false);
        navigateTo(intent.page);
      } else if (intent.kind === "sidebar") toggleSidebar();
      else navigateTo("settings");
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [navigateTo, toggleSidebar]);

  return { page, setPage, sidebarPreference, paletteOpen, setPaletteOpen, settingsRequest, navigateTo, openSettingsAt, toggleSidebar };
}
