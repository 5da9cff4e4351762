// The settings that live on the native side, pushed once the library is
// loaded and again when they change.
import { type RefObject, useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { Language, Translate } from "../i18n/translate";
import type { Library } from "../library/library";
import type { CommandKey, NativeCommands } from "../shell";
import { type Journal, isNotAvailable } from "../shell/ports";
import {
  type ShortcutCheck,
  type ShortcutRegistration,
  SHORTCUT_CHECK_AT_START,
  registerShortcutsFromSettings,
  shortcutRegistration,
} from "../shortcuts/registration";
import type { TriggerHandlers } from "../shortcuts/trigger-handlers";
import { settingsPushes } from "./native-pushes";

export function useSettingsPushes({
  library,
  libraryRef,
  loaded,
  platform,
  native,
  journal,
  triggers,
  showToast,
  callQuietly,
  language,
  tRef,
}: {
  library: Library;
  libraryRef: RefObject<Library>;
  loaded: boolean;
  platform: string;
  native: NativeCommands;
  journal: Journal;
  triggers: TriggerHandlers;
  showToast(text: string): void;
  callQuietly(command: CommandKey, call: () => Promise<unknown>, report?: boolean): Promise<void>;
  language: Language;
  tRef: RefObject<Translate>;
}) {
  // Read by the diagnostics and onboarding screens.
  const [shortcutCheck, setShortcutCheck] = useState<ShortcutCheck>(SHORTCUT_CHECK_AT_START);

  // Shortcuts, overlay style, mouse trigger and microphone order, pushed once
  // the library is loaded and again when they change; the shortcuts also when
  // the host's platform is known. Nothing is pushed before the load, so that
  // the default combinations never take keys from other programs for a moment.
  const pushes = useMemo(() => (loaded ? settingsPushes(library) : []), [loaded, library]);
  const lastPushed = useRef(new Map<string, string>());
  const registerAll = useCallback(
    (registration: ShortcutRegistration) =>
      registerShortcutsFromSettings(registration, {
        register: () => native.registerShortcuts(registration),
        resetPressMachine: () => triggers.pressMachine.reset(),
        setCheck: setShortcutCheck,
        notice: showToast,
        shouldNotify: (error) => {
          if (!isNotAvailable(error)) return true;
          journal.error("register_shortcuts", error);
          return false;
        },
        t: tRef.current,
        language,
      }),
    [native, triggers, showToast, journal, language, tRef],
  );
  useEffect(() => {
    for (const push of pushes) {
      const registering = push.command === "registerShortcuts";
      const json = JSON.stringify(push.args) + (registering ? platform : "");
      if (lastPushed.current.get(push.command) === json) continue;
      lastPushed.current.set(push.command, json);
      if (!registering) {
        void callQuietly(push.command, () => push.send(native), true);
        continue;
      }
      void registerAll(push.args as ShortcutRegistration);
    }
  }, [pushes, platform, native, callQuietly, registerAll]);

  // A settings editor's trial registration. The native side keeps the
  // previous set after a refusal; the stored set is registered whole again
  // all the same, so that a failed trial never leaves fewer shortcuts.
  const trialRegisterShortcuts = useCallback(
    async (registration: ShortcutRegistration) => {
      try {
        await native.registerShortcuts(registration);
      } catch (error) {
        const current = libraryRef.current;
        void registerAll(shortcutRegistration(current.settings, current.customTransforms));
        throw error;
      }
    },
    [native, registerAll, libraryRef],
  );

  return { trialRegisterShortcuts, shortcutCheck };
}
