// The library's one owner: its store file, the load at start and the one
// commit that every change goes through (recorded for sync, written, a
// failed write shown once).
import { type RefObject, useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { Translate } from "../i18n/translate";
import { type Library, defaultLibrary } from "../library/library";
import { loadLibrary } from "../library/library-load";
import { LibraryStore } from "../library/library-store";
import { type Settings, adoptServiceOrigin } from "../library/settings";
import { errorText } from "../ui/error-text";
import type { RootPorts } from "./ports";

// Personal sync's change recorder; until it is built a commit records nothing.
export interface SyncRecorder {
  record(previous: Library, next: Library): { library: Library; mutations: unknown[] };
}
export const noSync: SyncRecorder = { record: (_previous, next) => ({ library: next, mutations: [] }) };

export function useLibrary({
  ports,
  sync,
  showToast,
  tRef,
}: {
  ports: Pick<RootPorts, "libraryFile" | "sessions" | "account" | "journal">;
  sync: SyncRecorder;
  showToast(text: string): void;
  tRef: RefObject<Translate>;
}) {
  const { journal } = ports;
  const [library, setLibrary] = useState<Library>(defaultLibrary);
  const libraryRef = useRef(library);
  const [loaded, setLoaded] = useState(false);

  // A failed write is shown once until a write succeeds again, and always journaled.
  const writeFailureShown = useRef(false);
  const store = useMemo(
    () =>
      new LibraryStore(ports.libraryFile, {
        setAside: (file) => showToast(tRef.current("app.toast.librarySetAside", { file })),
      }),
    [ports.libraryFile, showToast, tRef],
  );
  const writeLibrary = useCallback(
    (next: Library) =>
      store.write(next).then(
        () => {
          writeFailureShown.current = false;
        },
        (error: unknown) => {
          journal.error("Écriture de la bibliothèque", error);
          if (!writeFailureShown.current) {
            writeFailureShown.current = true;
            showToast(tRef.current("app.toast.libraryWriteFailed", { detail: errorText(error, tRef.current) }));
          }
          throw error;
        },
      ),
    [store, journal, showToast, tRef],
  );

  // The library as last recorded and written. A staged change (typing in a
  // note) is shown at once but recorded and written with the next commit.
  const committedRef = useRef(library);
  const stagedRef = useRef(false);
  const commitLibrary = useCallback(
    (next: Library, withSync = true): Promise<void> => {
      const kept = withSync ? sync.record(committedRef.current, next).library : next;
      committedRef.current = kept;
      stagedRef.current = false;
      libraryRef.current = kept;
      setLibrary(kept);
      return writeLibrary(kept);
    },
    [sync, writeLibrary],
  );
  const stageLibrary = useCallback((next: Library) => {
    stagedRef.current = true;
    libraryRef.current = next;
    setLibrary(next);
  }, []);
  // Records and writes what was staged; settles at once when nothing was.
  const flushStaged = useCallback((): Promise<void> => (stagedRef.current ? commitLibrary(libraryRef.current) : Promise.resolve()), [commitLibrary]);

  const updateSettings = useCallback(
    (patch: Partial<Settings>) => {
      const current = libraryRef.current;
      // Already shown and journaled by the writer.
      commitLibrary({ ...current, settings: { ...current.settings, ...patch } }).catch(() => undefined);
    },
    [commitLibrary],
  );

  // Load the library, then raise the loaded flag.
  const loadStarted = useRef(false);
  useEffect(() => {
    if (loadStarted.current) return;
    loadStarted.current = true;
    // The settings read from the store take the web service's origin, which
    // the native side hands over, as their service address.
    const origin = ports.account.serviceOrigin().then(adoptServiceOrigin, (error: unknown) => journal.error("service_origin", error));
    const read = async () => {
      try {
        return await store.read();
      } finally {
        await origin;
      }
    };
    // The start-up write goes through the same reporting as every other one.
    void loadLibrary({ store: { read, write: writeLibrary }, sessions: ports.sessions }).then(({ library: result, failure, sessionNotKept }) => {
      if (failure) journal.error("Chargement de la bibliothèque", failure);
      if (sessionNotKept !== undefined) {
        journal.error("store_session", sessionNotKept);
        showToast(tRef.current("account.toast.sessionNotKept", { detail: errorText(sessionNotKept, tRef.current) }));
      }
      libraryRef.current = result;
      committedRef.current = result;
      setLibrary(result);
      setLoaded(true);
    });
  }, [store, writeLibrary, ports.sessions, ports.account, journal, showToast, tRef]);

  return { library, libraryRef, loaded, commitLibrary, stageLibrary, flushStaged, updateSettings };
}
