// Quick texts: the rules for saving one, the search, and the deletion that one
// toast can undo.
import type { Snippet } from "../library/library";
import type { PendingUndo } from "../library/undo";
import { codePointLength, termCollator } from "../dictionary/terms";
import { matchForm } from "../text/notions";

export const TRIGGER_LIMIT = 200;
export const CONTENT_LIMIT = 12000;

export type SnippetSave = { snippets: Snippet[]; toastKey: string } | { errorKey: string; params: Record<string, string> };

export const sortSnippets = (snippets: readonly Snippet[], locale?: string): Snippet[] => {
  const order = termCollator(locale);
  return [...snippets].sort((a, b) => order(a.trigger, b.trigger));
};

// What the save buttons need: both fields filled and within their limits.
export function snippetFieldsValid(trigger: string, content: string): boolean {
  const t = trigger.trim();
  const c = content.trim();
  return t !== "" && c !== "" && codePointLength(t) <= TRIGGER_LIMIT && codePointLength(c) <= CONTENT_LIMIT;
}

export function saveSnippet(
  snippets: readonly Snippet[],
  triggerTyped: string,
  contentTyped: string,
  editedId: string | null,
  newId: () => string,
  locale?: string,
): SnippetSave {
  const trigger = triggerTyped.trim();
  const content = contentTyped.trim();
  if (!snippetFieldsValid(trigger, content)) return { errorKey: "snippets.error.fieldsRequired", params: {} };
  const lower = trigger.toLowerCase();
  if (snippets.some((s) => s.id !== editedId && s.trigger.toLowerCase() === lower))
    return { errorKey: editedId === null ? "snippets.error.triggerTaken" : "snippets.error.triggerTakenByOther", params: { trigger } };
  if (editedId === null) return { snippets: sortSnippets([...snippets, { id: newId(), trigger, content }], locale), toastKey: "snippets.toast.added" };
  return {
    snippets: sortSnippets(
      snippets.map((s) => (s.id === editedId ? { ...s, trigger, content } : s)),
      locale,
    ),
    toastKey: "snippets.toast.updatedSimple",
  };
}

export function searchSnippets(snippets: readonly Snippet[], query: string): Snippet[] {
  const needle = matchForm(query.trim()).folded;
  if (needle === "") return [...snippets];
  return snippets.filter((s) => matchForm(s.trigger).folded.includes(needle) || matchForm(s.content).folded.includes(needle));
}

// The list without the snippet, and the undo that puts it back where it was.
export function deleteSnippet(snippets: readonly Snippet[], id: string, token: string): { snippets: Snippet[]; undo: PendingUndo } | null {
  const index = snippets.findIndex((s) => s.id === id);
  if (index < 0) return null;
  return { snippets: snippets.filter((s) => s.id !== id), undo: { token, kind: "snippet", item: snippets[index]!, index } };
}
