// Pages whose code is fetched on their first visit, so that the start bundle
// holds only what the first screen needs. One line a page, for example
//   export const MeetingsScreen = lazyScreen(() => import("../meetings/MeetingsPage").then((m) => m.MeetingsPage));
// and the root hands `<MeetingsScreen … />` to the shell's `screens`.
import { type ComponentType, lazy } from "react";

// The frame's own pages; the home page stays in the start bundle.
export const DictionaryScreen = lazyScreen(() => import("../dictionary/DictionaryPage").then((m) => m.DictionaryPage));
export const QuickTextsScreen = lazyScreen(() => import("../quick-texts/QuickTextsPage").then((m) => m.QuickTextsPage));
export const HistoryScreen = lazyScreen(() => import("../history/HistoryPage").then((m) => m.HistoryPage));
export const InsightsScreen = lazyScreen(() => import("../insights/InsightsPage").then((m) => m.InsightsPage));
export const TranscribeFileScreen = lazyScreen(() => import("../file-transcription/FileTranscriptionPanel").then((m) => m.FileTranscriptionPanel));
// The settings page and the sections the root builds into it.
export const SettingsScreen = lazyScreen(() => import("../settings/SettingsScreen").then((m) => m.SettingsScreen));
export const LocalEngineSettings = lazyScreen(() => import("../local-engine/LocalEngineSection").then((m) => m.LocalEngineSettings));
export const AccountSection = lazyScreen(() => import("../account/AccountCards").then((m) => m.AccountSection));
export const AccountDataCard = lazyScreen(() => import("../account/AccountCards").then((m) => m.AccountDataCard));
export const BackupCard = lazyScreen(() => import("../account/AccountCards").then((m) => m.BackupCard));

export function lazyScreen<P extends object>(load: () => Promise<ComponentType<P>>) {
  return lazy(async () => ({ default: await load() }));
}
export const ScratchpadScreen = lazyScreen(() => import("../scratchpad/ScratchpadPage").then((m) => m.ScratchpadPage));
export const TransformsScreen = lazyScreen(() => import("../transforms/TransformsPage").then((m) => m.TransformsPage));
export const PaletteScreen = lazyScreen(() => import("../palette/CommandPalette").then((m) => m.CommandPalette));
export const ToneScreen = lazyScreen(() => import("../tone/TonePage").then((m) => m.TonePage));
