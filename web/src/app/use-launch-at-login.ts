// Launch at login, kept to what the system says.
import { type RefObject, useCallback, useEffect } from "react";
import type { Translate } from "../i18n/translate";
import type { Library } from "../library/library";
import type { Settings } from "../library/settings";
import type { NativeCommands } from "../shell";
import type { Journal } from "../shell/ports";
import { errorText } from "../ui/error-text";

export function useLaunchAtLogin({
  libraryRef,
  loaded,
  native,
  journal,
  updateSettings,
  showToast,
  tRef,
}: {
  libraryRef: RefObject<Library>;
  loaded: boolean;
  native: NativeCommands;
  journal: Journal;
  updateSettings(patch: Partial<Settings>): void;
  showToast(text: string): void;
  tRef: RefObject<Translate>;
}) {
  // Launch at login follows the system: corrected from its answer once the
  // library is loaded and after every change.
  const reconcileLaunchAtLogin = useCallback(async () => {
    let enabled: unknown;
    try {
      enabled = await native.launchAtLoginEnabled();
    } catch (error) {
      journal.error("launch_at_login_enabled", error);
      return;
    }
    if (typeof enabled === "boolean" && enabled !== libraryRef.current.settings.launchAtLogin) updateSettings({ launchAtLogin: enabled });
  }, [native, journal, updateSettings, libraryRef]);
  useEffect(() => {
    if (loaded) void reconcileLaunchAtLogin();
  }, [loaded, reconcileLaunchAtLogin]);

  const setLaunchAtLogin = useCallback(
    async (on: boolean) => {
      try {
        const text = await native.setLaunchAtLogin({ enabled: on });
        updateSettings({ launchAtLogin: on });
        if (typeof text === "string") showToast(text);
      } catch (error) {
        showToast(tRef.current("settings.toast.launchAtLoginFailed", { detail: errorText(error, tRef.current) }));
      }
      await reconcileLaunchAtLogin();
    },
    [native, updateSettings, showToast, reconcileLaunchAtLogin, tRef],
  );

  return setLaunchAtLogin;
}
