// The product events kept on this device: their cleaning, the bounded list
// and the daily aggregates that may be uploaded. Pure: no store, no clock of
// its own.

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
export const DAY_MS = 86_400_000;
export const PURGE_AGE_MS = 365 * DAY_MS;
export const UPLOAD_WINDOW_MS = 34 * 86_400_000;
export const UPLOAD_ROW_LIMIT = 250;
export const UPLOAD_INTERVAL_MS = 300_000;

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

export const dateOf = (event: { date: string }) => Date.parse(event.date);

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
