// What the insights' technical details read of the product events: the
// latency percentiles against their budgets and the activation milestones.
// Apart from the recording side so that it loads with the insights only.
import { DAY_MS, type MetricEvent, dateOf, decodeOnboardingOutcome } from "./model";

export const FIRST_RESULT_BUDGET_MS = 1500;
export const FINAL_RESULT_BUDGET_MS = 3000;

// Nearest rank: the element at ceil(count × fraction) − 1 of the sorted values.
export function percentile(values: readonly number[], fraction: number): number | null {
  if (values.length === 0) return null;
  const sorted = [...values].sort((a, b) => a - b);
  const index = Math.min(sorted.length - 1, Math.max(0, Math.ceil(sorted.length * fraction) - 1));
  return sorted[index]!;
}

export interface LatencySummary {
  samples: number;
  firstResultP95: number | null;
  finalResultP95: number | null;
  withinBudget: boolean;
}

const finished = (events: readonly MetricEvent[]) => events.filter((e) => e.kind === "dictationFinished");
const numbers = (events: readonly MetricEvent[], field: "firstResultMilliseconds" | "finalResultMilliseconds") =>
  events.map((e) => e[field]).filter((v): v is number => typeof v === "number");

export function latencySummary(events: readonly MetricEvent[]): LatencySummary {
  const done = finished(events);
  const firstResultP95 = percentile(numbers(done, "firstResultMilliseconds"), 0.95);
  const finalResultP95 = percentile(numbers(done, "finalResultMilliseconds"), 0.95);
  return {
    samples: done.filter((e) => typeof e.firstResultMilliseconds === "number" || typeof e.finalResultMilliseconds === "number").length,
    firstResultP95,
    finalResultP95,
    withinBudget:
      (firstResultP95 === null || firstResultP95 <= FIRST_RESULT_BUDGET_MS) && (finalResultP95 === null || finalResultP95 <= FINAL_RESULT_BUDGET_MS),
  };
}

export interface ActivationSummary {
  dictations: number;
  successfulInsertions: number;
  failedInsertions: number;
  firstResultP50: number | null;
  firstResultP95: number | null;
  finalResultP50: number | null;
  finalResultP95: number | null;
  activeDays: number;
  permissionsActivated: boolean;
  microphonePermissionGranted: boolean;
  accessibilityPermissionGranted: boolean;
  firstDictationCompleted: boolean;
  firstInsertionCompleted: boolean;
  timeToFirstInsertionSeconds: number | null;
  errorCount: number;
  errorsByDomain: Record<string, number>;
  onboardingCompleted: boolean;
  onboardingFurthestStep: string | null;
  onboardingAbandonedStep: string | null;
  retainedDay7: boolean | null;
  retainedDay30: boolean | null;
}

function earliest(events: readonly MetricEvent[]): number | null {
  let best: number | null = null;
  for (const event of events) {
    const at = dateOf(event);
    if (!Number.isNaN(at) && (best === null || at < best)) best = at;
  }
  return best;
}

function localDay(at: number): string {
  const d = new Date(at);
  return `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;
}

export function activationSummary(events: readonly MetricEvent[], now: number): ActivationSummary {
  const done = finished(events);
  const insertions = events.filter((e) => e.kind === "insertion");
  const pasted = insertions.filter((e) => e.outcome === "pasted");
  const granted = events.filter((e) => e.kind === "permissionsGranted");
  const errors = events.filter((e) => e.kind === "error");
  const errorsByDomain: Record<string, number> = {};
  for (const e of errors) {
    const domain = e.outcome ?? "unknown";
    errorsByDomain[domain] = (errorsByDomain[domain] ?? 0) + 1;
  }
  const installedAt = earliest(events.filter((e) => e.kind === "installation"));
  const firstInsertionAt = earliest(pasted);
  const tour = events
    .filter((e) => e.kind === "onboardingStep")
    .map((e) => ({ at: dateOf(e), decoded: decodeOnboardingOutcome(e.outcome) }))
    .filter((e): e is { at: number; decoded: { step: string; issue: "reached" | "completed" } } => e.decoded !== null);
  const completed = tour.some((e) => e.decoded.issue === "completed");
  let latest: (typeof tour)[number] | null = null;
  for (const e of tour) if (latest === null || e.at > latest.at) latest = e;
  const furthest = latest?.decoded.step ?? null;
  const retained = (days: number): boolean | null => {
    if (installedAt === null || now < installedAt + days * DAY_MS) return null;
    return done.some((e) => dateOf(e) >= installedAt + days * DAY_MS);
  };
  const first = numbers(done, "firstResultMilliseconds");
  const final = numbers(done, "finalResultMilliseconds");
  return {
    dictations: done.length,
    successfulInsertions: pasted.length,
    failedInsertions: insertions.length - pasted.length,
    firstResultP50: percentile(first, 0.5),
    firstResultP95: percentile(first, 0.95),
    finalResultP50: percentile(final, 0.5),
    finalResultP95: percentile(final, 0.95),
    activeDays: new Set(
      done
        .map(dateOf)
        .filter((at) => !Number.isNaN(at))
        .map(localDay),
    ).size,
    permissionsActivated: granted.length > 0,
    microphonePermissionGranted: granted.some((e) => e.outcome === undefined || e.outcome === "microphone"),
    accessibilityPermissionGranted: granted.some((e) => e.outcome === "accessibility"),
    firstDictationCompleted: done.length > 0,
    firstInsertionCompleted: pasted.length > 0,
    timeToFirstInsertionSeconds:
      installedAt !== null && firstInsertionAt !== null && firstInsertionAt >= installedAt ? Math.round((firstInsertionAt - installedAt) / 1000) : null,
    errorCount: errors.length,
    errorsByDomain,
    onboardingCompleted: completed,
    onboardingFurthestStep: furthest,
    onboardingAbandonedStep: completed ? null : furthest,
    retainedDay7: retained(7),
    retainedDay30: retained(30),
  };
}
