// A long dictation for timing the shaping: ordinary French prose with the
// hesitations, stutters, corrections, addresses and aliases that real
// transcripts hold.
import { DEVELOPER_PACK_ALIASES } from "../dictation-context/developer";
import { type ShapeOptions, shapeTranscript } from "./pipeline";

const SENTENCES = [
  "Euh, je voulais te dire que le le projet avance bien, non plutôt très bien.",
  "On se voit mardi pour en parler avec toute l'équipe et les clients",
  "Écris à jean point dupont arobase exemple point com avant midi.",
  "Il faut relire la pull request sur git hub et lancer les tests de type script?",
  "Hum, le déploiement sur a w s est prévu pour la semaine prochaine, je veux dire la suivante.",
  "Vraiment, c'est une très très bonne nouvelle pour nous tous, 你 merci.",
];

export function benchmarkTranscript(wordCount: number): string {
  const out: string[] = [];
  let words = 0;
  for (let k = 0; words < wordCount; k++) {
    const sentence = SENTENCES[k % SENTENCES.length]!;
    out.push(sentence);
    words += sentence.split(/\s+/).length;
  }
  return out.join(" ");
}

export const benchmarkOptions: ShapeOptions = {
  snippets: [{ trigger: "ma signature", content: "**Paul**" }],
  aliases: DEVELOPER_PACK_ALIASES,
  autoFormat: true,
  locale: "fr-FR",
};

// Median of the runs, in milliseconds, with the clock of the caller's engine.
export function timeShaping(wordCount: number, runs: number, now: () => number): { medianMs: number; runs: number[] } {
  const transcript = benchmarkTranscript(wordCount);
  shapeTranscript(transcript, benchmarkOptions);
  const times: number[] = [];
  for (let k = 0; k < runs; k++) {
    const start = now();
    shapeTranscript(transcript, benchmarkOptions);
    times.push(now() - start);
  }
  const sorted = [...times].sort((a, b) => a - b);
  return { medianMs: sorted[Math.floor(sorted.length / 2)]!, runs: times };
}
