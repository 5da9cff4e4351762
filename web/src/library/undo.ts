// Putting back a deleted dictionary word or snippet from the toast's undo.
import type { Library, Snippet } from "./library";

export type PendingUndo = { token: string; kind: "dictionary"; item: string; index: number } | { token: string; kind: "snippet"; item: Snippet; index: number };

export type UndoOutcome = { restored: true; library: Library; messageKey: string } | { restored: false; messageKey: string; params: Record<string, string> };

const insertAt = <T>(list: readonly T[], index: number, item: T): T[] => {
  const at = Math.max(0, Math.min(index, list.length));
  return [...list.slice(0, at), item, ...list.slice(at)];
};

export function restoreUndo(library: Library, undo: PendingUndo): UndoOutcome {
  if (undo.kind === "dictionary") {
    const word = undo.item;
    if (library.dictionaryWords.some((w) => w.toLowerCase() === word.toLowerCase()))
      return { restored: false, messageKey: "dictionary.toast.duplicate", params: { word } };
    return {
      restored: true,
      library: { ...library, dictionaryWords: insertAt(library.dictionaryWords, undo.index, word) },
      messageKey: "dictionary.toast.restored",
    };
  }
  const snippet = undo.item;
  const trigger = snippet.trigger.toLowerCase();
  if (library.snippets.some((s) => s.id === snippet.id || s.trigger.toLowerCase() === trigger))
    return { restored: false, messageKey: "snippets.toast.duplicate", params: { trigger: snippet.trigger } };
  return {
    restored: true,
    library: { ...library, snippets: insertAt(library.snippets, undo.index, snippet) },
    messageKey: "snippets.toast.restored",
  };
}
