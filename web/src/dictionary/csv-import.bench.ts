// @vitest-environment node
// Run with: npx vitest bench --run src/dictionary/csv-import.bench.ts
import { bench, describe } from "vitest";
import { mergeDictionaryImport, readDictionaryImport } from "./csv";
import { benchmarkDictionaryCsv } from "./import-benchmark";

const current = { words: ["Kubernetes", "API"], aliases: { "cube nettes": "Kubernetes" } };

for (const rows of [5_000, 10_000]) {
  const text = benchmarkDictionaryCsv(rows);
  describe(`importing ${rows} rows`, () => {
    bench(
      "read and merge",
      () => {
        mergeDictionaryImport(current, readDictionaryImport(text), "fr");
      },
      { iterations: 5, time: 0 },
    );
  });
}
