// Timings run by hand in Node and in the real webview (see
// tests/e2e/transforms_benchmark.mjs): the comparison of two 1,200-word texts
// and the palette's filtering per typed key.
import { translate } from "../i18n/translate";
import { matchesPaletteQuery, paletteEntries } from "../palette/model";
import { PAGES } from "../ui/navigation";
import { wordDiff } from "./transforms";

const median = (times: number[]) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)]!;

function timed(runs: number, now: () => number, body: () => void): number {
  body();
  const times: number[] = [];
  for (let k = 0; k < runs; k++) {
    const start = now();
    body();
    times.push(now() - start);
  }
  return median(times);
}

export function runTransformsBenchmark(now: () => number) {
  // Two 1,200-word texts that differ all through their middle: every tenth
  // word replaced, so that the table covers nearly all of both.
  const original = Array.from({ length: 1200 }, (_, i) => `mot${i % 97}`);
  const result = original.map((w, i) => (i > 0 && i < 1199 && i % 10 === 0 ? `autre${i}` : w));
  const a = original.join(" ");
  const b = result.join(" ");
  const wordDiffMs = timed(9, now, () => void wordDiff(a, b));

  const t = (key: string) => translate(key, "fr");
  const inputs = { isRecording: false, hasHistory: true, canStart: true, blockedReasonKey: "", canReinsert: true, hasText: true };
  // Every page, as the frame lists them; the icon does not change the work.
  const pages = PAGES.map((page) => ({ page, icon: "grid" as const }));
  const typed = "transformer";
  const paletteKeyMs =
    timed(9, now, () => {
      for (let i = 1; i <= typed.length; i++) {
        const entries = paletteEntries(inputs, pages, t);
        entries.filter((e) => matchesPaletteQuery(e, typed.slice(0, i)));
      }
    }) / typed.length;
  return { wordDiffMs, paletteKeyMs };
}
