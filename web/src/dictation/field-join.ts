// Fits a dictated text to the characters around the cursor: spaces where
// words would touch, a lower-case start in the middle of a sentence, and the
// final period dropped where the application or the style writes without it.
import type { ApplicationCategory, WritingStyle } from "../library/settings";
import { textRules } from "../text/rules";

export interface FieldJoin {
  prefix: string;
  suffix: string;
  hasSelection: boolean;
  style: WritingStyle | string;
  category: ApplicationCategory | string;
  properNouns: readonly string[];
  contextAware: boolean;
}

const { trailingPeriod } = textRules.joining;
const sentenceTerminators: readonly string[] = textRules.joining.sentenceTerminators;
const ALNUM = /^[\p{L}\p{N}]$/u;
const isAlnum = (c: string | undefined) => c !== undefined && ALNUM.test(c);
const lastChar = (s: string) => [...s].at(-1);
const firstChar = (s: string) => [...s][0];
const nounForm = (s: string) => s.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
const FIRST_WORD = /^[\p{L}\p{N}\-_'’]+/u;

function sentenceEnds(text: string): number {
  return (text.match(/[.!?]+/g) ?? []).length;
}

export function joinWithFieldContext(text: string, join: FieldJoin): string {
  if (join.hasSelection) return text;
  let out = text;
  if (isAlnum(lastChar(join.prefix)) && isAlnum(firstChar(text))) out = ` ${out}`;
  if (isAlnum(firstChar(join.suffix)) && isAlnum(lastChar(out))) out = `${out} `;
  if (!join.contextAware) return out;

  const before = join.prefix.replace(/\s+$/u, "");
  // A space put before the text keeps its case: the word no longer starts it.
  const word = FIRST_WORD.exec(out)?.[0];
  if (
    before !== "" &&
    !sentenceTerminators.includes(lastChar(before) ?? "") &&
    word !== undefined &&
    out.charAt(word.length) !== "." &&
    !(word.length >= 2 && word === word.toUpperCase() && word !== word.toLowerCase()) &&
    !join.properNouns.some((noun) => nounForm(noun) === nounForm(word))
  ) {
    out = out.charAt(0).toLowerCase() + out.slice(1);
  }

  const trimmed = out.replace(/\s+$/u, "");
  const messaging = join.category === "messaging";
  const dropsPeriod = messaging || (trailingPeriod.stripForStyles as readonly string[]).includes(join.style);
  const limit = messaging
    ? trailingPeriod.messagingMaxSentences
    : join.style === "Naturel"
      ? trailingPeriod.casualMaxSentences
      : trailingPeriod.veryCasualMaxSentences;
  const lastLine = join.prefix.split("\n").at(-1) ?? "";
  if (
    trimmed.endsWith(".") &&
    !trimmed.endsWith("..") &&
    dropsPeriod &&
    !sentenceTerminators.some((t) => lastLine.includes(t)) &&
    (limit === 0 || sentenceEnds(text) <= limit)
  ) {
    const at = trimmed.length - 1;
    out = out.slice(0, at) + out.slice(at + 1);
  }
  return out;
}
