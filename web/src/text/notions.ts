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

// ASCII without its two diacritics ("^" and "`") folds to its lower case.
// eslint-disable-next-line no-control-regex -- the range starts at NUL on purpose: all of ASCII
const PLAIN_ASCII = /^[\x00-\x5d\x5f\x61-\x7f]*$/;

export function foldText(text: string): string {
  if (PLAIN_ASCII.test(text)) return text.toLowerCase();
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

// Most transcripts are mostly ASCII: its foldings are looked up, not computed.
const ASCII_FOLDS = Array.from({ length: 128 }, (_, code) => foldText(String.fromCharCode(code)));

// Non-ASCII foldings met so far: a normalisation per accented letter would
// cost more than the rest of the folding; the table stays as small as the
// alphabets a user writes in.
const CODE_POINT_FOLDS = new Map<string, string>();
const CODE_POINT_FOLDS_LIMIT = 4096;

function foldedCodePoint(point: string): string {
  let piece = CODE_POINT_FOLDS.get(point);
  if (piece === undefined) {
    piece = foldText(point);
    if (CODE_POINT_FOLDS.size < CODE_POINT_FOLDS_LIMIT) CODE_POINT_FOLDS.set(point, piece);
  }
  return piece;
}

// The folded text of matchForm alone, for a text searched but never traced
// back: ASCII folds to its lower case, each other code point as matchForm
// folds it.
export function matchFolded(text: string): string {
  return text.replace(/[A-Z^`]+|[^\0-\x7f]/gu, (found) => {
    const code = found.charCodeAt(0);
    if (code >= 128) return foldedCodePoint(found);
    return code === 0x5e || code === 0x60 ? Array.from(found, (c) => ASCII_FOLDS[c.charCodeAt(0)]!).join("") : found.toLowerCase();
  });
}

export function matchForm(text: string): MatchForm {
  let folded = "";
  let sourceAt = new Int32Array(text.length + 1);
  let boundary = new Uint8Array(text.length + 1);
  let length = 0;
  let offset = 0;
  while (offset < text.length) {
    const code = text.charCodeAt(offset);
    let width = 1;
    let piece: string;
    if (code < 128) {
      piece = ASCII_FOLDS[code]!;
    } else {
      width = text.codePointAt(offset)! > 0xffff ? 2 : 1;
      piece = foldedCodePoint(text.slice(offset, offset + width));
    }
    if (length + piece.length >= sourceAt.length) {
      // A few code points fold to more units than they take.
      const grown = new Int32Array(sourceAt.length * 2 + piece.length);
      grown.set(sourceAt);
      sourceAt = grown;
      const grownBoundary = new Uint8Array(grown.length);
      grownBoundary.set(boundary);
      boundary = grownBoundary;
    }
    for (let k = 0; k < piece.length; k++) {
      sourceAt[length + k] = offset;
      boundary[length + k] = k === 0 ? 1 : 0;
    }
    folded += piece;
    length += piece.length;
    offset += width;
  }
  sourceAt[length] = text.length;
  boundary[length] = 1;
  return { folded, sourceAt: sourceAt.subarray(0, length + 1), boundary: boundary.subarray(0, length + 1) };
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

// A sentence closes after ".", "!", "?" or "…" with the whitespace that
// follows, or at the end of the text; a sign glued to the next character
// ("1.5", "?!") closes nothing.
const SENTENCE_CLOSE = /[.!?…](?:\s+|$)/gu;

export function splitSentences(text: string): string[] {
  const sentences: string[] = [];
  let start = 0;
  for (const close of text.matchAll(SENTENCE_CLOSE)) {
    const end = close.index + close[0].length;
    sentences.push(text.slice(start, end));
    start = end;
  }
  if (start < text.length || sentences.length === 0) sentences.push(text.slice(start));
  return sentences;
}
