// The product event journal in `usage-events.json`: loaded once, appended to,
// purged by age, and saved through one chain so that a later save never
// overtakes an earlier one.
import { type MetricEvent, type MetricFields, type MetricKind, cleanMetricFields, keepLastEvents, loadMetricEvents } from "./model";

// The stored value under the file's "usage" key.
export interface MetricFile {
  read(): Promise<unknown>;
  write(value: { installationId: string; events: MetricEvent[] }): Promise<void>;
}

export interface MetricStoreDeps {
  file: MetricFile;
  // Wall-clock milliseconds.
  now(): number;
  uuid(): string;
}

export class MetricStore {
  private events: MetricEvent[] = [];
  private id = "";
  private chain: Promise<void> = Promise.resolve();

  constructor(private readonly deps: MetricStoreDeps) {}

  async load(): Promise<MetricEvent[]> {
    const stored = await this.deps.file.read();
    const value = typeof stored === "object" && stored !== null ? (stored as Record<string, unknown>) : {};
    this.events = loadMetricEvents(value.events, this.deps.uuid);
    this.id = typeof value.installationId === "string" && value.installationId !== "" ? value.installationId : this.deps.uuid();
    return this.all();
  }

  installationId(): string {
    return this.id;
  }

  all(): MetricEvent[] {
    return [...this.events];
  }

  // The event stays in memory when the save fails; the next save writes it.
  async record(kind: MetricKind, fields: MetricFields = {}): Promise<MetricEvent> {
    const event: MetricEvent = { id: this.deps.uuid(), kind, date: new Date(this.deps.now()).toISOString(), ...cleanMetricFields(fields) };
    this.events = keepLastEvents([...this.events, event]);
    await this.flush();
    return event;
  }

  async recordOnce(kind: MetricKind, fields: MetricFields = {}): Promise<MetricEvent | null> {
    const outcome = cleanMetricFields(fields).outcome;
    if (this.events.some((e) => e.kind === kind && e.outcome === outcome)) return null;
    return this.record(kind, fields);
  }

  // Installation events are kept whatever their age.
  async purge(cutoff: number): Promise<void> {
    const kept = this.events.filter((e) => e.kind === "installation" || Date.parse(e.date) >= cutoff);
    if (kept.length === this.events.length) return;
    this.events = kept;
    await this.flush();
  }

  async removeAll(): Promise<void> {
    this.events = [];
    await this.flush();
  }

  // Writes what is in memory once the previous write has ended, whether it
  // succeeded or not.
  flush(): Promise<void> {
    const write = this.chain.then(() => this.deps.file.write({ installationId: this.id, events: this.all() }));
    this.chain = write.catch(() => undefined);
    return write;
  }
}
