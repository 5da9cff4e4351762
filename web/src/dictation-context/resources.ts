// The snippets, aliases and vocabulary in force for one dictation: the user's
// own, then the team workspace's shared ones that apply to its language.
import type { Library } from "../library/library";
import { resolveProcessingLanguage } from "../library/languages";
import { type ShapedText, type SnippetText, shapeTranscript } from "../text/pipeline";

export interface SharedDictionaryEntry {
  term: string;
  pronunciation?: string | null;
  language: string;
}

export interface SharedSnippet {
  trigger: string;
  content: string;
  language: string;
}

export interface SharedTextResources {
  dictionary: readonly SharedDictionaryEntry[];
  snippets: readonly SharedSnippet[];
}

export interface TextResources {
  snippets: SnippetText[];
  aliases: Record<string, string>;
  vocabulary: string[];
  properNouns: string[];
}

// Team entries come from the web service: one of the wrong shape is skipped.
const appliesTo = (language: unknown, locale: string) =>
  typeof language === "string" && (language.toLowerCase() === "auto" || locale.toLowerCase().startsWith(language.toLowerCase()));
const isTeamTerm = (e: SharedDictionaryEntry) => typeof e?.term === "string";
const isTeamSnippet = (s: SharedSnippet) => typeof s?.trigger === "string" && typeof s?.content === "string";

const withoutRepeats = (items: readonly string[]) => [...new Set(items)];

export function mergeTextResources(
  library: Pick<Library, "snippets" | "dictionaryAliases" | "dictionaryWords">,
  shared: SharedTextResources | null | undefined,
  locale: string,
): TextResources {
  const teamDictionary = (shared?.dictionary ?? []).filter((e) => isTeamTerm(e) && appliesTo(e.language, locale));
  // A later team snippet replaces an earlier one with the same trigger, in place.
  const teamSnippets: SharedSnippet[] = [];
  for (const snippet of shared?.snippets ?? []) {
    if (!isTeamSnippet(snippet) || !appliesTo(snippet.language, locale)) continue;
    const at = teamSnippets.findIndex((s) => s.trigger.toLowerCase() === snippet.trigger.toLowerCase());
    if (at >= 0) teamSnippets[at] = snippet;
    else teamSnippets.push(snippet);
  }

  const personalTriggers = new Set(library.snippets.map((s) => s.trigger.trim().toLowerCase()));
  const snippets: SnippetText[] = [
    ...library.snippets.map((s) => ({ trigger: s.trigger, content: s.content })),
    ...teamSnippets.filter((s) => !personalTriggers.has(s.trigger.trim().toLowerCase())).map((s) => ({ trigger: s.trigger, content: s.content })),
  ];

  const personalKeys = new Set(Object.keys(library.dictionaryAliases).map((k) => k.toLowerCase()));
  // A map, so that a spoken form such as "__proto__" stays an ordinary key.
  const merged = new Map<string, string>();
  for (const entry of teamDictionary) {
    const spoken = typeof entry.pronunciation === "string" ? entry.pronunciation.trim() : "";
    if (spoken === "" || personalKeys.has(spoken.toLowerCase())) continue;
    merged.set(spoken, entry.term);
  }
  for (const [spoken, written] of Object.entries(library.dictionaryAliases)) merged.set(spoken, written);
  const aliases = Object.fromEntries(merged);

  const vocabulary = withoutRepeats([...library.dictionaryWords, ...teamDictionary.map((e) => e.term)]);
  const properNouns = withoutRepeats([...vocabulary, ...Object.values(library.dictionaryAliases)]);
  return { snippets, aliases, vocabulary, properNouns };
}

// The root's shaping of one finished transcript: the merged resources, the
// autoFormat setting and the processing language ("auto" reads as the
// system's language).
export function shapeDictationTranscript(
  transcript: string,
  library: Pick<Library, "snippets" | "dictionaryAliases" | "dictionaryWords" | "settings">,
  shared: SharedTextResources | null | undefined,
  systemLanguageTags: readonly string[],
): ShapedText {
  const locale = resolveProcessingLanguage(library.settings.language, systemLanguageTags);
  const resources = mergeTextResources(library, shared, locale);
  return shapeTranscript(transcript, {
    snippets: resources.snippets,
    aliases: resources.aliases,
    autoFormat: library.settings.autoFormat,
    locale,
  });
}
