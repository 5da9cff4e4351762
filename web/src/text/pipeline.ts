// Shapes a finished transcript into the text to insert: stray foreign-script
// runs out, auto-format, the user's aliases, then a whole-text snippet.
import { primarySubtag } from "../library/languages";
import { autoFormatTranscript } from "./auto-format";
import { type MatchForm, accentTolerantSource, matchForm } from "./notions";
import { textRules } from "./rules";

export interface SnippetText {
  trigger: string;
  content: string;
}

export interface ShapeOptions {
  // In priority order.
  snippets: readonly SnippetText[];
  // Spoken form to written form.
  aliases?: Readonly<Record<string, string>>;
  autoFormat?: boolean;
  // The dictation language as a language tag ("fr-FR").
  locale: string;
  // Orders aliases of equal length; the user's locale when absent.
  collationLocale?: string;
}

export interface ShapedText {
  text: string;
  // The matched snippet's raw content, for the rich clipboard formats.
  snippetMarkup: string | null;
}

export function shapeTranscript(transcript: string, options: ShapeOptions): ShapedText {
  let text = removeForeignScriptRuns(transcript, options.locale);
  if (options.autoFormat !== false) text = autoFormatTranscript(text, options.locale);
  text = applyAliases(text, options.aliases ?? {}, options.collationLocale);
  return matchSnippet(text, options.snippets);
}

const LATIN_SCRIPT_LANGUAGES = new Set(
  (
    "af az br bs ca cs cy da de en es et eu fi fo fr gl ha haw hr ht hu id is it jw la lb ln lt lv mg mi ms mt " +
    "nl nn no oc pl pt ro sk sl sn so sq su sv sw tk tl tr uz vi yo"
  ).split(" "),
);

const FOREIGN_SCRIPTS = [
  "Cyrillic",
  "Han",
  "Hiragana",
  "Katakana",
  "Hangul",
  "Arabic",
  "Hebrew",
  "Thai",
  "Devanagari",
  "Bengali",
  "Tamil",
  "Telugu",
  "Kannada",
  "Malayalam",
  "Gujarati",
  "Gurmukhi",
  "Armenian",
  "Georgian",
  "Ethiopic",
  "Myanmar",
  "Khmer",
  "Lao",
  "Tibetan",
  "Sinhala",
];
const FOREIGN_RUN = new RegExp(`[${FOREIGN_SCRIPTS.map((s) => `\\p{Script=${s}}`).join("")}]+`, "gu");
const LETTER_OR_NUMBER = /[\p{L}\p{N}]/u;

const codePointBefore = (text: string, offset: number): string => {
  if (offset <= 0) return "";
  const low = text.charCodeAt(offset - 1);
  const start = low >= 0xdc00 && low <= 0xdfff && offset >= 2 ? offset - 2 : offset - 1;
  return String.fromCodePoint(text.codePointAt(start)!);
};
const codePointAt = (text: string, offset: number): string => (offset < text.length ? String.fromCodePoint(text.codePointAt(offset)!) : "");

// Speech engines sometimes hallucinate a few characters of another script into
// a Latin-script dictation; short runs go, real quotations stay.
export function removeForeignScriptRuns(text: string, locale: string): string {
  if (!LATIN_SCRIPT_LANGUAGES.has(primarySubtag(locale))) return text;
  let kept = "";
  let end = 0;
  let removed = false;
  for (const run of text.matchAll(FOREIGN_RUN)) {
    const length = Array.from(run[0]).length;
    const start = run.index;
    const after = start + run[0].length;
    const glued = LETTER_OR_NUMBER.test(codePointBefore(text, start)) || LETTER_OR_NUMBER.test(codePointAt(text, after));
    if (length <= 3 || (length <= 8 && glued)) {
      kept += text.slice(end, start);
      end = after;
      removed = true;
    }
  }
  if (!removed) return text;
  kept += text.slice(end);
  return kept
    .replace(/[ \t]{2,}/g, " ")
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}

const ALIAS_EDGE = /[\p{L}\p{M}\p{N}_'’-]/u;
// Most neighbours are ASCII; the Unicode classes are slow in some engines.
const isAliasEdge = (character: string): boolean => {
  if (character === "") return false;
  const code = character.charCodeAt(0);
  if (code >= 128) return ALIAS_EDGE.test(character);
  return (code >= 48 && code <= 57) || (code >= 65 && code <= 90) || (code >= 97 && code <= 122) || code === 95 || code === 39 || code === 45;
};

// Replaces the accepted occurrences of one folded key; null when there is none.
function replaceAlias(text: string, form: MatchForm, key: string, written: string): string | null {
  const parts: string[] = [];
  let copied = 0;
  let from = 0;
  let replaced = false;
  for (;;) {
    const at = form.folded.indexOf(key, from);
    if (at < 0) break;
    const foldedEnd = at + key.length;
    const start = form.sourceAt[at]!;
    const end = form.sourceAt[foldedEnd]!;
    const accepted =
      form.boundary[at] === 1 && form.boundary[foldedEnd] === 1 && !isAliasEdge(codePointBefore(text, start)) && !isAliasEdge(codePointAt(text, end));
    if (!accepted) {
      from = at + 1;
      continue;
    }
    parts.push(text.slice(copied, start), written);
    copied = end;
    from = foldedEnd;
    replaced = true;
  }
  if (!replaced) return null;
  parts.push(text.slice(copied));
  return parts.join("");
}

export function applyAliases(text: string, aliases: Readonly<Record<string, string>>, collationLocale?: string): string {
  const collator = new Intl.Collator(collationLocale, { sensitivity: "accent" });
  const entries = Object.entries(aliases).sort(([a], [b]) => b.length - a.length || collator.compare(a, b));
  let shaped = text;
  let form = matchForm(shaped);
  for (const [spoken, written] of entries) {
    const key = matchForm(spoken.trim()).folded;
    if (key === "" || !form.folded.includes(key)) continue;
    const replaced = replaceAlias(shaped, form, key, written);
    if (replaced === null) continue;
    shaped = replaced;
    form = matchForm(shaped);
  }
  return shaped;
}

const EDGE_PUNCTUATION = /^[.!?…]+|[.!?…]+$/gu;

export function matchSnippet(text: string, snippets: readonly SnippetText[]): ShapedText {
  const whole = matchForm(text.trim().replace(EDGE_PUNCTUATION, "").trim()).folded;
  for (const snippet of snippets) {
    const trigger = snippet.trigger.trim();
    if (trigger === "" || matchForm(trigger).folded !== whole) continue;
    return { text: stripSnippetMarkers(snippet.content), snippetMarkup: snippet.content };
  }
  return { text, snippetMarkup: null };
}

export function stripSnippetMarkers(markup: string): string {
  const markers = textRules.snippets.emphasisMarkers;
  return markup
    .split("\n")
    .map((line) => {
      let plain = "";
      let i = 0;
      while (i < line.length) {
        const marker = markers.find((m) => line.startsWith(m, i));
        if (marker === undefined) {
          plain += line[i];
          i++;
          continue;
        }
        const closing = line.indexOf(marker, i + marker.length);
        if (closing < 0) {
          plain += marker;
          i += marker.length;
        } else {
          plain += line.slice(i + marker.length, closing);
          i = closing + marker.length;
        }
      }
      return plain;
    })
    .join("\n");
}

// The markup travels only while the text is still exactly the snippet's.
export function snippetMarkupFor(shaped: ShapedText, finalText: string): string | null {
  return shaped.snippetMarkup !== null && stripSnippetMarkers(shaped.snippetMarkup) === finalText ? shaped.snippetMarkup : null;
}

const { phrases, afterSentencePhrases } = textRules.commands.pressEnter;
// The phrase must start a word, so that a word merely ending with it
// ("impress enter" is no "press enter") sends nothing.
const END_PHRASE = new RegExp(`(?<![\\p{L}\\p{M}\\p{N}_])(?:${phrases.map((p) => accentTolerantSource(p)).join("|")})[\\s.,;:!?…]*$`, "iu");
const AFTER_SENTENCE = new RegExp(
  `(?:^|(?<=[.!?…]))\\s*(?:${afterSentencePhrases.map((p) => accentTolerantSource(p, "anyWhitespace")).join("|")})` + `\\s*[.!?…]*\\s*$`,
  "iu",
);

export function detectPressEnter(text: string, enabled: boolean): { text: string; pressEnter: true } | null {
  if (!enabled) return null;
  const end = END_PHRASE.exec(text);
  if (end) return { text: text.slice(0, end.index).trimEnd(), pressEnter: true };
  const after = AFTER_SENTENCE.exec(text);
  if (after) return { text: text.slice(0, after.index).trimEnd(), pressEnter: true };
  return null;
}
