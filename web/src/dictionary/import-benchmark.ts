// A dictionary file of the size users import, for timing the import from the
// file's text to the merged dictionary.
import { mergeDictionaryImport, readDictionaryImport } from "./csv";

export function benchmarkDictionaryCsv(rows: number): string {
  const lines = ["term,pronunciation"];
  for (let k = 0; k < rows; k++) lines.push(k % 3 === 0 ? `Terme${k},prononciation ${k}` : `Mot-${k}-é,`);
  return lines.join("\n");
}

export function timeDictionaryImport(rows: number, runs: number, now: () => number): { medianMs: number; runs: number[] } {
  const text = benchmarkDictionaryCsv(rows);
  const current = { words: ["Kubernetes", "API"], aliases: { "cube nettes": "Kubernetes" } };
  const times: number[] = [];
  for (let k = 0; k < runs; k++) {
    const start = now();
    mergeDictionaryImport(current, readDictionaryImport(text), "fr");
    times.push(now() - start);
  }
  const sorted = [...times].sort((a, b) => a - b);
  return { medianMs: sorted[Math.floor(sorted.length / 2)]!, runs: times };
}
