// What the command palette needs from the root: its inputs and what its
// entries do.
import { type RefObject, useCallback, useState } from "react";
import type { Translate } from "../i18n/translate";
import type { Library } from "../library/library";
import type { PaletteCommand, PalettePage, PaletteSelection } from "./model";
import { shownNote } from "../scratchpad/notes";
import { errorText } from "../ui/error-text";
import type { Page } from "../ui/navigation";

export function usePalette({
  open,
  setOpen,
  pages,
  library,
  page,
  openNoteId,
  transcript,
  recording,
  canStart,
  blockedReasonKey,
  toggleDictation,
  reinsertLast,
  copyText,
  navigateTo,
  runCommand,
  showToast,
  tRef,
}: {
  open: boolean;
  setOpen(open: boolean): void;
  pages: readonly PalettePage[];
  library: Library;
  page: Page;
  openNoteId: string | null;
  transcript: string;
  recording: boolean;
  canStart: boolean;
  blockedReasonKey: string;
  toggleDictation(): void;
  reinsertLast(): void;
  copyText(text: string): Promise<unknown>;
  navigateTo(page: Page): void;
  runCommand(command: PaletteCommand): void;
  showToast(text: string): void;
  tRef: RefObject<Translate>;
}) {
  const [searchRequest, setSearchRequest] = useState(0);
  const onSearchFocused = useCallback(() => setSearchRequest(0), []);
  const newest = library.history[0];
  const text = page === "scratchpad" ? (shownNote(library, openNoteId)?.content ?? "") : transcript;
  const close = () => setOpen(false);
  return {
    historySearch: { request: searchRequest, onFocused: onSearchFocused },
    props: {
      open,
      pages,
      isRecording: recording,
      hasHistory: newest !== undefined,
      canStart,
      blockedReasonKey,
      canReinsert: (newest?.text ?? "").trim() !== "",
      reinsertDisabledReasonKey: null,
      hasText: text.trim() !== "",
      onClose: close,
      onCommand: (command: PaletteCommand) => {
        close();
        runCommand(command);
      },
      onSelect: (selection: Exclude<PaletteSelection, { kind: "command" }>) => {
        close();
        if (selection.kind === "section") return navigateTo(selection.section);
        switch (selection.action) {
          case "toggleDictation":
            return toggleDictation();
          case "copyLast":
            if (!newest) return;
            // Told as the history row tells it.
            copyText(newest.text).then(
              () => showToast(tRef.current("app.toast.textCopied")),
              (error: unknown) => showToast(errorText(error, tRef.current)),
            );
            return;
          case "reinsertLast":
            return reinsertLast();
          case "searchHistory":
            setSearchRequest((n) => n + 1);
            return navigateTo("activity");
        }
      },
    },
  };
}
