import { describe, expect, it } from "vitest";
import { type MetricEvent, cleanMetricFields, decodeOnboardingOutcome, loadMetricEvents, shouldUploadMetrics, uploadMetrics, uploadRows } from "./model";
import { activationSummary, latencySummary, percentile } from "./summaries";

const NOW = Date.parse("2026-05-20T12:00:00.000Z");
const DAY = 86_400_000;
let serial = 0;
const uuid = () => `u${++serial}`;
const at = (ms: number) => new Date(ms).toISOString();
const event = (kind: MetricEvent["kind"], date: number, fields: Partial<MetricEvent> = {}): MetricEvent => ({ id: uuid(), kind, date: at(date), ...fields });

describe("field cleaning", () => {
  it.each([
    ["language", "fr-FR", "fr-FR"],
    ["language", "  fr-FR ", "fr-FR"],
    ["language", "fr FR", undefined],
    ["language", "a".repeat(160), "a".repeat(160)],
    ["language", "a".repeat(161), undefined],
    ["outcome", "", undefined],
    ["outcome", "café", undefined],
    ["provider", 12, undefined],
    ["durationMilliseconds", -5, undefined],
    ["durationMilliseconds", 12.6, 13],
    ["durationMilliseconds", 2e10, 10_000_000_000],
    ["durationMilliseconds", Number.NaN, undefined],
    ["durationMilliseconds", Infinity, undefined],
    ["firstResultMilliseconds", "400", undefined],
  ])("%s %j → %j", (field, value, expected) => {
    expect(cleanMetricFields({ [field]: value })[field as keyof ReturnType<typeof cleanMetricFields>]).toBe(expected);
  });

  it("takes known kinds with a parsable date, gives an id where none is, cleans each member", () => {
    const loaded = loadMetricEvents(
      [
        { kind: "insertion", date: "2026-05-01T10:00:00.000Z", id: "kept", outcome: "pasted", text: "never kept" },
        { kind: "insertion", date: "2026-05-01T10:00:00.000Z", id: "", durationMilliseconds: -1 },
        { kind: "speech", date: "2026-05-01T10:00:00.000Z" },
        { kind: "error", date: "yesterday" },
        null,
        ["dictationFinished"],
      ],
      () => "fresh",
    );
    expect(loaded).toEqual([
      { id: "kept", kind: "insertion", date: "2026-05-01T10:00:00.000Z", outcome: "pasted" },
      { id: "fresh", kind: "insertion", date: "2026-05-01T10:00:00.000Z" },
    ]);
    expect(loadMetricEvents({ events: [] }, uuid)).toEqual([]);
  });

  it("keeps the last 2,000 of 2,500 in stored order, and the earliest installation when it would fall out", () => {
    const plain = Array.from({ length: 2500 }, (_, i) => ({ kind: "dictationStarted", date: at(NOW - (2500 - i) * 1000), id: `e${i}` }));
    const kept = loadMetricEvents(plain, uuid);
    expect(kept).toHaveLength(2000);
    expect(kept[0]!.id).toBe("e500");
    expect(kept.at(-1)!.id).toBe("e2499");

    const withInstallation = [{ kind: "installation", date: at(NOW - 10 * DAY), id: "install" }, ...plain];
    const mended = loadMetricEvents(withInstallation, uuid);
    expect(mended).toHaveLength(2000);
    expect(mended.map((e) => e.id).slice(0, 2)).toEqual(["install", "e501"]);
  });
});

describe("percentiles and the latency summary", () => {
  it.each([
    [[], 0.95, null],
    [[1000], 0.95, 1000],
    [Array.from({ length: 20 }, (_, i) => (20 - i) * 100), 0.95, 1900],
    [[5, 1, 3], 0.5, 3],
    [[1, 2], 0, 1],
  ])("percentile(%j, %d) = %j", (values, fraction, expected) => {
    expect(percentile(values, fraction)).toBe(expected);
  });

  it.each([
    ["twenty first results up to 2,000 ms", Array.from({ length: 20 }, (_, i) => ({ firstResultMilliseconds: (i + 1) * 100 })), 20, 1900, null, false],
    ["one first result of 1,000 ms", [{ firstResultMilliseconds: 1000 }], 1, 1000, null, true],
    ["a final result over its budget", [{ finalResultMilliseconds: 3001 }, {}], 1, null, 3001, false],
    ["a final result at its budget", [{ finalResultMilliseconds: 3000 }], 1, null, 3000, true],
  ])("%s", (_name, fields, samples, first, final, within) => {
    const events = fields.map((f, i) => event("dictationFinished", NOW - i, f));
    expect(latencySummary([...events, event("insertion", NOW, { firstResultMilliseconds: 99_999 })])).toEqual({
      samples,
      firstResultP95: first,
      finalResultP95: final,
      withinBudget: within,
    });
  });
});

describe("the activation summary", () => {
  it("reads installation, insertions, permissions, errors and the tour", () => {
    const installed = NOW - 40 * DAY;
    const summary = activationSummary(
      [
        event("installation", installed),
        event("permissionsGranted", installed + 1000, { outcome: "microphone" }),
        event("dictationFinished", installed + 60_000, { firstResultMilliseconds: 300 }),
        event("insertion", installed + 90_000, { outcome: "pasted" }),
        event("insertion", installed + 95_000, { outcome: "clipboardUnavailable" }),
        event("permissionsGranted", installed + 90_000, { outcome: "accessibility" }),
        event("dictationFinished", installed + 8 * DAY),
        event("error", installed + 2000, { outcome: "insertion" }),
        event("error", installed + 3000, { outcome: "insertion" }),
        event("error", installed + 4000),
        event("onboardingStep", installed + 10, { outcome: "promise.reached" }),
        event("onboardingStep", installed + 20, { outcome: "microphoneTest.reached" }),
        event("onboardingStep", installed + 5, { outcome: "broken" }),
      ],
      NOW,
    );
    expect(summary).toMatchObject({
      dictations: 2,
      successfulInsertions: 1,
      failedInsertions: 1,
      firstResultP50: 300,
      activeDays: 2,
      microphonePermissionGranted: true,
      accessibilityPermissionGranted: true,
      firstInsertionCompleted: true,
      timeToFirstInsertionSeconds: 90,
      errorCount: 3,
      errorsByDomain: { insertion: 2, unknown: 1 },
      onboardingCompleted: false,
      onboardingFurthestStep: "microphoneTest",
      onboardingAbandonedStep: "microphoneTest",
      retainedDay7: true,
      retainedDay30: false,
    });
  });

  it("has no retention before its day and no time to value without an installation", () => {
    const summary = activationSummary([event("installation", NOW - 3 * DAY), event("onboardingStep", NOW - DAY, { outcome: "cloudOption.completed" })], NOW);
    expect(summary).toMatchObject({ retainedDay7: null, retainedDay30: null, onboardingCompleted: true, onboardingAbandonedStep: null });
    expect(activationSummary([event("insertion", NOW, { outcome: "pasted" })], NOW).timeToFirstInsertionSeconds).toBeNull();
  });

  it.each([
    ["localModel.reached", { step: "localModel", issue: "reached" }],
    ["a.b.completed", { step: "a.b", issue: "completed" }],
    [".reached", null],
    ["promise.skipped", null],
    ["promise", null],
  ])("decodes the tour outcome %s", (outcome, expected) => {
    expect(decodeOnboardingOutcome(outcome)).toEqual(expected);
  });
});

describe("upload rows", () => {
  it("aggregates shared kinds of the last 34 days by day and fields, newest day first, never a local kind", () => {
    const day = Date.parse("2026-05-19T08:00:00.000Z");
    const dictation = { language: "fr-FR", provider: "localWhisper", durationMilliseconds: 1000, firstResultMilliseconds: 200, finalResultMilliseconds: 400 };
    const rows = uploadRows(
      [
        event("dictationFinished", day, dictation),
        event("dictationFinished", day + 1000, dictation),
        event("dictationFinished", day + 2000, { ...dictation, firstResultMilliseconds: undefined }),
        event("insertion", day, { outcome: "pasted", applicationBundleIdentifier: "gedit" }),
        event("installation", NOW - 34 * DAY),
        event("dictationStarted", NOW - 35 * DAY),
        event("dictationStarted", NOW + 1),
        event("error", NOW, { outcome: "insertion" }),
        event("onboardingStep", NOW, { outcome: "promise.reached" }),
      ],
      NOW,
    );
    expect(rows).toEqual([
      {
        day: "2026-05-19",
        kind: "dictationFinished",
        sample_count: 3,
        duration_milliseconds: 3000,
        first_result_milliseconds: 400,
        final_result_milliseconds: 1200,
        language: "fr-FR",
        provider: "localWhisper",
      },
      {
        day: "2026-05-19",
        kind: "insertion",
        sample_count: 1,
        duration_milliseconds: 0,
        first_result_milliseconds: 0,
        final_result_milliseconds: 0,
        outcome: "pasted",
        application_bundle: "gedit",
      },
      {
        day: "2026-04-16",
        kind: "installation",
        sample_count: 1,
        duration_milliseconds: 0,
        first_result_milliseconds: 0,
        final_result_milliseconds: 0,
      },
    ]);
  });

  it("sends at most 250 rows", () => {
    const many = Array.from({ length: 300 }, (_, i) => event("insertion", NOW - i * 1000, { outcome: `code${i}` }));
    expect(uploadRows(many, NOW)).toHaveLength(250);
  });
});

describe("the upload", () => {
  const base = { productMetricsEnabled: true, aggregatedTelemetryEnabled: true, signedIn: true, lastUploadAt: null, force: false, now: NOW };
  it.each([
    ["both consents and a session, first check of the run", {}, true],
    ["without product metrics", { productMetricsEnabled: false }, false],
    ["without aggregate telemetry", { aggregatedTelemetryEnabled: false }, false],
    ["signed out", { signedIn: false, force: true }, false],
    ["2 minutes after the last attempt", { lastUploadAt: NOW - 120_000 }, false],
    ["5 minutes after the last attempt", { lastUploadAt: NOW - 300_000 }, true],
    ["6 minutes after the last attempt", { lastUploadAt: NOW - 360_000 }, true],
    ["forced 2 minutes after", { lastUploadAt: NOW - 120_000, force: true }, true],
  ])("%s", (_name, change, expected) => {
    expect(shouldUploadMetrics({ ...base, ...change })).toBe(expected);
  });

  it("posts the rows with consent and the workspace, and nothing without consent or rows", async () => {
    const sent: Array<[string, RequestInit]> = [];
    const request = async (path: string, init: RequestInit) => void sent.push([path, init]);
    const events = [event("dictationStarted", NOW - 1000, { language: "fr" }), event("error", NOW, { outcome: "network" })];
    const common = { installationId: "install-1", request, now: NOW };
    expect(await uploadMetrics({ ...common, consent: false, events, workspaceId: null })).toEqual({ status: "consentRequired" });
    expect(await uploadMetrics({ ...common, consent: true, events: [events[1]!], workspaceId: null })).toEqual({ status: "nothingToSend" });
    expect(sent).toEqual([]);
    expect(await uploadMetrics({ ...common, consent: true, events, workspaceId: "ws-9" })).toEqual({ status: "uploaded", rows: 1 });
    const [path, init] = sent[0]!;
    expect(path).toBe("/api/product-metrics");
    expect(init.method).toBe("POST");
    expect(new Headers(init.headers).get("Content-Type")).toBe("application/json");
    expect(JSON.parse(init.body as string)).toEqual({
      consent: true,
      installation_id: "install-1",
      workspace_id: "ws-9",
      rows: [
        {
          day: "2026-05-20",
          kind: "dictationStarted",
          sample_count: 1,
          duration_milliseconds: 0,
          first_result_milliseconds: 0,
          final_result_milliseconds: 0,
          language: "fr",
        },
      ],
    });
  });
});
