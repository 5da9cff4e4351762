// The product events kept on this device: their cleaning, the bounded list,
// the summaries the insights read and the daily aggregates that may be
// uploaded. Pure: no store, no clock of its own.

export const SHARED_KINDS = [
  "installation",
  "permissionsGranted",
  "dictationStarted",
  "dictationFinished",
  "insertion",
  "qualityRated",
  "editOutcome",
  "commandPreview",
  "commandApplied",
] as const;
// Never aggregated nor uploaded.
export const LOCAL_KINDS = ["error", "onboardingStep"] as const;

export type SharedKind = (typeof SHARED_KINDS)[number];
export type MetricKind = SharedKind | (typeof LOCAL_KINDS)[number];

const KNOWN_KINDS: ReadonlySet<string> = new Set<string>([...SHARED_KINDS, ...LOCAL_KINDS]);
const SHARED: ReadonlySet<string> = new Set<string>(SHARED_KINDS);

export const EVENT_LIMIT = 2000;
export const PURGE_AGE_MS = 365 * 86_400_000;
export const UPLOAD_WINDOW_MS = 34 * 86_400_000;
export const UPLOAD_ROW_LIMIT = 250;
export const UPLOAD_INTERVAL_MS = 300_000;
export const FIRST_RESULT_BUDGET_MS = 1500;
export const FINAL_RESULT_BUDGET_MS = 3000;

const DAY_MS = 86_400_000;
const NUMBER_CAP = 10_000_000_000;
const TEXT_LIMIT = 160;
const TEXT_FORM = /^[A-Za-z0-9._-]+$/;

export interface MetricFields {
  durationMilliseconds?: number;
  firstResultMilliseconds?: number;
  finalResultMilliseconds?: number;
  language?: string;
  provider?: string;
  outcome?: string;
  applicationBundleIdentifier?: string;
}

export interface MetricEvent extends MetricFields {
  id: string;
  kind: MetricKind;
  date: string;
}

const NUMBER_FIELDS = ["durationMilliseconds", "firstResultMilliseconds", "finalResultMilliseconds"] as const;
const TEXT_FIELDS = ["language", "provider", "outcome", "applicationBundleIdentifier"] as const;

function cleanNumber(value: unknown): number | undefined {
  if (typeof value !== "number" || !Number.isFinite(value) || value < 0) return undefined;
  return Math.min(NUMBER_CAP, Math.round(value));
}

function cleanText(value: unknown): string | undefined {
  if (typeof value !== "string") return undefined;
  const trimmed = value.trim();
  return trimmed !== "" && trimmed.length <= TEXT_LIMIT && TEXT_FORM.test(trimmed) ? trimmed : undefined;
}

// Whatever does not follow the format is dropped member by member.
export function cleanMetricFields(fields: unknown): MetricFields {
  const source = isRecord(fields) ? fields : {};
  const cleaned: MetricFields = {};
  for (const name of NUMBER_FIELDS) {
    const value = cleanNumber(source[name]);
    if (value !== undefined) cleaned[name] = value;
  }
  for (const name of TEXT_FIELDS) {
    const value = cleanText(source[name]);
    if (value !== undefined) cleaned[name] = value;
  }
  return cleaned;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const dateOf = (event: { date: string }) => Date.parse(event.date);

// The last `limit` events in order, except that the earliest "installation"
// event stays when it would fall out: the oldest other one goes instead, or
// the next `recordOnce` would record a new installation and move the
// retention and first-insertion figures.
export function keepLastEvents(events: readonly MetricEvent[], limit = EVENT_LIMIT): MetricEvent[] {
  if (events.length <= limit) return [...events];
  let first: MetricEvent | null = null;
  for (const event of events) if (event.kind === "installation" && (first === null || dateOf(event) < dateOf(first))) first = event;
  const tail = events.slice(events.length - limit);
  if (first === null || tail.includes(first)) return tail;
  return [first, ...events.filter((e) => e !== first).slice(-(limit - 1))];
}

export function loadMetricEvents(stored: unknown, uuid: () => string): MetricEvent[] {
  if (!Array.isArray(stored)) return [];
  const events: MetricEvent[] = [];
  for (const element of stored) {
    if (!isRecord(element)) continue;
    const { kind, date, id } = element;
    if (typeof kind !== "string" || !KNOWN_KINDS.has(kind)) continue;
    if (typeof date !== "string" || Number.isNaN(Date.parse(date))) continue;
    events.push({ id: typeof id === "string" && id !== "" ? id : uuid(), kind: kind as MetricKind, date, ...cleanMetricFields(element) });
  }
  return keepLastEvents(events);
}

export const onboardingOutcome = (step: string, issue: "reached" | "completed") => `${step}.${issue}`;

export function decodeOnboardingOutcome(outcome: string | undefined): { step: string; issue: "reached" | "completed" } | null {
  if (outcome === undefined) return null;
  const dot = outcome.lastIndexOf(".");
  if (dot <= 0) return null;
  const issue = outcome.slice(dot + 1);
  return issue === "reached" || issue === "completed" ? { step: outcome.slice(0, dot), issue } : null;
}

export const insertionOutcome = (code: string) => (code === "inserted" ? "pasted" : code);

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

export interface MetricRow {
  day: string;
  kind: string;
  sample_count: number;
  duration_milliseconds: number;
  first_result_milliseconds: number;
  final_result_milliseconds: number;
  language?: string;
  provider?: string;
  outcome?: string;
  application_bundle?: string;
}

// Daily aggregates of the shared kinds over the last 34 days; never an
// event itself, never a local kind.
export function uploadRows(events: readonly MetricEvent[], now: number): MetricRow[] {
  const groups = new Map<string, MetricRow>();
  for (const event of events) {
    if (!SHARED.has(event.kind)) continue;
    const at = dateOf(event);
    if (Number.isNaN(at) || at < now - UPLOAD_WINDOW_MS || at > now) continue;
    const day = new Date(at).toISOString().slice(0, 10);
    const key = JSON.stringify([day, event.kind, event.language, event.provider, event.outcome, event.applicationBundleIdentifier]);
    let row = groups.get(key);
    if (!row) {
      row = { day, kind: event.kind, sample_count: 0, duration_milliseconds: 0, first_result_milliseconds: 0, final_result_milliseconds: 0 };
      if (event.language !== undefined) row.language = event.language;
      if (event.provider !== undefined) row.provider = event.provider;
      if (event.outcome !== undefined) row.outcome = event.outcome;
      if (event.applicationBundleIdentifier !== undefined) row.application_bundle = event.applicationBundleIdentifier;
      groups.set(key, row);
    }
    row.sample_count += 1;
    row.duration_milliseconds += event.durationMilliseconds ?? 0;
    row.first_result_milliseconds += event.firstResultMilliseconds ?? 0;
    row.final_result_milliseconds += event.finalResultMilliseconds ?? 0;
  }
  return [...groups.values()].sort((a, b) => (a.day === b.day ? a.kind.localeCompare(b.kind) : a.day < b.day ? 1 : -1)).slice(0, UPLOAD_ROW_LIMIT);
}

export function shouldUploadMetrics(input: {
  productMetricsEnabled: boolean;
  aggregatedTelemetryEnabled: boolean;
  signedIn: boolean;
  lastUploadAt: number | null;
  force: boolean;
  minimumIntervalMs?: number;
  now: number;
}): boolean {
  if (!input.productMetricsEnabled || !input.aggregatedTelemetryEnabled || !input.signedIn) return false;
  if (input.force || input.lastUploadAt === null) return true;
  return input.now - input.lastUploadAt >= (input.minimumIntervalMs ?? UPLOAD_INTERVAL_MS);
}

export type UploadOutcome = { status: "consentRequired" } | { status: "nothingToSend" } | { status: "uploaded"; rows: number };

// The web service's authenticated request (it adds the bearer token).
export type MetricsRequest = (path: string, init: RequestInit) => Promise<unknown>;

export async function uploadMetrics(input: {
  consent: boolean;
  events: readonly MetricEvent[];
  installationId: string;
  workspaceId: string | null;
  request: MetricsRequest;
  now: number;
}): Promise<UploadOutcome> {
  if (!input.consent) return { status: "consentRequired" };
  const rows = uploadRows(input.events, input.now);
  if (rows.length === 0) return { status: "nothingToSend" };
  const body: Record<string, unknown> = { consent: true, installation_id: input.installationId, rows };
  if (input.workspaceId) body.workspace_id = input.workspaceId;
  await input.request("/api/product-metrics", { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
  return { status: "uploaded", rows: rows.length };
}
