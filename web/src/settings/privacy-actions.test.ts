import { describe, expect, it, vi } from "vitest";
import { translate } from "../i18n/translate";
import { type Library, defaultLibrary } from "../library/library";
import { type PrivacyActionDeps, exportUsageJournal, purgeLocalData } from "./privacy-actions";

const t = (key: string, params?: Record<string, string | number>) => translate(key, "fr", params, true);

function deps(overrides: Partial<PrivacyActionDeps> = {}) {
  const steps: string[] = [];
  const library: Library = {
    ...defaultLibrary(),
    history: [{ id: "h", date: "2026-01-01T00:00:00.000Z", text: "secret", audioFile: null }] as unknown as Library["history"],
    dictionaryWords: ["Tovrelin"],
  };
  const base: PrivacyActionDeps = {
    t,
    notice: vi.fn(),
    journal: { error: vi.fn() },
    save: vi.fn(async () => "/tmp/out.json"),
    writeTextFile: vi.fn(async () => void steps.push("write")),
    confirm: vi.fn(async () => true),
    library: () => library,
    commitWithoutSync: vi.fn(async (next: Library) => void steps.push(`commit:${next.history.length}:${next.dictionaryWords.length}`)),
    purgeDictationAudio: vi.fn(async () => void steps.push("audio")),
    purgeStoreCopies: vi.fn(async () => {
      steps.push("copies");
      return [];
    }),
    clearTranscript: vi.fn(() => void steps.push("transcript")),
    ...overrides,
  };
  return { deps: base, steps };
}

describe("purge of local data", () => {
  it("erases nothing when the system confirmation is cancelled", async () => {
    const { deps: d, steps } = deps({ confirm: vi.fn(async () => false) });
    await purgeLocalData(d);
    expect(d.confirm).toHaveBeenCalledWith(expect.stringContaining("Les réunions restent"));
    expect(steps).toEqual([]);
    expect(d.notice).not.toHaveBeenCalled();
  });

  it("runs every step in turn and says it is done only when all of them were", async () => {
    const { deps: d, steps } = deps();
    await purgeLocalData(d);
    expect(steps).toEqual(["commit:0:0", "audio", "copies", "transcript"]);
    expect(d.notice).toHaveBeenCalledWith("Données locales effacées.");
  });

  it.each<[string, Partial<PrivacyActionDeps>, string]>([
    ["the audio purge failed", { purgeDictationAudio: async () => Promise.reject(new Error("disque plein")) }, "Effacement incomplet : disque plein"],
    [
      "a copy stayed",
      { purgeStoreCopies: async () => ["library-illisible-2026-01-01-00-00-00.json"] },
      "Effacement incomplet : library-illisible-2026-01-01-00-00-00.json",
    ],
  ])("reports a partial failure when %s, after running the other steps", async (_name, overrides, text) => {
    const { deps: d, steps } = deps(overrides);
    await purgeLocalData(d);
    expect(steps).toContain("commit:0:0");
    expect(steps).toContain("transcript");
    expect(d.notice).toHaveBeenCalledWith(text);
  });

  it("only journals a failed deletion of the product metric events", async () => {
    const { deps: d } = deps({
      usage: { installationId: async () => "i", events: async () => [], clearEvents: () => Promise.reject(new Error("store closed")) },
    });
    await purgeLocalData(d);
    expect(d.journal.error).toHaveBeenCalled();
    expect(d.notice).toHaveBeenCalledWith("Données locales effacées.");
  });
});

describe("processing log export", () => {
  it("writes nothing and says nothing when the save dialog is cancelled", async () => {
    const { deps: d } = deps({ save: vi.fn(async () => null) });
    await exportUsageJournal(d);
    expect(d.save).toHaveBeenCalledWith({ defaultPath: "tovrelin-usage.json", filters: [{ name: "JSON", extensions: ["json"] }] });
    expect(d.writeTextFile).not.toHaveBeenCalled();
    expect(d.notice).not.toHaveBeenCalled();
  });

  it("writes the installation id and the events, or an empty log without a metric store", async () => {
    const events = [{ name: "dictation", at: "2026-01-01" }];
    const { deps: d } = deps({ usage: { installationId: async () => "install-1", events: async () => events, clearEvents: async () => undefined } });
    await exportUsageJournal(d);
    expect(d.writeTextFile).toHaveBeenCalledWith("/tmp/out.json", JSON.stringify({ installationId: "install-1", events }, null, 2));
    expect(d.notice).toHaveBeenCalledWith("Journal de traitement");

    const { deps: bare } = deps({ writeTextFile: vi.fn(async () => Promise.reject({ code: "unknown", message: "Disque plein." })) });
    await exportUsageJournal(bare);
    expect(bare.writeTextFile).toHaveBeenCalledWith("/tmp/out.json", '{\n  "installationId": "",\n  "events": []\n}');
    expect(bare.notice).toHaveBeenCalledWith("Disque plein.");
  });
});
