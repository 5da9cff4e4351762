// The scratchpad's state held by the root: the open note, the note
// operations, and the editor's coalesced writes.
import { type RefObject, useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { Translate } from "../i18n/translate";
import type { HistoryEntry, Library } from "../library/library";
import {
  type NoteChange,
  createNote,
  deleteNote,
  deleteNoteVersion,
  duplicateNote,
  keepNoteVersion,
  noteFromHistory,
  restoreNoteVersion,
  shownNote,
  updateNote,
} from "./notes";
import { errorText } from "../ui/error-text";
import type { Page } from "../ui/navigation";

// Typing is written once the keys pause this long, or when the field is left.
export const EDIT_PAUSE_MS = 700;

export interface ScratchpadWiring {
  libraryRef: RefObject<Library>;
  commitLibrary(next: Library): Promise<void>;
  stageLibrary(next: Library): void;
  flushStaged(): Promise<void>;
  copyText(text: string): Promise<unknown>;
  showToast(text: string): void;
  navigateTo(page: Page): void;
  tRef: RefObject<Translate>;
  uuid?: () => string;
  now?: () => string;
}

export function useScratchpad(w: ScratchpadWiring) {
  const wiring = useRef(w);
  wiring.current = w;
  const [openId, setOpenId] = useState<string | null>(null);
  const openRef = useRef(openId);
  openRef.current = openId;
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const flush = useCallback((): Promise<void> => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    // A failed write is already shown by the library's writer.
    return wiring.current.flushStaged().catch(() => undefined);
  }, []);

  // Leaving the page (quit, reload) writes what is still pending.
  useEffect(() => {
    const onHide = () => void flush();
    const onVisibility = () => {
      if (document.visibilityState === "hidden") void flush();
    };
    window.addEventListener("pagehide", onHide);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      window.removeEventListener("pagehide", onHide);
      document.removeEventListener("visibilitychange", onVisibility);
      void flush();
    };
  }, [flush]);

  return useMemo(() => {
    const uuid = () => (wiring.current.uuid ?? (() => crypto.randomUUID()))();
    const now = () => (wiring.current.now ?? (() => new Date().toISOString()))();
    const t = (key: string) => wiring.current.tRef.current(key);
    // Every operation works on the newest library, which holds any typing
    // still waiting; its commit writes that typing too.
    const commit = (change: (library: Library) => Library) => {
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = null;
      const { libraryRef, commitLibrary } = wiring.current;
      return commitLibrary(change(libraryRef.current)).then(
        () => true,
        () => false,
      );
    };
    const actions = {
      openId,
      open(id: string) {
        void flush();
        setOpenId(id);
      },
      create() {
        const id = uuid();
        void commit((library) => createNote(library, id, now()));
        setOpenId(id);
      },
      duplicate() {
        const id = uuid();
        const from = openRef.current;
        void commit((library) => duplicateNote(library, from, id, now()));
        setOpenId(id);
      },
      edit(id: string, change: NoteChange) {
        const { libraryRef, stageLibrary } = wiring.current;
        stageLibrary(updateNote(libraryRef.current, id, change));
        if (timer.current !== null) clearTimeout(timer.current);
        timer.current = setTimeout(() => void flush(), EDIT_PAUSE_MS);
      },
      leaveField() {
        void flush();
      },
      keepVersion(id: string) {
        void commit((library) => keepNoteVersion(library, id, now())).then((saved) => {
          if (saved) wiring.current.showToast(t("scratchpad.toast.versionSaved"));
        });
      },
      restoreVersion(id: string, savedAt: string) {
        void commit((library) => restoreNoteVersion(library, id, savedAt, now()));
      },
      deleteVersion(id: string, savedAt: string) {
        void commit((library) => deleteNoteVersion(library, id, savedAt));
      },
      deleteNote(id: string) {
        void commit((library) => deleteNote(library, id));
        if (openRef.current === id) setOpenId(null);
      },
      copyAll() {
        const note = shownNote(wiring.current.libraryRef.current, openRef.current);
        if (!note) return;
        wiring.current.copyText(note.content).then(
          () => wiring.current.showToast(t("scratchpad.toast.copied")),
          (error: unknown) => wiring.current.showToast(errorText(error, wiring.current.tRef.current)),
        );
      },
      openFromHistory(entry: HistoryEntry) {
        const id = uuid();
        void commit((library) => noteFromHistory(library, entry, id, now()));
        setOpenId(id);
        wiring.current.navigateTo("scratchpad");
      },
      flush,
    };
    return actions;
  }, [openId, flush]);
}

export type Scratchpad = ReturnType<typeof useScratchpad>;
