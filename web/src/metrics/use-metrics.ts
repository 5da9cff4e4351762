// The root's product event journal: opened once at mount, recorded into by
// the dictation, the tour and the previews, and uploaded as daily aggregates
// when the user agreed twice and is signed in.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { type MetricEvent, type MetricFields, type MetricKind, PURGE_AGE_MS, shouldUploadMetrics, uploadMetrics } from "./model";
import { type MetricFile, MetricStore } from "./store";
import type { UsageJournalSource } from "../settings/privacy-actions";

export type RecordMetric = (kind: MetricKind, fields?: MetricFields, once?: boolean) => void;

export interface MetricsWiring {
  // Opens the store file; none: no metrics for this run.
  open?: () => Promise<MetricFile>;
  // Journals a failure under its label.
  report(label: string, error: unknown): void;
  productMetricsEnabled: boolean;
  aggregatedTelemetryEnabled: boolean;
  // The team policy allows aggregate metrics.
  policyAllows: boolean;
  signedIn: boolean;
  // The web service's authenticated request, while a client exists.
  request: ((path: string, init: RequestInit) => Promise<unknown>) | null;
  workspaceId: string | null;
  now?: () => number;
}

export interface Metrics {
  events: readonly MetricEvent[];
  record: RecordMetric;
  usage: UsageJournalSource;
}

export function useMetrics(wiring: MetricsWiring): Metrics {
  const wiringRef = useRef(wiring);
  wiringRef.current = wiring;
  const storeRef = useRef<MetricStore | null>(null);
  const [events, setEvents] = useState<readonly MetricEvent[]>([]);
  const lastAttemptRef = useRef<number | null>(null);
  const clock = () => (wiringRef.current.now ?? Date.now)();

  useEffect(() => {
    const open = wiringRef.current.open;
    if (!open) return;
    let live = true;
    void (async () => {
      const report = (error: unknown) => wiringRef.current.report("Magasin d’activation indisponible", error);
      let store: MetricStore;
      try {
        store = new MetricStore({ file: await open(), now: clock, uuid: () => crypto.randomUUID() });
        await store.load();
      } catch (error) {
        report(error);
        return;
      }
      if (!live) return;
      storeRef.current = store;
      try {
        await store.purge(clock() - PURGE_AGE_MS);
        await store.recordOnce("installation");
      } catch (error) {
        report(error);
      }
      if (live) setEvents(store.all());
    })();
    return () => {
      live = false;
    };
    // Opened once for the page's life.
  }, []);

  const record = useCallback<RecordMetric>((kind, fields = {}, once = false) => {
    const store = storeRef.current;
    if (!store) return;
    (once ? store.recordOnce(kind, fields) : store.record(kind, fields)).then(
      (added) => {
        if (added) setEvents(store.all());
      },
      (error: unknown) => {
        // The event stays in memory; the next save writes it.
        setEvents(store.all());
        wiringRef.current.report("Mesure d’activation non enregistrée", error);
      },
    );
  }, []);

  const { productMetricsEnabled, aggregatedTelemetryEnabled, policyAllows, signedIn, request, workspaceId } = wiring;
  useEffect(() => {
    const store = storeRef.current;
    if (!store || !request) return;
    const consent = productMetricsEnabled && aggregatedTelemetryEnabled && policyAllows;
    const now = clock();
    if (
      !shouldUploadMetrics({
        productMetricsEnabled: productMetricsEnabled && policyAllows,
        aggregatedTelemetryEnabled: aggregatedTelemetryEnabled && policyAllows,
        signedIn,
        lastUploadAt: lastAttemptRef.current,
        force: false,
        now,
      })
    )
      return;
    lastAttemptRef.current = now;
    uploadMetrics({ consent, events: store.all(), installationId: store.installationId(), workspaceId, request, now }).catch((error: unknown) =>
      wiringRef.current.report("Téléversement des mesures d’activation refusé", error),
    );
  }, [events, productMetricsEnabled, aggregatedTelemetryEnabled, policyAllows, signedIn, request, workspaceId]);

  const usage = useMemo<UsageJournalSource>(
    () => ({
      installationId: async () => storeRef.current?.installationId() ?? "",
      events: async () => storeRef.current?.all() ?? [],
      clearEvents: async () => {
        const store = storeRef.current;
        if (!store) return;
        try {
          await store.removeAll();
        } finally {
          setEvents(store.all());
        }
      },
    }),
    [],
  );

  return { events, record, usage };
}
