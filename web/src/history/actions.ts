// What a history row can do to its entry. Every change takes the live
// library again once its answer is there and touches only its own entry, so
// edits made meanwhile survive and a deleted entry is not brought back.
import type { HistoryEntry, Library } from "../library/library";
import type { DialogPort } from "../shell/ports";
import type { Translate } from "../i18n/translate";
import type { NativeCommands } from "../shell";
import { resolveLinkTitles } from "./model";

export interface HistoryActionPorts {
  commit(change: (library: Library) => Library): Promise<void>;
  native: Pick<NativeCommands, "removeDictationAudio" | "exportDictationAudio" | "readDictationAudio" | "fetchPageTitle" | "copyText">;
  dialogs: DialogPort;
  // The web service's polish operation; null while there is none.
  polish: ((request: { text: string; action: "polish"; style: string }) => Promise<string>) | null;
  preferredStyle(): string;
  notice(text: string): void;
  t: Translate;
  errorText(error: unknown): string;
  forgetAudio(fileName: string): void;
}

export interface HistoryActions {
  remove(entry: HistoryEntry): Promise<void>;
  toggleFlag(entry: HistoryEntry): void;
  undoImprovement(entry: HistoryEntry): void;
  reapplyImprovement(entry: HistoryEntry): Promise<void>;
  fetchLinkTitles(entry: HistoryEntry): Promise<void>;
  exportAudio(entry: HistoryEntry): Promise<void>;
  loadAudio(fileName: string): Promise<Uint8Array>;
  copy(entry: HistoryEntry): Promise<void>;
  // Opens the entry as a new note on the scratchpad; absent where the screen
  // cannot show the scratchpad.
  openInScratchpad?(entry: HistoryEntry): void;
}

const changeEntry = (library: Library, id: string, change: (entry: HistoryEntry) => HistoryEntry): Library => ({
  ...library,
  history: library.history.map((e) => (e.id === id ? change(e) : e)),
});

export function historyActions(p: HistoryActionPorts): HistoryActions {
  const quiet = (promise: Promise<void>) => promise.catch(() => undefined);
  return {
    // A recording that cannot be removed keeps its entry: deleting only the
    // entry would hide a file that stays on disk.
    async remove(entry) {
      if (typeof entry.audioFile === "string" && entry.audioFile !== "") {
        try {
          await p.native.removeDictationAudio({ fileName: entry.audioFile });
        } catch (error) {
          p.notice(p.errorText(error));
          return;
        }
        p.forgetAudio(entry.audioFile);
      }
      await quiet(p.commit((l) => ({ ...l, history: l.history.filter((e) => e.id !== entry.id) })).then(() => p.notice(p.t("history.toast.deleted"))));
    },
    toggleFlag(entry) {
      void quiet(
        p.commit((l) =>
          changeEntry(l, entry.id, (e) => {
            if (e.flagged !== true) return { ...e, flagged: true };
            const { flagged: _, ...rest } = e;
            return rest as HistoryEntry;
          }),
        ),
      );
    },
    undoImprovement(entry) {
      const raw = entry.rawText;
      if (typeof raw !== "string" || raw.trim() === "") return;
      void quiet(p.commit((l) => changeEntry(l, entry.id, (e) => ({ ...e, text: raw }))).then(() => p.notice(p.t("history.toast.aiReverted"))));
    },
    async reapplyImprovement(entry) {
      const raw = entry.rawText;
      if (typeof raw !== "string" || raw.trim() === "") return;
      let answer: string;
      try {
        if (!p.polish) throw { code: "unknown", message: p.t("app.error.aiFailed") };
        answer = (await p.polish({ text: raw, action: "polish", style: p.preferredStyle() })).trim();
      } catch (error) {
        p.notice(typeof error === "object" && error !== null && "code" in error ? p.errorText(error) : p.t("app.error.aiFailed"));
        return;
      }
      if (answer === "") return;
      await quiet(
        p.commit((l) => changeEntry(l, entry.id, (e) => ({ ...e, text: answer, rawText: raw }))).then(() => p.notice(p.t("history.toast.aiReapplied"))),
      );
    },
    async fetchLinkTitles(entry) {
      const result = await resolveLinkTitles(entry.text, (url) => p.native.fetchPageTitle({ url }));
      if (result.resolved === 0) {
        p.notice(p.t("history.toast.linksMissing"));
        return;
      }
      await quiet(p.commit((l) => changeEntry(l, entry.id, (e) => ({ ...e, text: result.text }))).then(() => p.notice(p.t("history.toast.linksFetched"))));
    },
    async exportAudio(entry) {
      if (typeof entry.audioFile !== "string" || entry.audioFile === "") return;
      try {
        const destination = await p.dialogs.save({
          defaultPath: `tovrelin-dictee-${entry.date.slice(0, 10)}.wav`,
          filters: [{ name: p.t("history.dialog.audio"), extensions: ["wav"] }],
        });
        if (typeof destination !== "string") return;
        await p.native.exportDictationAudio({ fileName: entry.audioFile, destination });
        p.notice(p.t("history.toast.audioExported"));
      } catch (error) {
        p.notice(p.errorText(error));
      }
    },
    loadAudio: (fileName) => p.native.readDictationAudio({ fileName }),
    async copy(entry) {
      try {
        await p.native.copyText({ text: entry.text });
        p.notice(p.t("app.toast.textCopied"));
      } catch (error) {
        p.notice(p.errorText(error));
      }
    },
  };
}
