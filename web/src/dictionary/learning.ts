// Learning from the user's corrections: a small difference between what was
// spoken and what was finally written becomes an observation, a repeated one a
// proposal, and a learned one a pronunciation that can be undone exactly.
import type { CorrectionObservation, LearningEvent, Library } from "../library/library";
import { codePointLength, sortTerms } from "./terms";

export const PROPOSAL_THRESHOLD = 2;
export const OBSERVATION_LIMIT = 200;
export const LEARNING_HISTORY_LIMIT = 200;
const SIDE_WORD_LIMIT = 2;
const SIDE_CHARACTER_LIMIT = 40;

// The beginnings of two widespread kinds of access token (an API secret key
// and a personal access token of a code host); a word that starts with one
// and goes on like a token is never learned.
export const TOKEN_PREFIXES = ["sk-", "ghp_"] as const;

const escape = (text: string) => text.replace(/[\\^$.*+?()[\]{}|]/g, "\\$&");
const WORD_EDGE_BEFORE = "(?<![\\p{L}\\p{M}\\p{N}_])";
const WORD_EDGE_AFTER = "(?![\\p{L}\\p{M}\\p{N}_])";
const SENSITIVE: readonly RegExp[] = [
  /(?:https?:\/\/|www\.)\S/iu,
  /[\p{L}\p{M}\p{N}_.+-]+@[\p{L}\p{M}\p{N}_-]+(?:\.[\p{L}\p{M}\p{N}_-]+)*\.\p{L}{2,}/u,
  /\p{Nd}/u,
  new RegExp(`${WORD_EDGE_BEFORE}(?:api[ _-]?key|secret|password|passcode|token|bearer|authorization)${WORD_EDGE_AFTER}`, "iu"),
  new RegExp(`${WORD_EDGE_BEFORE}(?:${TOKEN_PREFIXES.map(escape).join("|")})[A-Za-z0-9_-]{8,}`, "iu"),
];

export const isSensitiveText = (text: string): boolean => SENSITIVE.some((pattern) => pattern.test(text));

const WORD = /[\p{L}\p{M}\p{N}]+(?:['’][\p{L}\p{M}\p{N}]+)*/gu;
export const comparisonWords = (text: string): string[] => text.match(WORD) ?? [];

export interface Correction {
  spokenText: string;
  dictionaryTerm: string;
}

export function extractCorrection(spoken: string, final: string): Correction | null {
  if (isSensitiveText(spoken) || isSensitiveText(final)) return null;
  const a = comparisonWords(spoken);
  const b = comparisonWords(final);
  if (a.length === b.length && a.every((w, i) => w === b[i])) return null;
  const same = (x: string, y: string) => x.toLowerCase() === y.toLowerCase();
  let start = 0;
  while (start < a.length && start < b.length && same(a[start]!, b[start]!)) start++;
  let endA = a.length;
  let endB = b.length;
  while (endA > start && endB > start && same(a[endA - 1]!, b[endB - 1]!)) {
    endA--;
    endB--;
  }
  const spokenMiddle = a.slice(start, endA);
  const finalMiddle = b.slice(start, endB);
  const fits = (words: string[]) => words.length >= 1 && words.length <= SIDE_WORD_LIMIT;
  if (!fits(spokenMiddle) || !fits(finalMiddle)) return null;
  const spokenText = spokenMiddle.join(" ");
  const dictionaryTerm = finalMiddle.join(" ");
  if (codePointLength(spokenText) > SIDE_CHARACTER_LIMIT || codePointLength(dictionaryTerm) > SIDE_CHARACTER_LIMIT) return null;
  if (isSensitiveText(spokenText) || isSensitiveText(dictionaryTerm)) return null;
  return { spokenText, dictionaryTerm };
}

const identity = (o: Correction) => `${o.spokenText.toLowerCase()}->${o.dictionaryTerm.toLowerCase()}`;
const timeOf = (iso: string) => {
  const t = Date.parse(iso);
  return Number.isFinite(t) ? t : 0;
};

export function recordObservation(correction: Correction, observations: readonly CorrectionObservation[], now: string): CorrectionObservation[] {
  const key = identity(correction);
  let found = false;
  const next = observations.map((o) => {
    if (identity(o) !== key) return o;
    found = true;
    return { ...o, occurrences: o.occurrences + 1, lastObservedAt: now };
  });
  if (!found) next.push({ spokenText: correction.spokenText, dictionaryTerm: correction.dictionaryTerm, occurrences: 1, lastObservedAt: now, declined: false });
  if (next.length <= OBSERVATION_LIMIT) return next;
  return next.sort((x, y) => timeOf(y.lastObservedAt) - timeOf(x.lastObservedAt)).slice(0, OBSERVATION_LIMIT);
}

const isAliasKey = (aliases: Readonly<Record<string, string>>, spoken: string) => Object.keys(aliases).some((k) => k.toLowerCase() === spoken.toLowerCase());

export function currentLearningProposal(
  observations: readonly CorrectionObservation[],
  aliases: Readonly<Record<string, string>>,
): CorrectionObservation | null {
  let best: CorrectionObservation | null = null;
  for (const o of observations) {
    if (o.declined || o.occurrences < PROPOSAL_THRESHOLD || isAliasKey(aliases, o.spokenText)) continue;
    if (!best || o.occurrences > best.occurrences || (o.occurrences === best.occurrences && timeOf(o.lastObservedAt) > timeOf(best.lastObservedAt))) best = o;
  }
  return best;
}

export type LearningState = Pick<
  Library,
  "dictionaryWords" | "dictionaryAliases" | "starredDictionaryWords" | "dictionaryCorrectionObservations" | "dictionaryLearningHistory"
>;

export function learnCorrection<S extends LearningState>(
  state: S,
  correction: Correction,
  source: LearningEvent["source"],
  now: string,
  id: string,
  locale?: string,
): { state: S; entry: LearningEvent } {
  const { spokenText, dictionaryTerm } = correction;
  const addedTerm = !state.dictionaryWords.some((w) => w.toLowerCase() === dictionaryTerm.toLowerCase());
  const words = addedTerm ? sortTerms([...state.dictionaryWords, dictionaryTerm], locale) : state.dictionaryWords;
  const previousTerm = Object.prototype.hasOwnProperty.call(state.dictionaryAliases, spokenText) ? state.dictionaryAliases[spokenText]! : null;
  const entry: LearningEvent = { id, date: now, spokenText, dictionaryTerm, previousTerm, addedTerm, source };
  return {
    state: {
      ...state,
      dictionaryWords: words,
      dictionaryAliases: { ...state.dictionaryAliases, [spokenText]: dictionaryTerm },
      dictionaryLearningHistory: [entry, ...state.dictionaryLearningHistory].slice(0, LEARNING_HISTORY_LIMIT),
    },
    entry,
  };
}

// Stars follow the terms: a star whose term is gone goes with it.
const keepLiveStars = <S extends LearningState>(state: S): S => ({
  ...state,
  starredDictionaryWords: state.starredDictionaryWords.filter((s) => state.dictionaryWords.some((w) => w.toLowerCase() === s.toLowerCase())),
});

export interface ObservationResult<S> {
  library: S;
  suggestion: Correction | null;
  repeatedProposal: CorrectionObservation | null;
  learned: LearningEvent | null;
  // Whether the library has anything new to store.
  changed: boolean;
}

export function observeDictionaryCorrection<S extends LearningState>(
  spoken: string,
  final: string,
  state: S,
  settings: { autoLearnDictionary: boolean },
  now: string,
  newId: () => string,
  locale?: string,
): ObservationResult<S> {
  const correction = extractCorrection(spoken, final);
  if (!correction || isAliasKey(state.dictionaryAliases, correction.spokenText))
    return {
      library: state,
      suggestion: null,
      repeatedProposal: currentLearningProposal(state.dictionaryCorrectionObservations, state.dictionaryAliases),
      learned: null,
      changed: false,
    };
  const observed = { ...state, dictionaryCorrectionObservations: recordObservation(correction, state.dictionaryCorrectionObservations, now) };
  if (settings.autoLearnDictionary) {
    const { state: learned, entry } = learnCorrection(observed, correction, "suggestion", now, newId(), locale);
    return { library: keepLiveStars(learned), suggestion: null, repeatedProposal: null, learned: entry, changed: true };
  }
  return {
    library: keepLiveStars(observed),
    suggestion: correction,
    repeatedProposal: currentLearningProposal(observed.dictionaryCorrectionObservations, observed.dictionaryAliases),
    learned: null,
    changed: true,
  };
}

export function confirmLearningProposal<S extends LearningState>(
  state: S,
  now: string,
  id: string,
  locale?: string,
): { state: S; observation: CorrectionObservation } | null {
  const proposal = currentLearningProposal(state.dictionaryCorrectionObservations, state.dictionaryAliases);
  if (!proposal) return null;
  const key = identity(proposal);
  const { state: learned } = learnCorrection(state, proposal, "repeatedCorrection", now, id, locale);
  return {
    state: { ...learned, dictionaryCorrectionObservations: learned.dictionaryCorrectionObservations.filter((o) => identity(o) !== key) },
    observation: proposal,
  };
}

export function declineLearningProposal<S extends LearningState>(state: S): { state: S; observation: CorrectionObservation } | null {
  const proposal = currentLearningProposal(state.dictionaryCorrectionObservations, state.dictionaryAliases);
  if (!proposal) return null;
  const key = identity(proposal);
  return {
    state: {
      ...state,
      dictionaryCorrectionObservations: state.dictionaryCorrectionObservations.map((o) => (identity(o) === key ? { ...o, declined: true } : o)),
    },
    observation: proposal,
  };
}

export function undoLearning<S extends LearningState>(state: S, historyId: string): { state: S; entry: LearningEvent } | null {
  const entry = state.dictionaryLearningHistory.find((e) => e.id === historyId);
  if (!entry) return null;
  const aliases = { ...state.dictionaryAliases };
  if (aliases[entry.spokenText] === entry.dictionaryTerm) {
    if (entry.previousTerm === null) delete aliases[entry.spokenText];
    else aliases[entry.spokenText] = entry.previousTerm;
  }
  const term = entry.dictionaryTerm.toLowerCase();
  const stillWritten = Object.values(aliases).some((w) => w.toLowerCase() === term);
  const words = entry.addedTerm && !stillWritten ? state.dictionaryWords.filter((w) => w.toLowerCase() !== term) : state.dictionaryWords;
  return {
    state: keepLiveStars({
      ...state,
      dictionaryWords: words,
      dictionaryAliases: aliases,
      dictionaryLearningHistory: state.dictionaryLearningHistory.filter((e) => e.id !== historyId),
    }),
    entry,
  };
}
