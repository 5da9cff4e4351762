// What the root's providers and the feature services hand the feature table's
// pages, and the frame's own state that pages read or change.
import type { ReactNode } from "react";
import type { SettingsOpenRequest } from "../settings/screen-model";
import type { Page } from "../ui/navigation";
import type { FeatureServices } from "./feature-services";
import type { RootPorts } from "./ports";
import type { AccountScope } from "./providers/account";
import type { DictationScope } from "./providers/dictation";
import type { LibraryScope } from "./providers/library";
import type { NativeScope } from "./providers/native";
import type { Scratchpad } from "../scratchpad/use-scratchpad";

export interface RootScope {
  ports: RootPorts;
  lib: LibraryScope;
  acct: AccountScope;
  dictation: DictationScope;
  host: NativeScope;
  services: FeatureServices;
  scratchpad: Scratchpad;
  settingsRequest: SettingsOpenRequest;
  navigateTo(page: Page): void;
  openSettingsAt(category?: string): void;
  // Opens the Activity page's History tab with the focus in its search field.
  historySearch: { request: number; onFocused(): void };
}

export interface FrameState {
  // Counts the header's add button presses: the page opens its own sheet.
  addRequest: number;
  onAdd(): void;
  activityTab: "history" | "insights";
  onActivityTab(tab: "history" | "insights"): void;
  workspaceWidth: number;
  // Shown while a page's code loads on its first visit.
  loading: ReactNode;
}
