// The library provider: the interface language, the toasts and their undo,
// the library with its one commit and its named changes (settings, theme),
// and the quiet native calls whose failures the user acts on.
import { useCallback, useEffect, useLayoutEffect, useRef } from "react";
import { useLanguage } from "../../i18n/LanguageProvider";
import type { LibraryPagePorts } from "../../dictionary/page-ports";
import { restoreUndo } from "../../library/undo";
import type { InterfaceLanguage, Theme } from "../../library/settings";
import { COMMAND_SPECS, type CommandKey } from "../../shell";
import { isNotAvailable } from "../../shell/ports";
import { applyTheme } from "../../theme/theme";
import { errorText } from "../../ui/error-text";
import { useToast } from "../../ui/use-toast";
import type { RootPorts } from "../ports";
import { type SyncRecorder, useLibrary } from "../use-library";
import { usePersonalSyncEngine } from "../use-personal-sync";

export function useLibraryProvider({
  ports,
  sync,
  onInterfaceLanguage,
}: {
  ports: RootPorts;
  // Replaces personal sync's recorder (tests).
  sync?: SyncRecorder;
  onInterfaceLanguage(setting: InterfaceLanguage): void;
}) {
  const { t, language } = useLanguage();
  const tRef = useRef(t);
  tRef.current = t;

  const toasts = useToast();
  const { showToast, offerUndo, takeUndo, pendingUndo } = toasts;
  const { native, journal } = ports;
  const personalSync = usePersonalSyncEngine();
  const { library, libraryRef, loaded, commitLibrary, stageLibrary, flushStaged, updateSettings } = useLibrary({
    ports,
    sync: sync ?? personalSync.engine,
    showToast,
    tRef,
  });

  // Failures of the quiet commands that the user acts on become toasts; a
  // feature that is not built yet is only journaled.
  const callQuietly = useCallback(
    async (command: CommandKey, call: () => Promise<unknown>, report = false): Promise<void> => {
      try {
        await call();
      } catch (error) {
        if (report && !isNotAvailable(error)) showToast(errorText(error, tRef.current));
        else journal.error(COMMAND_SPECS[command].name, error);
      }
    },
    [journal, showToast],
  );

  // The theme once loaded; the interface language from the start.
  useLayoutEffect(() => {
    if (!loaded) return;
    const theme = library.settings.theme;
    // "auto" already follows the desktop, whose widgets match it.
    if (ports.window.insideShell) ports.window.setWidgetTheme?.(theme === "auto" ? null : theme).catch(() => undefined);
    return applyTheme(theme);
  }, [loaded, library.settings.theme, ports.window]);
  useEffect(() => {
    onInterfaceLanguage(library.settings.interfaceLanguage);
  }, [library.settings.interfaceLanguage, onInterfaceLanguage]);

  const libraryPages: LibraryPagePorts = {
    library,
    commit: (change) => commitLibrary(change(libraryRef.current)),
    notice: showToast,
    offerUndo: (undo, text) => {
      offerUndo(undo);
      showToast(text);
    },
    dialogs: ports.dialogs,
    readTextFile: (path) => native.readTextFile({ path }),
    writeTextFile: (path, contents) => native.writeTextFile({ path, contents }).then(() => undefined),
    copyText: (text) => native.copyText({ text }).then(() => undefined),
    uuid: () => crypto.randomUUID(),
    now: () => new Date(),
  };

  const onUndo = (token: string) => {
    const undo = takeUndo(token);
    if (!undo) return;
    const outcome = restoreUndo(libraryRef.current, undo);
    if (!outcome.restored) {
      showToast(t(outcome.messageKey, outcome.params));
      return;
    }
    // A deletion made meanwhile keeps its own toast and undo.
    commitLibrary(outcome.library).then(
      () => {
        if (!pendingUndo()) showToast(tRef.current(outcome.messageKey));
      },
      () => undefined,
    );
  };
  const onTheme = (theme: Theme) => updateSettings({ theme });
  // A failure as shown to the user, also kept in the journal.
  const apiErrorText = (error: unknown) => {
    const text = errorText(error, t);
    journal.info?.("interface", `Message affiché : ${text}`);
    return text;
  };

  return {
    t,
    language,
    tRef,
    toasts,
    showToast,
    personalSync,
    library,
    libraryRef,
    loaded,
    commitLibrary,
    stageLibrary,
    flushStaged,
    updateSettings,
    callQuietly,
    libraryPages,
    onUndo,
    onTheme,
    apiErrorText,
  };
}

export type LibraryScope = ReturnType<typeof useLibraryProvider>;
