// The settings that native features need, as the arguments of their commands.
import type { CommandKey, NativeCommands } from "../shell";
import type { Library } from "../library/library";
import { retentionSeconds } from "../library/settings";
import { shortcutRegistration } from "../shortcuts/registration";

// One command call with its arguments kept apart, so that a push whose
// arguments did not change can be skipped.
export interface NativePush {
  command: CommandKey;
  args: object;
  send(native: NativeCommands): Promise<unknown>;
}

export function settingsPushes(library: Library): NativePush[] {
  const s = library.settings;
  const shortcuts = shortcutRegistration(library.settings, library.customTransforms);
  const overlay = { style: s.overlayStyle };
  const mouse = { enabled: s.mouseTriggerEnabled, button: s.mouseTriggerButton };
  const microphones = { ids: s.microphoneOrder };
  return [
    { command: "registerShortcuts", args: shortcuts, send: (native) => native.registerShortcuts(shortcuts) },
    { command: "setOverlayStyle", args: overlay, send: (native) => native.setOverlayStyle(overlay) },
    { command: "setMouseTrigger", args: mouse, send: (native) => native.setMouseTrigger(mouse) },
    { command: "setMicrophoneOrder", args: microphones, send: (native) => native.setMicrophoneOrder(microphones) },
  ];
}

export function audioPurge(library: Library): NativePush {
  const args = { maxAgeSeconds: retentionSeconds(library.settings.dictationAudioRetention) };
  return { command: "purgeDictationAudio", args, send: (native) => native.purgeDictationAudio(args) };
}
