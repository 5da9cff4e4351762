// Spoken AI commands: the trigger words and the split of a dictation into the
// content and the instruction given after a trigger word.

export const BUILT_IN_TRIGGER_WORDS = ["commande", "command", "comando", "comanda", "befehl", "kommando"] as const;

const INSTRUCTION_MAX_CHARACTERS = 2000;

export function commandTriggerWordList(userWords: readonly string[] = []): string[] {
  const words: string[] = [];
  for (const word of [...BUILT_IN_TRIGGER_WORDS, ...userWords]) {
    const form = word.trim().toLowerCase();
    if (form !== "" && !words.includes(form)) words.push(form);
  }
  return words;
}

// The settings page edits the user's words as one comma-separated text.
export const triggerWordsFromText = (text: string): string[] =>
  text
    .split(",")
    .map((w) => w.trim())
    .filter((w) => w !== "");
export const triggerWordsText = (words: readonly string[]): string => words.join(", ");

function cleanInstruction(rest: string): string | null {
  const instruction = rest.replace(/^[\s:]+|[\s:]+$/gu, "").trim();
  return instruction !== "" && instruction.length <= INSTRUCTION_MAX_CHARACTERS ? instruction : null;
}

const escapeRegExp = (text: string) => text.replace(/[\\^$.*+?()[\]{}|]/g, "\\$&");
const LETTER_OR_NUMBER = /[\p{L}\p{N}]/u;

export interface CommandInstruction {
  content: string;
  instruction: string;
}

export function parseCommandInstruction(text: string, triggerWords: readonly string[] = BUILT_IN_TRIGGER_WORDS): CommandInstruction | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const words = triggerWords.map((w) => w.trim().toLowerCase()).filter((w) => w !== "");

  for (const word of words) {
    for (const form of [`${word}:`, `${word} `]) {
      const prefix = new RegExp(`^${escapeRegExp(form)}`, "iu").exec(trimmed);
      if (!prefix) continue;
      const instruction = cleanInstruction(trimmed.slice(prefix[0].length));
      if (instruction !== null) return { content: "", instruction };
    }
  }
  for (const word of words) {
    for (const form of [`${word} :`, `${word}:`]) {
      const found = new RegExp(escapeRegExp(form), "iu").exec(trimmed);
      if (!found || found.index === 0) continue;
      const before = trimmed.slice(0, found.index);
      if (LETTER_OR_NUMBER.test(Array.from(before).at(-1)!)) continue;
      const instruction = cleanInstruction(trimmed.slice(found.index + found[0].length));
      if (instruction === null || before.trim() === "") continue;
      return { content: before.trim(), instruction };
    }
  }
  return null;
}
