// The tray: its commands, and its menu rebuilt from the library and the
// dictation's state once the library is loaded.
import { type RefObject, useEffect, useMemo, useRef } from "react";
import type { Translate } from "../i18n/translate";
import type { Library } from "../library/library";
import type { CommandKey, NativeCommands } from "../shell";
import type { Journal, NativeEvents } from "../shell/ports";
import { type TrayModel, buildTrayModel, parseTrayCommand, trayCommandAction } from "../tray/model";
import type { Page } from "../ui/navigation";

// The dictation controller's actions that the tray drives.
export interface DictationDriver {
  readonly recording: boolean;
  readonly busy?: boolean;
  toggle(): void;
  cancel(): void;
}

export function useTray({
  events,
  native,
  journal,
  library,
  libraryRef,
  loaded,
  dictation,
  meetingActive,
  commitLibrary,
  navigateTo,
  showToast,
  callQuietly,
  t,
  tRef,
}: {
  events: NativeEvents;
  native: NativeCommands;
  journal: Journal;
  library: Library;
  libraryRef: RefObject<Library>;
  loaded: boolean;
  dictation: DictationDriver;
  // A meeting is being recorded.
  meetingActive: boolean;
  commitLibrary(next: Library): Promise<void>;
  navigateTo(page: Page): void;
  showToast(text: string): void;
  callQuietly(command: CommandKey, call: () => Promise<unknown>): Promise<void>;
  t: Translate;
  tRef: RefObject<Translate>;
}) {
  // Tray commands, and the tray model once loaded.
  const dictationRef = useRef(dictation);
  dictationRef.current = dictation;
  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let live = true;
    events
      .listen("tray-command", (payload) => {
        const command = parseTrayCommand(payload);
        if (!command) return;
        const current = libraryRef.current;
        const driver = dictationRef.current;
        const action = trayCommandAction(command, { recording: driver.recording, newestText: current.history[0]?.text ?? "" });
        if (!action) return;
        if (action.kind === "settings") {
          commitLibrary({ ...current, settings: { ...current.settings, ...action.patch } }).catch(() => undefined);
        } else if (action.kind === "toggleDictation") {
          driver.toggle();
        } else if (action.kind === "cancelDictation") {
          driver.cancel();
        } else if (action.kind === "copyLast") {
          void native.copyText({ text: action.text }).then(
            () => showToast(tRef.current("app.toast.textCopied")),
            (e: unknown) => journal.error("copy_text", e),
          );
        } else {
          navigateTo("settings");
        }
      })
      .then(
        (stop) => (live ? (unlisten = stop) : stop()),
        (error: unknown) => journal.error("tray-command", error),
      );
    return () => {
      live = false;
      unlisten?.();
    };
  }, [events, commitLibrary, native, journal, navigateTo, showToast, libraryRef, tRef]);

  const s = library.settings;
  const trayModel = useMemo(
    () =>
      loaded
        ? buildTrayModel(
            {
              settings: s,
              signedIn: library.session !== null,
              recording: dictation.recording,
              meetingActive,
              busy: dictation.busy ?? false,
              hasTranscript: library.history.length > 0,
            },
            t,
          )
        : null,
    [loaded, s, library.session, library.history.length, dictation.recording, meetingActive, dictation.busy, t],
  );
  const trayJson = trayModel ? JSON.stringify(trayModel) : null;
  useEffect(() => {
    if (trayJson === null) return;
    const model = JSON.parse(trayJson) as TrayModel;
    void callQuietly("setTrayMenu", () => native.setTrayMenu({ model }));
  }, [trayJson, native, callQuietly]);
}
