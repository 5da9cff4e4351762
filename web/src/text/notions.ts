// The text notions every shaping step shares: words with their separators,
// folded and match forms, accent-tolerant patterns and the sentence split.
// Lengths and positions are UTF-16 offsets.

export interface Word {
  // The non-word characters just before the word.
  separator: string;
  text: string;
}

export interface Words {
  words: Word[];
  // The non-word characters after the last word.
  tail: string;
}

const WORD_RUN = /[\p{L}\p{N}_'’-]+/gu;
const DIACRITIC = /\p{Diacritic}/gu;

export function splitWords(text: string): Words {
  const words: Word[] = [];
  let end = 0;
  for (const match of text.matchAll(WORD_RUN)) {
    words.push({ separator: text.slice(end, match.index), text: match[0] });
    end = match.index + match[0].length;
  }
  return { words, tail: text.slice(end) };
}

export function joinWords({ words, tail }: Words): string {
  let text = "";
  words.forEach((word, index) => {
    text += index > 0 && word.separator === "" ? " " : word.separator;
    text += word.text;
  });
  return text + tail;
}

export function foldText(text: string): string {
  return text.normalize("NFD").replace(DIACRITIC, "").toLowerCase();
}

export interface MatchForm {
  folded: string;
  // For each folded offset, and one past the end: the offset in the source
  // text where the code point that produced it starts.
  sourceAt: Int32Array;
  // Whether a folded offset is where some code point's folding begins, so
  // that a match never ends inside the folding of one code point.
  boundary: Uint8Array;
}

export function matchForm(text: string): MatchForm {
  let folded = "";
  const starts: number[] = [];
  const boundaries: number[] = [];
  let offset = 0;
  for (const codePoint of text) {
    const piece = foldText(codePoint);
    for (let k = 0; k < piece.length; k++) {
      starts.push(offset);
      boundaries.push(k === 0 ? 1 : 0);
    }
    folded += piece;
    offset += codePoint.length;
  }
  starts.push(text.length);
  boundaries.push(1);
  return { folded, sourceAt: Int32Array.from(starts), boundary: Uint8Array.from(boundaries) };
}

const ACCENTED: Record<string, string> = {
  a: "aàâä",
  c: "cç",
  e: "eéèêë",
  i: "iîï",
  o: "oôö",
  u: "uùûü",
};

const escapeRegExp = (text: string) => text.replace(/[\\^$.*+?()[\]{}|]/g, "\\$&");

// Regular-expression source of a word-list entry in which the common French
// vowels and c also match their accented forms; use with the "iu" flags.
export function accentTolerantSource(entry: string, spaces: "literal" | "anyWhitespace" = "literal"): string {
  let source = "";
  for (const character of entry) {
    const lower = character.toLowerCase();
    if (spaces === "anyWhitespace" && character === " ") source += "\\s+";
    else if (Object.hasOwn(ACCENTED, lower)) source += `[${ACCENTED[lower]}]`;
    else source += escapeRegExp(character);
  }
  return source;
}

// Word boundaries of the hesitation, ordinal and duty patterns. Any letter,
// combining mark or number counts as a word character, so that an accented
// letter next to a pattern ("muséum") is no boundary.
export const WORD_START = "(?<![\\p{L}\\p{M}\\p{N}_])";
export const WORD_END = "(?![\\p{L}\\p{M}\\p{N}_])";

const SENTENCE_END = new Set([".", "!", "?", "…"]);
const WHITESPACE = /\s/u;

export function splitSentences(text: string): string[] {
  const sentences: string[] = [];
  const points = Array.from(text);
  let current = "";
  let i = 0;
  while (i < points.length) {
    const point = points[i]!;
    current += point;
    i++;
    if (!SENTENCE_END.has(point)) continue;
    let spaced = false;
    while (i < points.length && WHITESPACE.test(points[i]!)) {
      current += points[i]!;
      i++;
      spaced = true;
    }
    if (spaced || i === points.length) {
      sentences.push(current);
      current = "";
    }
  }
  if (current !== "" || sentences.length === 0) sentences.push(current);
  return sentences;
}
