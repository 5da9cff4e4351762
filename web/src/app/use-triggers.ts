// The triggers of a dictation: shortcuts, mouse button, Escape, the
// overlay's buttons and the signal watch, bound to the native events.
import { type RefObject, useCallback, useEffect, useMemo } from "react";
import type { DictationControls } from "../dictation/controls";
import { SignalWatchBinding } from "../dictation/signal-binding";
import type { Translate } from "../i18n/translate";
import type { Library } from "../library/library";
import { COMMAND_SPECS, type CommandKey, type NativeCommands } from "../shell";
import type { Journal, NativeEvents } from "../shell/ports";
import { bindTriggers } from "../shortcuts/trigger-binding";
import { TriggerHandlers } from "../shortcuts/trigger-handlers";
import type { Page } from "../ui/navigation";

export function useTriggers({
  controls,
  events,
  native,
  journal,
  libraryRef,
  showToast,
  navigateTo,
  openSettingsAt,
  tRef,
  transform,
}: {
  controls: DictationControls;
  events: NativeEvents;
  native: NativeCommands;
  journal: Journal;
  libraryRef: RefObject<Library>;
  showToast(text: string): void;
  navigateTo(page: Page): void;
  openSettingsAt(category?: string): void;
  tRef: RefObject<Translate>;
  // The AI call of the transforms, for a custom transform's shortcut.
  transform(request: { text: string; instruction: string; style: string }): Promise<string>;
}): TriggerHandlers {
  const quietly = useCallback(
    <T>(command: CommandKey, call: Promise<T>): Promise<T | undefined> =>
      call.catch((error: unknown) => {
        journal.error(COMMAND_SPECS[command].name, error);
        return undefined;
      }),
    [journal],
  );
  const triggers = useMemo(
    () =>
      new TriggerHandlers({
        controls,
        clock: performance,
        t: (key, params) => tRef.current(key, params),
        shortcutMode: () => libraryRef.current.settings.shortcutMode,
        newestHistoryText: () => libraryRef.current.history[0]?.text ?? "",
        customTransforms: () => libraryRef.current.customTransforms,
        signedIn: () => libraryRef.current.session !== null,
        preferredStyle: () => libraryRef.current.settings.preferredStyle,
        commandPreviewLifetimeMinutes: () => libraryRef.current.settings.commandPreviewLifetimeMinutes,
        epochNow: () => Date.now(),
        copyText: (text) => native.copyText({ text }),
        setEscapeCancel: (active) => void quietly("setEscapeCancel", native.setEscapeCancel({ active })),
        captureSelection: async () => {
          const context = await quietly("captureFieldContext", native.captureFieldContext());
          return typeof context?.selection === "string" ? context.selection : null;
        },
        transform,
        notice: showToast,
        openScratchpad: () => navigateTo("scratchpad"),
        openAccountSettings: () => openSettingsAt("account"),
      }),
    [controls, native, quietly, showToast, navigateTo, openSettingsAt, libraryRef, tRef, transform],
  );
  const signal = useMemo(
    () =>
      new SignalWatchBinding({
        isRecording: () => controls.isRecording(),
        setOverlayPhase: (phase, message) => void quietly("setOverlayPhase", native.setOverlayPhase({ phase, message })),
        notice: showToast,
        stopDictation: () => controls.requestStop(),
        t: (key, params) => tRef.current(key, params),
      }),
    [controls, native, quietly, showToast, tRef],
  );
  useEffect(
    () => bindTriggers({ events: events, handlers: triggers, signal, controls, onListenFailed: (event, error) => journal.error(event, error) }),
    [events, triggers, signal, controls, journal],
  );

  return triggers;
}
