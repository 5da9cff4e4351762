// The command palette's entries, their filtering and the active index.
import type { Translate } from "../i18n/translate";
import { foldText } from "../text/notions";
import type { IconName } from "../ui/Icon";
import type { Page } from "../ui/navigation";

export type PaletteAction = "toggleDictation" | "copyLast" | "reinsertLast" | "searchHistory";
export const PALETTE_COMMANDS = ["email", "summarize", "concise", "removeFillers", "numberedList"] as const;
export type PaletteCommand = (typeof PALETTE_COMMANDS)[number];
// A page the palette can open, in the frame's order.
export interface PalettePage {
  page: Page;
  icon: IconName;
}

export type PaletteSelection = { kind: "action"; action: PaletteAction } | { kind: "section"; section: Page } | { kind: "command"; command: PaletteCommand };
export type PaletteGroup = "actions" | "navigate" | "transform";

export interface PaletteEntry {
  id: string;
  group: PaletteGroup;
  icon: IconName;
  title: string;
  detail: string;
  enabled: boolean;
  selection: PaletteSelection;
}

export interface PaletteInputs {
  isRecording: boolean;
  hasHistory: boolean;
  canStart: boolean;
  blockedReasonKey: string;
  canReinsert: boolean;
  reinsertDisabledReasonKey?: string | null;
  hasText: boolean;
}

const COMMAND_ICONS: Record<PaletteCommand, IconName> = {
  email: "insert",
  summarize: "document",
  concise: "minus",
  removeFillers: "waveform",
  numberedList: "dots",
};

export function paletteEntries(inputs: PaletteInputs, pages: readonly PalettePage[], t: Translate): PaletteEntry[] {
  const entry = (
    group: PaletteGroup,
    name: string,
    icon: IconName,
    titleKey: string,
    detailKey: string,
    enabled: boolean,
    disabledKey: string,
    selection: PaletteSelection,
  ): PaletteEntry => ({
    id: `${group === "actions" ? "action" : group === "navigate" ? "section" : "command"}.${name}`,
    group,
    icon,
    title: t(titleKey),
    detail: t(enabled ? detailKey : disabledKey),
    enabled,
    selection,
  });
  const recording = inputs.isRecording;
  return [
    entry(
      "actions",
      "toggleDictation",
      recording ? "dot" : "mic",
      recording ? "palette.quick.stop" : "palette.quick.start",
      recording ? "palette.quick.stopDetail" : "palette.quick.startDetail",
      recording || inputs.canStart,
      inputs.blockedReasonKey,
      { kind: "action", action: "toggleDictation" },
    ),
    entry("actions", "copyLast", "copy", "palette.quick.copyLast", "palette.quick.copyLastDetail", inputs.hasHistory, "palette.quick.noHistory", {
      kind: "action",
      action: "copyLast",
    }),
    entry(
      "actions",
      "reinsertLast",
      "insert",
      "palette.quick.reinsertLast",
      "palette.quick.reinsertLastDetail",
      inputs.canReinsert,
      inputs.reinsertDisabledReasonKey ?? "palette.quick.noHistory",
      { kind: "action", action: "reinsertLast" },
    ),
    entry("actions", "searchHistory", "search", "palette.quick.searchHistory", "palette.quick.searchHistoryDetail", true, "", {
      kind: "action",
      action: "searchHistory",
    }),
    ...pages.map(({ page, icon }) =>
      entry("navigate", page, icon, `nav.section.${page}`, `palette.detail.${page}`, true, "", { kind: "section", section: page }),
    ),
    ...PALETTE_COMMANDS.map((command) =>
      entry(
        "transform",
        command,
        COMMAND_ICONS[command],
        `transforms.command.${command}`,
        "palette.command.preview",
        inputs.hasText,
        "palette.command.needText",
        {
          kind: "command",
          command,
        },
      ),
    ),
  ];
}

export function matchesPaletteQuery(entry: Pick<PaletteEntry, "title" | "detail">, query: string): boolean {
  const folded = foldText(query.trim());
  if (folded === "") return true;
  return foldText(entry.title).includes(folded) || foldText(entry.detail).includes(folded);
}

// The stored index within the list, none for an empty list.
export function activeIndex(stored: number, length: number): number | null {
  if (length === 0) return null;
  return Math.min(Math.max(stored, 0), length - 1);
}

export function movedIndex(current: number | null, length: number, delta: 1 | -1): number {
  if (length === 0) return 0;
  if (current === null) return 0;
  return (current + delta + length) % length;
}
