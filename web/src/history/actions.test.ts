import { describe, expect, it } from "vitest";
import { type HistoryEntry, type Library, defaultLibrary } from "../library/library";
import { createCommands } from "../shell";
import { historyActions } from "./actions";

function harness(
  answers: Record<string, (args: Record<string, unknown>) => unknown>,
  entries: HistoryEntry[],
  polish: ((r: { text: string }) => Promise<string>) | null = null,
) {
  let library: Library = { ...defaultLibrary(), history: entries };
  const notices: string[] = [];
  const forgotten: string[] = [];
  const calls: string[] = [];
  const actions = historyActions({
    commit: async (change) => void (library = change(library)),
    native: createCommands(async (command, args) => {
      calls.push(command);
      const answer = answers[command];
      if (!answer) throw { code: "unknown", message: "indisponible", detail: command };
      return answer(args);
    }),
    dialogs: { open: async () => null, save: async () => "/tmp/sortie.wav" },
    polish,
    preferredStyle: () => "neutral",
    notice: (text) => void notices.push(text),
    t: (key) => key,
    errorText: (error) => (error as { message: string }).message,
    forgetAudio: (name) => void forgotten.push(name),
  });
  return { actions, notices, forgotten, calls, library: () => library };
}

const entry = (extra: Partial<HistoryEntry> = {}): HistoryEntry => ({ id: "e", date: "2026-05-02T10:00:00Z", text: "Bonjour.", duration: 2, ...extra });

describe("history actions", () => {
  it("deletes the entry with its recording, and keeps both when the recording cannot be removed", async () => {
    const ok = harness({ remove_dictation_audio: () => null }, [entry({ audioFile: "e.wav" })]);
    await ok.actions.remove(ok.library().history[0]!);
    expect([ok.library().history, ok.forgotten, ok.notices]).toEqual([[], ["e.wav"], ["history.toast.deleted"]]);

    const refused = harness(
      { remove_dictation_audio: () => Promise.reject({ code: "audioRemoveFailed", message: "Le fichier audio n’a pas pu être supprimé." }) },
      [entry({ audioFile: "e.wav" })],
    );
    await refused.actions.remove(refused.library().history[0]!);
    expect(refused.library().history).toHaveLength(1);
    expect(refused.forgotten).toEqual([]);
    expect(refused.notices).toEqual(["Le fichier audio n’a pas pu être supprimé."]);
  });

  it("undoes and reapplies the improvement, keeping the raw text", async () => {
    const h = harness({}, [entry({ text: "Bonjour.", rawText: "bonjour" })], async ({ text }) => `  ${text.toUpperCase()} `);
    h.actions.undoImprovement(h.library().history[0]!);
    await Promise.resolve();
    expect(h.library().history[0]).toMatchObject({ text: "bonjour", rawText: "bonjour" });
    await h.actions.reapplyImprovement(h.library().history[0]!);
    expect(h.library().history[0]).toMatchObject({ text: "BONJOUR", rawText: "bonjour" });
    expect(h.notices).toEqual(["history.toast.aiReverted", "history.toast.aiReapplied"]);
  });

  it("says so when no service can polish, and changes nothing", async () => {
    const h = harness({}, [entry({ rawText: "bonjour" })]);
    await h.actions.reapplyImprovement(h.library().history[0]!);
    expect(h.library().history[0]!.text).toBe("Bonjour.");
    expect(h.notices).toEqual(["app.error.aiFailed"]);
  });

  it("fetches link titles into the entry it was asked for, deleted meanwhile or not", async () => {
    const h = harness({ fetch_page_title: () => "Exemple" }, [entry({ text: "Voir https://exemple.fr." })]);
    await h.actions.fetchLinkTitles(h.library().history[0]!);
    expect(h.library().history[0]!.text).toBe("Voir Exemple — https://exemple.fr.");
    const gone = harness({ fetch_page_title: () => "Exemple" }, []);
    await gone.actions.fetchLinkTitles(entry({ text: "https://exemple.fr" }));
    expect(gone.library().history).toEqual([]);
    const none = harness({}, [entry({ text: "https://exemple.fr" })]);
    await none.actions.fetchLinkTitles(none.library().history[0]!);
    expect(none.notices).toEqual(["history.toast.linksMissing"]);
  });

  it("exports the recording where the save dialog says", async () => {
    let asked: unknown = null;
    const h = harness({ export_dictation_audio: (args) => void (asked = args) }, [entry({ audioFile: "e.wav" })]);
    await h.actions.exportAudio(h.library().history[0]!);
    expect(asked).toEqual({ fileName: "e.wav", destination: "/tmp/sortie.wav" });
    expect(h.notices).toEqual(["history.toast.audioExported"]);
  });

  it("stars and unstars without leaving a false flag behind", async () => {
    const h = harness({}, [entry()]);
    h.actions.toggleFlag(h.library().history[0]!);
    await Promise.resolve();
    expect(h.library().history[0]!.flagged).toBe(true);
    h.actions.toggleFlag(h.library().history[0]!);
    await Promise.resolve();
    expect("flagged" in h.library().history[0]!).toBe(false);
  });
});
