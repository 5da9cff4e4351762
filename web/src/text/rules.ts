// The word lists and limits of text shaping, in one constant table read by the
// pipeline, the dictation completion and the history's link action.

export interface CorrectionMarker {
  words: readonly string[];
  requiresLeadingComma?: boolean;
  refusedNextToken?: string;
}

export interface Ordinal {
  word: string;
  requiresComma?: boolean;
}

export const textRules = {
  sentencesPerParagraph: 4,
  // A trailing "+" lets the last letter repeat.
  hesitations: ["euh+", "heu+", "hein", "hum+", "uh+", "um+"],
  maximumRepeatedRun: 2,
  preservedDoublings: ["nous", "vous", "tres", "non", "oui", "si", "plus", "ah", "oh", "he", "ha", "chut", "that", "had", "is", "no", "yes", "very", "who"],
  maximumCorrectionWords: 6,
  correctionMarkers: [
    { words: ["non", "plutot"] },
    { words: ["non", "plus", "tot"], requiresLeadingComma: true },
    { words: ["non", "pardon"] },
    { words: ["enfin", "non"] },
    { words: ["je", "veux", "dire"], refusedNextToken: "que" },
    { words: ["je", "voulais", "dire"], refusedNextToken: "que" },
    { words: ["no", "rather"] },
    { words: ["no", "wait"] },
    { words: ["i", "mean"], requiresLeadingComma: true },
  ] as readonly CorrectionMarker[],
  lists: {
    minimumItems: 2,
    maximumItemWords: 12,
    minimumConjunctions: 3,
    ordinals: [
      { word: "premierement" },
      { word: "deuxiemement" },
      { word: "troisiemement" },
      { word: "quatriemement" },
      { word: "cinquiemement" },
      { word: "firstly" },
      { word: "secondly" },
      { word: "thirdly" },
      { word: "fourthly" },
      { word: "fifthly" },
      { word: "first", requiresComma: true },
      { word: "second", requiresComma: true },
      { word: "third", requiresComma: true },
    ] as readonly Ordinal[],
    duties: ["il faut", "on doit", "we need to", "we must"],
    conjunctions: ["et", "and"],
  },
  variables: {
    atWords: ["arobase", "at", "chez"],
    dotWords: ["point", "dot"],
    dashWords: ["tiret", "dash", "hyphen"],
    underscoreWords: ["souligne", "tiret bas", "underscore"],
    urlPrefixes: ["double v double v double v", "triple double v", "www"],
    topLevelDomains: ["com", "fr", "net", "org", "io", "dev", "ai", "app", "co", "eu", "de", "uk", "ca", "ch", "be"],
  },
  joining: {
    sentenceTerminators: [".", "!", "?", "…"],
    trailingPeriod: {
      messagingMaxSentences: 2,
      casualMaxSentences: 10,
      veryCasualMaxSentences: 0,
      stripForStyles: ["Naturel", "Très naturel"],
    },
  },
  commands: {
    pressEnter: {
      phrases: ["appuie sur entree", "appuyer sur entree", "press enter", "hit enter"],
      afterSentencePhrases: ["envoie-le", "envoie le", "send it"],
    },
  },
  snippets: {
    // Tried longest first.
    emphasisMarkers: ["**", "*", "`"],
  },
  fetchLinks: {
    urlPattern: "https?://[A-Za-z0-9.-]+(?:/[^\\s]*)?",
    replacementTemplate: "{title} — {url}",
    titleMaxCharacters: 80,
  },
} as const;
