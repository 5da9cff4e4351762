// Turns a raw transcript into written text: hesitations out, stutters and
// spoken self-corrections resolved, spacing fixed, lists or paragraphs
// formed, spoken addresses written out. Each step is a pure text function.
import { primarySubtag } from "../library/languages";
import { WORD_END, WORD_START, type Word, accentTolerantSource, foldText, joinWords, splitSentences, splitWords } from "./notions";
import { textRules } from "./rules";

export function autoFormatTranscript(text: string, locale: string = "fr-FR"): string {
  const language = primarySubtag(locale);
  let formatted = removeHesitations(text, language);
  formatted = collapseRepeats(formatted);
  formatted = applySelfCorrections(formatted);
  formatted = normalizeSpacing(formatted, language);
  const listed = formatLists(formatted);
  formatted = listed === formatted ? breakParagraphs(formatted) : listed;
  return formatSpokenAddresses(formatted);
}

// A table entry ending in "+" is already the regular expression it means.
function hesitationPattern(language: string): RegExp {
  const sources = textRules.hesitations.map((hesitation) =>
    // "um" is the article in Portuguese; only a drawn-out "umm" hesitates.
    language === "pt" && hesitation === "um+" ? "umm+" : hesitation,
  );
  return new RegExp(`${WORD_START}(?:${sources.join("|")})${WORD_END}[,.]?\\s*`, "giu");
}

const hesitations = hesitationPattern("");
const portugueseHesitations = hesitationPattern("pt");

export function removeHesitations(text: string, language: string = "fr"): string {
  return text
    .replace(language === "pt" ? portugueseHesitations : hesitations, "")
    .replace(/[ \t]{2,}/g, " ")
    .replace(/^\s+/u, "");
}

const WHITESPACE_ONLY = /^\s*$/u;
const NUMERIC_ONLY = /^\p{N}+$/u;
const codePointCount = (text: string) => Array.from(text).length;

export function collapseRepeats(text: string): string {
  const split = splitWords(text);
  const words = split.words;
  if (words.length <= 1) return text;
  const preserved = new Set<string>(textRules.preservedDoublings);

  const repeats = (i: number, n: number): boolean => {
    for (let k = 0; k < n; k++) {
      const first = words[i + k]!;
      const second = words[i + n + k]!;
      if (first.text.toLowerCase() !== second.text.toLowerCase()) return false;
      if (codePointCount(first.text) <= 1 || NUMERIC_ONLY.test(first.text)) return false;
      if (second.separator === "" || !WHITESPACE_ONLY.test(second.separator)) return false;
      if (k > 0 && !WHITESPACE_ONLY.test(first.separator)) return false;
      if (n === 1 && preserved.has(foldText(first.text))) return false;
    }
    return true;
  };

  for (let n = textRules.maximumRepeatedRun; n >= 1; n--) {
    let i = 0;
    while (i + 2 * n - 1 < words.length) {
      if (repeats(i, n)) words.splice(i + n, n);
      else i++;
    }
  }
  return joinWords(split);
}

function findCorrectionMarker(words: Word[]): { at: number; length: number } | null {
  const folded = words.map((w) => foldText(w.text));
  for (let at = 0; at < words.length; at++) {
    for (const marker of textRules.correctionMarkers) {
      const length = marker.words.length;
      if (at + length > words.length) continue;
      if (!marker.words.every((word, k) => folded[at + k] === word)) continue;
      if (marker.requiresLeadingComma && !words[at]!.separator.includes(",")) continue;
      if (marker.refusedNextToken !== undefined && folded[at + length] === marker.refusedNextToken) continue;
      return { at, length };
    }
  }
  return null;
}

function correctSentence(sentence: string): string {
  const split = splitWords(sentence);
  let words = split.words;
  let corrected = false;
  for (let round = 0; round < 3; round++) {
    const marker = findCorrectionMarker(words);
    if (!marker) break;
    const kept = words.slice(0, marker.at);
    const correction = words.slice(marker.at + marker.length);
    if (correction.length === 0 || correction.length > textRules.maximumCorrectionWords || correction.length > kept.length) {
      break;
    }
    const remaining = kept.slice(0, kept.length - correction.length);
    const firstSeparator = remaining.length > 0 ? " " : words[0]!.separator;
    words = [...remaining, { ...correction[0]!, separator: firstSeparator }, ...correction.slice(1)];
    corrected = true;
  }
  return corrected ? joinWords({ words, tail: split.tail }) : sentence;
}

export function applySelfCorrections(text: string): string {
  return splitSentences(text).map(correctSentence).join("");
}

export function normalizeSpacing(text: string, language: string = "fr"): string {
  let spaced = text
    .replace(/(?<=\S)[ \t]{2,}/gu, " ")
    .replace(/[ \t]+\n/g, "\n")
    .replace(/[ \t]+(?=[,.])/g, "");
  if (language === "fr") spaced = spaced.replace(/([\p{L}\p{N}])([;:!?])(?=\s|$)/gu, "$1 $2");
  return spaced.trim();
}

// The list builder every detector ends in; null when the items do not make a list.
function buildList(introduction: string, rawItems: string[]): string | null {
  const items = rawItems.map((item) => item.replace(/^[\s,;:]+/u, "").replace(/[\s,;.]+$/u, ""));
  if (items.length < textRules.lists.minimumItems) return null;
  for (const item of items) {
    if (item === "" || item.includes("\n")) return null;
    if (item.split(/\s+/u).filter((w) => w !== "").length > textRules.lists.maximumItemWords) return null;
  }
  const intro = introduction.replace(/[\s,;:]+$/u, "").trim();
  const lines = items.map((item) => `- ${item}`);
  return (intro === "" ? lines : [intro, ...lines]).join("\n");
}

const ordinalPattern = (() => {
  const plain = textRules.lists.ordinals.filter((o) => !o.requiresComma).map((o) => accentTolerantSource(o.word));
  const comma = textRules.lists.ordinals.filter((o) => o.requiresComma).map((o) => accentTolerantSource(o.word));
  return new RegExp(`${WORD_START}(?:${plain.join("|")})${WORD_END}[,:]?\\s*` + `|(?:^|[.!?…;:,]\\s*|\\n\\s*)(?:${comma.join("|")})[,:]\\s*`, "giu");
})();

const dutySource = `(?:${textRules.lists.duties.map((d) => accentTolerantSource(d)).join("|")})${WORD_END}`;
const leadingDuty = new RegExp(`^\\s*(${dutySource})\\s*`, "iu");
const conjunctionPattern = new RegExp(`,\\s*(?:${textRules.lists.conjunctions.join("|")})\\s+`, "giu");

function ordinalList(text: string): string | null {
  const found = Array.from(text.matchAll(ordinalPattern));
  if (found.length < 2) return null;
  const items = found.map((match, k) => {
    const end = match.index + match[0].length;
    const next = k + 1 < found.length ? found[k + 1]!.index : text.length;
    return text.slice(end, next);
  });
  return buildList(text.slice(0, found[0]!.index), items);
}

function conjunctionList(text: string): string | null {
  const found = Array.from(text.matchAll(conjunctionPattern));
  if (found.length < textRules.lists.minimumConjunctions) return null;
  const pieces: string[] = [];
  let start = 0;
  for (const match of found) {
    pieces.push(text.slice(start, match.index));
    start = match.index + match[0].length;
  }
  pieces.push(text.slice(start));
  const duty = leadingDuty.exec(pieces[0]!);
  if (!duty) return null;
  pieces[0] = pieces[0]!.slice(duty[0].length);
  return buildList(duty[1]!, pieces);
}

function dutySentenceList(text: string): string | null {
  const sentences = splitSentences(text)
    .map((s) => s.trim())
    .filter((s) => s !== "");
  if (sentences.length < 2 || !sentences.every((s) => leadingDuty.test(s))) return null;
  return buildList("", sentences);
}

export function formatLists(text: string): string {
  return ordinalList(text) ?? conjunctionList(text) ?? dutySentenceList(text) ?? text;
}

const ABBREVIATIONS = new Set(["mme", "mlle", "mm", "dr", "pr", "me", "st", "ste", "etc", "cf", "ex", "av", "bd", "env", "réf"]);
const LETTER = /\p{L}/u;

export function breakParagraphs(text: string): string {
  const points = Array.from(text);
  let result = "";
  let ends = 0;
  let letters = "";
  let i = 0;
  while (i < points.length) {
    const point = points[i]!;
    result += point;
    i++;
    if (point !== "." && point !== "!" && point !== "?") {
      letters = LETTER.test(point) ? letters + point : "";
      continue;
    }
    const precedingLetters = letters.toLowerCase();
    letters = "";
    let whitespace = "";
    while (i < points.length && /\s/u.test(points[i]!)) whitespace += points[i++]!;
    if (whitespace === "") continue;
    const abbreviated = point === "." && (codePointCount(precedingLetters) === 1 || ABBREVIATIONS.has(precedingLetters));
    if (!abbreviated) ends++;
    const breaks = !abbreviated && ends % textRules.sentencesPerParagraph === 0 && !whitespace.includes("\n") && i < points.length;
    result += breaks ? "\n\n" : whitespace;
  }
  return result;
}

const LETTERS_AND_NUMBERS = /^[\p{L}\p{N}]+$/u;
const EMAIL = /^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}$/;
const DOMAIN = /^[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+$/;
const LABEL = /^[a-z0-9-]+$/;

const variables = textRules.variables;
const isAtWord = (folded: string) => (variables.atWords as readonly string[]).includes(folded);
const isDotWord = (folded: string) => (variables.dotWords as readonly string[]).includes(folded);
const isDashWord = (folded: string) => (variables.dashWords as readonly string[]).includes(folded);
const isUnderscoreWord = (folded: string) => (variables.underscoreWords as readonly string[]).includes(folded);

// The local part of an address. Plain words must alternate with spoken
// separators, so that the words of the sentence before an address are not
// glued onto it ("mon adresse est jean point dupont arobase ...").
function localForm(words: string[], folded: string[]): string | null {
  let form = "";
  let previousPlain = false;
  for (let k = 0; k < words.length; k++) {
    const word = folded[k]!;
    if (word === "tiret" && folded[k + 1] === "bas") {
      form += "_";
      k++;
      previousPlain = false;
    } else if (isDotWord(word)) {
      form += ".";
      previousPlain = false;
    } else if (isDashWord(word)) {
      form += "-";
      previousPlain = false;
    } else if (isUnderscoreWord(word)) {
      form += "_";
      previousPlain = false;
    } else {
      if (!LETTERS_AND_NUMBERS.test(words[k]!) || previousPlain) return null;
      form += words[k]!;
      previousPlain = true;
    }
  }
  return form === "" ? null : form;
}

function domainForm(words: string[], folded: string[]): string | null {
  if (words.length % 2 === 0) return null;
  let form = "";
  for (let k = 0; k < words.length; k++) {
    if (k % 2 === 1) {
      if (!isDotWord(folded[k]!)) return null;
      form += ".";
      continue;
    }
    const label = words[k]!.toLowerCase();
    if (!LABEL.test(label)) return null;
    form += label;
  }
  return form;
}

const urlPrefixes = variables.urlPrefixes.map((prefix) => prefix.split(" "));

function convertSpan(words: string[], folded: string[]): string | null {
  const atPositions = folded.flatMap((word, k) => (isAtWord(word) ? [k] : []));
  if (atPositions.length === 1) {
    const at = atPositions[0]!;
    if (at > 0 && at < words.length - 1) {
      const left = localForm(words.slice(0, at), folded.slice(0, at));
      const right = localForm(words.slice(at + 1), folded.slice(at + 1));
      if (left !== null && right !== null && EMAIL.test(`${left}@${right}`)) return `${left}@${right}`;
    }
  }
  const prefix = urlPrefixes.find((p) => p.length < words.length && p.every((word, k) => folded[k] === word));
  if (prefix) {
    const domain = domainForm(words.slice(prefix.length), folded.slice(prefix.length));
    if (domain !== null && DOMAIN.test(`www.${domain}`)) return `www.${domain}`;
  }
  const last = folded.length - 1;
  if ((variables.topLevelDomains as readonly string[]).includes(folded[last]!) && isDotWord(folded[last - 1]!)) {
    const domain = domainForm(words, folded);
    if (domain !== null && DOMAIN.test(domain)) return domain;
  }
  return null;
}

// The longest span worth trying from each start is bounded by what a
// conversion needs: an address is a chain of labels and spoken dots, or of
// words and spoken separators around the one at-word. Spans past that bound
// cannot convert, so ordinary long runs cost no more than one pass.
function convertRun(words: string[]): string {
  const folded = words.map(foldText);
  const atPositions = folded.flatMap((word, k) => (isAtWord(word) ? [k] : []));
  if (atPositions.length > 1) return words.join(" ");
  const n = words.length;

  // domainReach[i]: one past the last word of the longest label-dot chain from i.
  const domainReach = new Int32Array(n + 2);
  for (let i = n - 1; i >= 0; i--) {
    if (!LABEL.test(words[i]!.toLowerCase())) domainReach[i] = i;
    else if (i + 2 < n && isDotWord(folded[i + 1]!) && LABEL.test(words[i + 2]!.toLowerCase())) domainReach[i] = domainReach[i + 2]!;
    else domainReach[i] = i + 1;
  }
  const at = atPositions[0] ?? -1;
  let emailReach = -1;
  if (at >= 0) {
    for (let end = at + 2; end <= n && localForm(words.slice(at + 1, end), folded.slice(at + 1, end)) !== null; end++) {
      emailReach = end;
    }
  }

  const reachFrom = (start: number): number => {
    let reach = domainReach[start]!;
    const prefix = urlPrefixes.find((p) => p.every((word, k) => folded[start + k] === word));
    if (prefix && start + prefix.length < n) reach = Math.max(reach, domainReach[start + prefix.length]!);
    if (emailReach > 0 && start < at && localForm(words.slice(start, at), folded.slice(start, at)) !== null) reach = Math.max(reach, emailReach);
    return Math.min(reach, n);
  };

  const out: string[] = [];
  let start = 0;
  while (start < n) {
    let converted: string | null = null;
    let end = reachFrom(start);
    for (; end >= start + 2; end--) {
      converted = convertSpan(words.slice(start, end), folded.slice(start, end));
      if (converted !== null) break;
    }
    if (converted !== null) {
      out.push(converted);
      start = end;
    } else {
      out.push(words[start]!);
      start++;
    }
  }
  return out.join(" ");
}

// Runs of plain words separated by spaces or tabs only; a line break ends a
// run, so that a note's lines are never joined.
const RUN_SEPARATOR = /^[ \t]+$/;

export function formatSpokenAddresses(text: string): string {
  const { words, tail } = splitWords(text);
  let result = "";
  let k = 0;
  while (k < words.length) {
    const word = words[k]!;
    result += word.separator;
    if (!LETTERS_AND_NUMBERS.test(word.text)) {
      result += word.text;
      k++;
      continue;
    }
    let end = k + 1;
    while (end < words.length && RUN_SEPARATOR.test(words[end]!.separator) && LETTERS_AND_NUMBERS.test(words[end]!.text)) {
      end++;
    }
    if (end - k < 2) {
      result += word.text;
    } else {
      result += convertRun(words.slice(k, end).map((w) => w.text));
    }
    k = end;
  }
  return result + tail;
}
