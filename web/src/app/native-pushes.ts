// The settings that native features need, as the arguments of their commands.
import type { Library } from "./library";
import { retentionSeconds } from "../settings/model";

export function shortcutRegistration(library: Library): Record<string, unknown> {
  const s = library.settings;
  return {
    dictation: [s.shortcut],
    copy: s.copyShortcuts,
    paste: s.pasteShortcuts,
    scratchpad: s.scratchpadShortcuts,
    voiceCommand: s.voiceCommandShortcuts,
    handsFree: s.handsFreeShortcuts,
    dictateToSlack: s.dictateToSlackShortcuts,
    dictateToEmail: s.dictateToEmailShortcuts,
    dictateToCalendar: s.dictateToCalendarShortcuts,
    transforms: library.customTransforms
      .filter((t) => typeof t.shortcut === "string" && t.shortcut.trim() !== "")
      .map((t) => [`transform:${t.id}`, t.shortcut!]),
    mode: s.shortcutMode === "toggle" ? "toggle" : "hold",
  };
}

export interface NativePush {
  command: string;
  args: Record<string, unknown>;
}

export function settingsPushes(library: Library): NativePush[] {
  const s = library.settings;
  return [
    { command: "register_shortcuts", args: shortcutRegistration(library) },
    { command: "set_overlay_style", args: { style: s.overlayStyle } },
    { command: "set_mouse_trigger", args: { enabled: s.mouseTriggerEnabled, button: s.mouseTriggerButton } },
    { command: "set_microphone_order", args: { ids: s.microphoneOrder } },
  ];
}

export function audioPurge(library: Library): NativePush {
  return { command: "purge_dictation_audio", args: { maxAgeSeconds: retentionSeconds(library.settings.dictationAudioRetention) } };
}
