import { describe, expect, it } from "vitest";
import type { MetricEvent } from "./model";
import { type MetricFile, MetricStore } from "./store";

const NOW = Date.parse("2026-05-20T12:00:00.000Z");
const DAY = 86_400_000;

// A store file whose writes can be held and failed one by one.
function heldFile(stored: unknown) {
  const writes: Array<{ value: { installationId: string; events: MetricEvent[] }; release(): void; fail(): void }> = [];
  const file: MetricFile = {
    read: async () => stored,
    write: (value) =>
      new Promise<void>((resolve, reject) => writes.push({ value: structuredClone(value), release: resolve, fail: () => reject(new Error("disk full")) })),
  };
  return { file, writes };
}

function instantFile(stored: unknown) {
  const written: Array<{ installationId: string; events: MetricEvent[] }> = [];
  const file: MetricFile = { read: async () => stored, write: async (value) => void written.push(structuredClone(value)) };
  return { file, written };
}

const store = (file: MetricFile) => {
  let n = 0;
  return new MetricStore({ file, now: () => NOW, uuid: () => `id${++n}` });
};

describe("the metric store", () => {
  it("keeps a stored installation id and makes one for a file without", async () => {
    const kept = store(instantFile({ installationId: "install-7", events: [] }).file);
    await kept.load();
    expect(kept.installationId()).toBe("install-7");
    const fresh = store(instantFile(undefined).file);
    await fresh.load();
    expect(fresh.installationId()).toBe("id1");
  });

  it("records once per kind and outcome", async () => {
    const { file, written } = instantFile({ installationId: "i", events: [] });
    const s = store(file);
    await s.load();
    expect(await s.recordOnce("permissionsGranted", { outcome: "microphone" })).not.toBeNull();
    expect(await s.recordOnce("permissionsGranted", { outcome: " microphone " })).toBeNull();
    expect(await s.recordOnce("permissionsGranted", { outcome: "accessibility" })).not.toBeNull();
    expect(await s.recordOnce("installation")).not.toBeNull();
    expect(await s.recordOnce("installation", { outcome: "not a valid text" })).toBeNull();
    expect(s.all().map((e) => [e.kind, e.outcome])).toEqual([
      ["permissionsGranted", "microphone"],
      ["permissionsGranted", "accessibility"],
      ["installation", undefined],
    ]);
    expect(written.at(-1)!.events).toHaveLength(3);
  });

  it("purges events older than the cutoff except installations, and saves only when something went", async () => {
    const { file, written } = instantFile({
      installationId: "i",
      events: [
        { id: "a", kind: "installation", date: new Date(NOW - 400 * DAY).toISOString() },
        { id: "b", kind: "dictationStarted", date: new Date(NOW - 366 * DAY).toISOString() },
        { id: "c", kind: "dictationStarted", date: new Date(NOW - 364 * DAY).toISOString() },
      ],
    });
    const s = store(file);
    await s.load();
    await s.purge(NOW - 365 * DAY);
    expect(s.all().map((e) => e.id)).toEqual(["a", "c"]);
    await s.purge(NOW - 365 * DAY);
    expect(written).toHaveLength(1);
  });

  it("keeps the installation through a full journal, so recording it once stays a no-op", async () => {
    const events = [
      { id: "install", kind: "installation", date: new Date(NOW - 30 * DAY).toISOString() },
      ...Array.from({ length: 1999 }, (_, i) => ({ id: `e${i}`, kind: "dictationStarted", date: new Date(NOW - DAY + i).toISOString() })),
    ];
    const s = store(instantFile({ installationId: "i", events }).file);
    await s.load();
    await s.record("dictationStarted");
    expect(s.all()).toHaveLength(2000);
    expect(s.all()[0]!.id).toBe("install");
    expect(await s.recordOnce("installation")).toBeNull();
  });

  it("writes one save after another, a failed one included, and keeps the event of a failed save", async () => {
    const { file, writes } = heldFile({ installationId: "i", events: [] });
    const s = store(file);
    await s.load();
    const first = s.record("dictationStarted");
    const second = s.record("dictationFinished");
    await Promise.resolve();
    expect(writes).toHaveLength(1);
    writes[0]!.fail();
    await expect(first).rejects.toThrow("disk full");
    await new Promise((r) => setTimeout(r, 0));
    expect(writes).toHaveLength(2);
    expect(writes[1]!.value.events.map((e) => e.kind)).toEqual(["dictationStarted", "dictationFinished"]);
    writes[1]!.release();
    await second;
    const cleared = s.removeAll();
    await new Promise((r) => setTimeout(r, 0));
    writes[2]!.release();
    await cleared;
    expect(writes[2]!.value.events).toEqual([]);
  });
});
