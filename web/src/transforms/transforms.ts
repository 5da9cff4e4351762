// Transforms of a text the user already has: the run, its preview and undo,
// the word-by-word comparison, and the custom transforms' editor checks.
import { type DisplayLanguage, type ShortcutVerdict, existingShortcutsBySlotLabel, validateShortcut } from "../shortcuts/vocabulary";
import { autoFormatTranscript } from "../text/auto-format";

export type TransformAction = "concise" | "summarize" | "email" | "removeFillers" | "numberedList" | "translate" | "custom";
export const LOCAL_ACTIONS: readonly TransformAction[] = ["removeFillers", "numberedList"];
export const BUILT_IN_TRANSFORMS = ["concise", "summarize", "email"] as const;

export interface TransformRequest {
  id: string;
  action: TransformAction;
  label: string;
  instruction?: string;
}

export type TransformDestination = "home" | "scratchpad";

export interface TransformSource {
  destination: TransformDestination;
  text: string;
  noteId?: string;
}

export interface TransformPreview {
  original: string;
  result: string;
  destination: TransformDestination;
  noteId?: string;
  expiresAt: string;
}

export type RunTransformCall = (text: string, action: TransformAction, instruction: string | undefined) => Promise<string>;

export type TransformOutcome =
  { applied: true; preview: TransformPreview } | { failed: true; reason: "emptySource" | "emptyResult" | "error"; error?: unknown };

export function previewLifetimeMinutes(setting: number): number {
  return [1, 5, 10, 30].includes(setting) ? setting : 10;
}

// A comma between two digits is a decimal comma, not a separator.
const LIST_SEPARATOR = /;|\n|,(?!(?<=\d,)\d)/u;

export function numberedList(text: string): string {
  const pieces = text
    .split(LIST_SEPARATOR)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
  if (pieces.length <= 1) return text;
  return pieces.map((piece, index) => `${index + 1}. ${piece}`).join("\n");
}

export function localTransform(action: TransformAction, text: string): string | null {
  if (action === "removeFillers") return autoFormatTranscript(text, "fr-FR");
  if (action === "numberedList") return numberedList(text);
  return null;
}

export async function runTransform({
  request,
  source,
  lifetimeMinutes,
  run,
  now = () => Date.now(),
}: {
  request: TransformRequest;
  source: TransformSource;
  lifetimeMinutes: number;
  run: RunTransformCall;
  now?: () => number;
}): Promise<TransformOutcome> {
  if (source.text.trim() === "") return { failed: true, reason: "emptySource" };
  const started = now();
  let result: string;
  try {
    result = localTransform(request.action, source.text) ?? (await run(source.text, request.action, request.instruction));
  } catch (error) {
    return { failed: true, reason: "error", error };
  }
  if (result.trim() === "") return { failed: true, reason: "emptyResult" };
  const preview: TransformPreview = {
    original: source.text,
    result,
    destination: source.destination,
    expiresAt: new Date(started + previewLifetimeMinutes(lifetimeMinutes) * 60_000).toISOString(),
  };
  if (source.noteId !== undefined) preview.noteId = source.noteId;
  return { applied: true, preview };
}

export function previewExpired(preview: TransformPreview, now: number): boolean {
  const expires = Date.parse(preview.expiresAt);
  return !Number.isFinite(expires) || expires < now;
}

export function undoTransform(preview: TransformPreview, current: string, now: number): "expired" | "edited" | { restore: string } {
  if (previewExpired(preview, now)) return "expired";
  if (current !== preview.result) return "edited";
  return { restore: preview.original };
}

// ---- Word-by-word comparison ----

export const DIFF_MIDDLE_LIMIT = 1200;

export type DiffKind = "unchanged" | "removed" | "inserted";

export interface DiffSegment {
  kind: DiffKind;
  words: string[];
  text: string;
  position: number;
}

export interface WordDiff {
  segments: DiffSegment[];
  added: number;
  removed: number;
}

interface DiffWord {
  word: string;
  separator: string;
}

function diffWords(text: string): DiffWord[] {
  const words: DiffWord[] = [];
  for (const match of text.matchAll(/(\s*)(\S+)/gu)) words.push({ separator: match[1]!, word: match[2]! });
  return words;
}

export function wordDiff(original: string, result: string): WordDiff {
  const a = diffWords(original);
  const b = diffWords(result);
  const entries: { kind: DiffKind; word: DiffWord }[] = [];

  let start = 0;
  while (start < a.length && start < b.length && a[start]!.word === b[start]!.word) start++;
  let endA = a.length;
  let endB = b.length;
  while (endA > start && endB > start && a[endA - 1]!.word === b[endB - 1]!.word) {
    endA--;
    endB--;
  }
  for (let i = 0; i < start; i++) entries.push({ kind: "unchanged", word: b[i]! });

  const midA = a.slice(start, endA);
  const midB = b.slice(start, endB);
  if (midA.length > DIFF_MIDDLE_LIMIT || midB.length > DIFF_MIDDLE_LIMIT || midA.length === 0 || midB.length === 0) {
    for (const word of midA) entries.push({ kind: "removed", word });
    for (const word of midB) entries.push({ kind: "inserted", word });
  } else {
    // lcs[i][j]: the longest common subsequence of midA[i..] and midB[j..],
    // over the words numbered so that the inner loop compares integers.
    const n = midA.length;
    const m = midB.length;
    const numbers = new Map<string, number>();
    const number = (word: string) => {
      let id = numbers.get(word);
      if (id === undefined) numbers.set(word, (id = numbers.size));
      return id;
    };
    const idsA = Int32Array.from(midA, (w) => number(w.word));
    const idsB = Int32Array.from(midB, (w) => number(w.word));
    const width = m + 1;
    const lcs = new Uint16Array((n + 1) * width);
    for (let i = n - 1; i >= 0; i--) {
      const row = i * width;
      const below = row + width;
      const idA = idsA[i]!;
      for (let j = m - 1; j >= 0; j--) {
        if (idA === idsB[j]) lcs[row + j] = lcs[below + j + 1]! + 1;
        else {
          const down = lcs[below + j]!;
          const right = lcs[row + j + 1]!;
          lcs[row + j] = down >= right ? down : right;
        }
      }
    }
    let i = 0;
    let j = 0;
    while (i < n && j < m) {
      if (idsA[i] === idsB[j]) {
        entries.push({ kind: "unchanged", word: midB[j]! });
        i++;
        j++;
      } else if (lcs[(i + 1) * width + j]! >= lcs[i * width + j + 1]!) {
        entries.push({ kind: "removed", word: midA[i++]! });
      } else {
        entries.push({ kind: "inserted", word: midB[j++]! });
      }
    }
    while (i < n) entries.push({ kind: "removed", word: midA[i++]! });
    while (j < m) entries.push({ kind: "inserted", word: midB[j++]! });
  }
  for (let k = endB; k < b.length; k++) entries.push({ kind: "unchanged", word: b[k]! });

  const segments: DiffSegment[] = [];
  for (const entry of entries) {
    const last = segments.at(-1);
    if (last && last.kind === entry.kind) {
      last.words.push(entry.word.word);
      last.text += entry.word.separator + entry.word.word;
    } else {
      segments.push({ kind: entry.kind, words: [entry.word.word], text: entry.word.word, position: segments.length });
    }
  }
  const count = (kind: DiffKind) => segments.filter((s) => s.kind === kind).reduce((sum, s) => sum + s.words.length, 0);
  return { segments, added: count("inserted"), removed: count("removed") };
}

// ---- Custom transforms ----

export const CUSTOM_NAME_LIMIT = 100;
export const CUSTOM_INSTRUCTION_LIMIT = 2000;

export function validateCustomTransform(name: string, instruction: string): { name: string; instruction: string } | "required" | "tooLong" {
  const n = name.trim();
  const i = instruction.trim();
  if (n === "" || i === "") return "required";
  if (Array.from(n).length > CUSTOM_NAME_LIMIT || Array.from(i).length > CUSTOM_INSTRUCTION_LIMIT) return "tooLong";
  return { name: n, instruction: i };
}

// A custom transform's shortcut against the settings' slots and the other
// custom transforms (several of one name joined by "; ").
export function checkCustomShortcut(
  shortcut: string,
  settings: Readonly<Record<string, unknown>>,
  transforms: ReadonlyArray<{ id: string; name: string; shortcut?: string }>,
  editedId: string | null,
  language: DisplayLanguage = "fr",
): ShortcutVerdict {
  const existing: Record<string, string> = { ...existingShortcutsBySlotLabel(settings) };
  for (const other of transforms) {
    if (other.id === editedId || !other.shortcut) continue;
    existing[other.name] = existing[other.name] ? `${existing[other.name]}; ${other.shortcut}` : other.shortcut;
  }
  return validateShortcut(shortcut, { slot: "\u0000custom", existing, language });
}
