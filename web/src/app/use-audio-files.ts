// The dictation audio files that rows can play.
import { type RefObject, useCallback, useEffect, useState } from "react";
import type { Translate } from "../i18n/translate";
import type { Library } from "../library/library";
import type { NativeCommands } from "../shell";
import { type Journal, isNotAvailable } from "../shell/ports";
import { errorText } from "../ui/error-text";
import { audioPurge } from "./native-pushes";

export function useAudioFiles({
  library,
  libraryRef,
  loaded,
  native,
  journal,
  showToast,
  tRef,
}: {
  library: Library;
  libraryRef: RefObject<Library>;
  loaded: boolean;
  native: NativeCommands;
  journal: Journal;
  showToast(text: string): void;
  tRef: RefObject<Translate>;
}) {
  // Dictation audio kept no longer than the retention allows; the purge
  // answers the files that remain, which are the ones rows can play. It runs
  // again when an entry gains a recording.
  const retention = library.settings.dictationAudioRetention;
  const [audioFiles, setAudioFiles] = useState<ReadonlySet<string>>(() => new Set());
  const recordings = library.history.flatMap((e) => (typeof e.audioFile === "string" && e.audioFile !== "" ? [e.audioFile] : [])).join("\n");
  useEffect(() => {
    if (!loaded) return;
    let live = true;
    audioPurge(libraryRef.current)
      .send(native)
      .then(
        (names) => live && setAudioFiles(new Set(Array.isArray(names) ? names : [])),
        (error: unknown) => {
          if (!live) return;
          setAudioFiles(new Set());
          if (isNotAvailable(error)) journal.error("purge_dictation_audio", error);
          else showToast(errorText(error, tRef.current));
        },
      );
    return () => {
      live = false;
    };
  }, [loaded, retention, recordings, native, journal, showToast, libraryRef, tRef]);
  const forgetAudio = useCallback((name: string) => {
    setAudioFiles((files) => {
      const next = new Set(files);
      next.delete(name);
      return next;
    });
  }, []);

  return { audioFiles, forgetAudio };
}
