// @vitest-environment node
// Run with: npx vitest bench --run src/text/shaping.bench.ts
import { bench, describe } from "vitest";
import { benchmarkOptions, benchmarkTranscript } from "./shaping-benchmark";
import { shapeTranscript } from "./pipeline";

const transcript = benchmarkTranscript(10_000);

describe("shaping a 10,000-word transcript", () => {
  bench("shapeTranscript", () => {
    shapeTranscript(transcript, benchmarkOptions);
  });
});
