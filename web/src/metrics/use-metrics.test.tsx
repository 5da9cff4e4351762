import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { MetricEvent } from "./model";
import type { MetricFile } from "./store";
import { type MetricsWiring, useMetrics } from "./use-metrics";

const START = Date.parse("2026-05-20T12:00:00.000Z");
const DAY = 86_400_000;

function setup(stored: unknown, change: Partial<MetricsWiring> = {}) {
  let clock = START;
  const written: Array<{ installationId: string; events: MetricEvent[] }> = [];
  const sent: unknown[] = [];
  const reports: string[] = [];
  const file: MetricFile = { read: async () => stored, write: async (value) => void written.push(structuredClone(value)) };
  const wiring: MetricsWiring = {
    open: async () => file,
    report: (label) => void reports.push(label),
    productMetricsEnabled: true,
    aggregatedTelemetryEnabled: true,
    policyAllows: true,
    signedIn: true,
    request: async (_path, init) => void sent.push(JSON.parse(init.body as string)),
    workspaceId: null,
    now: () => clock,
    ...change,
  };
  const hook = renderHook((props: MetricsWiring) => useMetrics(props), { initialProps: wiring });
  return {
    hook,
    written,
    sent,
    reports,
    wiring,
    advance: (ms: number) => void (clock += ms),
  };
}

describe("the root's product metrics", () => {
  it("purges old events at opening, records the installation once, and uploads at start, not 2 minutes later, again 6 minutes later", async () => {
    const old = { id: "old", kind: "dictationStarted", date: new Date(START - 366 * DAY).toISOString() };
    const installed = { id: "inst", kind: "installation", date: new Date(START - 10 * DAY).toISOString() };
    const { hook, written, sent, advance } = setup({ installationId: "install-1", events: [installed, old] });
    await waitFor(() => expect(sent).toHaveLength(1));
    expect(hook.result.current.events.map((e) => e.id)).toEqual(["inst"]);
    expect(written.at(-1)).toMatchObject({ installationId: "install-1", events: [{ id: "inst" }] });

    advance(120_000);
    act(() => hook.result.current.record("dictationStarted", { language: "fr", provider: "localWhisper" }));
    await waitFor(() => expect(hook.result.current.events).toHaveLength(2));
    expect(sent).toHaveLength(1);

    advance(240_000);
    act(() => hook.result.current.record("insertion", { outcome: "pasted" }));
    await waitFor(() => expect(sent).toHaveLength(2));
    expect(sent[1]).toMatchObject({
      consent: true,
      installation_id: "install-1",
      rows: expect.arrayContaining([expect.objectContaining({ kind: "insertion" })]),
    });
  });

  it.each([
    ["one consent only", { aggregatedTelemetryEnabled: false }],
    ["signed out", { signedIn: false }],
    ["a team that forbids aggregate metrics", { policyAllows: false }],
  ])("uploads nothing with %s", async (_name, change) => {
    const { hook, sent } = setup(undefined, change);
    await waitFor(() => expect(hook.result.current.events.map((e) => e.kind)).toEqual(["installation"]));
    act(() => hook.result.current.record("dictationStarted"));
    await waitFor(() => expect(hook.result.current.events).toHaveLength(2));
    expect(sent).toEqual([]);
  });

  it("journals a refused upload, and records nothing when the store cannot open", async () => {
    const refused = setup(undefined, { request: async () => Promise.reject(new Error("HTTP 400")) });
    await waitFor(() => expect(refused.reports).toEqual(["Téléversement des mesures d’activation refusé"]));

    const closed = setup(undefined, { open: async () => Promise.reject(new Error("unreadable")) });
    await waitFor(() => expect(closed.reports).toEqual(["Magasin d’activation indisponible"]));
    act(() => closed.hook.result.current.record("dictationStarted"));
    expect(closed.hook.result.current.events).toEqual([]);
    expect(closed.sent).toEqual([]);
  });
});
