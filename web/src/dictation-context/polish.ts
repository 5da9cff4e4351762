// What travels with a polish request as writing samples: the user's samples
// and any context block, within the AI service's limits.
import type { Library } from "../library/library";

export const POLISH_LIMITS = {
  maximumEntries: 5,
  maximumEntryCharacters: 4000,
  maximumTotalCharacters: 12_000,
  maximumSampleTitleCharacters: 100,
} as const;

export function polishWritingSamples(samples: Library["writingSamples"]): string[] | null {
  const texts: string[] = [];
  let total = 0;
  for (const sample of samples.slice(0, POLISH_LIMITS.maximumEntries)) {
    if (sample.text.length > POLISH_LIMITS.maximumEntryCharacters) continue;
    if (total + sample.text.length > POLISH_LIMITS.maximumTotalCharacters) break;
    texts.push(sample.text);
    total += sample.text.length;
  }
  return texts.length > 0 ? texts : null;
}

export function withContextBlocks(samples: readonly string[] | null | undefined, blocks: readonly string[] | null | undefined): string[] | null {
  const entries = [...(blocks ?? [])];
  let total = entries.reduce((sum, block) => sum + block.length, 0);
  for (const text of samples ?? []) {
    if (entries.length >= POLISH_LIMITS.maximumEntries) break;
    if (text.length > POLISH_LIMITS.maximumEntryCharacters) continue;
    if (total + text.length > POLISH_LIMITS.maximumTotalCharacters) continue;
    entries.push(text);
    total += text.length;
  }
  return entries.length > 0 ? entries : null;
}
