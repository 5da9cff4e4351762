import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { type HistoryEntry, defaultLibrary } from "../library/library";
import type { Backup, PendingRestore } from "../library/backup";
import { LanguageProvider } from "../i18n/LanguageProvider";
import type { HistoryActions } from "./actions";
import { HistoryPage } from "./HistoryPage";

const actions = (): HistoryActions => ({
  remove: vi.fn(async () => undefined),
  toggleFlag: vi.fn(),
  undoImprovement: vi.fn(),
  reapplyImprovement: vi.fn(async () => undefined),
  fetchLinkTitles: vi.fn(async () => undefined),
  exportAudio: vi.fn(async () => undefined),
  loadAudio: vi.fn(async () => new Uint8Array()),
  copy: vi.fn(async () => undefined),
});

function mount(
  history: HistoryEntry[],
  audioFiles: string[] = [],
  a = actions(),
  onError: (text: string) => void = () => undefined,
  backup: Backup | null = null,
) {
  render(
    <LanguageProvider setting="fr">
      <HistoryPage
        library={{ ...defaultLibrary(), history }}
        audioFiles={new Set(audioFiles)}
        actions={a}
        now={() => new Date(2026, 4, 2, 18)}
        onOpenHome={() => undefined}
        onError={onError}
        backup={backup}
        errorText={(e) => (e instanceof Error ? e.message : String((e as { message?: string }).message ?? e))}
      />
    </LanguageProvider>,
  );
  return a;
}

const at = (d: number, h: number) => new Date(2026, 4, d, h).toISOString();

describe("the history tab", () => {
  it("groups days, filters, and resets the filters from the empty result", () => {
    mount([
      { id: "a", date: at(2, 10), text: "Le café est prêt", duration: 3, targetApplication: "gedit" },
      { id: "b", date: at(1, 9), text: "Hier soir", duration: 0 },
      { id: "c", date: "?", text: "Sans date", duration: 0 },
    ]);
    expect(screen.getAllByRole("heading", { level: 3 }).map((h) => h.textContent)).toEqual(["Aujourd’hui1", "Hier1", "Sans date1"]);
    expect(screen.getByText("3 dictées")).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText("Rechercher dans l’historique"), { target: { value: "CAFE" } });
    expect(screen.getByText("1 dictée")).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText("Rechercher dans l’historique"), { target: { value: "rien" } });
    expect(screen.getByText("Aucune dictée ne correspond à « rien »."));
    fireEvent.click(screen.getByRole("button", { name: "Tout afficher" }));
    expect(screen.getByText("3 dictées")).toBeInTheDocument();
  });

  it("switches to the raw text and offers only the actions that apply", () => {
    const a = mount([{ id: "a", date: at(2, 10), text: "Bonjour.", rawText: "bonjour euh", duration: 3, audioFile: "a.wav" }], []);
    fireEvent.click(screen.getByRole("button", { name: "Voir ce que j’ai dit" }));
    expect(screen.getByText("bonjour euh")).toBeInTheDocument();
    // The recording is not in the folder: no playback, no export.
    expect(screen.queryByRole("button", { name: "Écouter l’audio de la dictée" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Plus d’actions" }));
    const menu = screen.getByRole("menu");
    expect(
      within(menu)
        .getAllByRole("menuitem")
        .map((i) => i.textContent),
    ).toEqual(["Annuler les modifications IA", "Réappliquer l’IA", "Supprimer"]);
    expect(within(menu).getAllByRole("menuitem")[0]).toHaveFocus();
    fireEvent.keyDown(menu, { key: "ArrowUp" });
    expect(within(menu).getAllByRole("menuitem")[2]).toHaveFocus();
    fireEvent.click(within(menu).getAllByRole("menuitem")[2]!);
    expect(a.remove).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("plays a present recording and offers its export", () => {
    mount([{ id: "a", date: at(2, 10), text: "Bonjour.", duration: 3, audioFile: "a.wav" }], ["a.wav"]);
    expect(screen.getByRole("button", { name: "Écouter l’audio de la dictée" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Plus d’actions" }));
    expect(screen.getByRole("menuitem", { name: "Exporter l’audio (WAV)" })).toBeInTheDocument();
  });

  it("reports a recording the player refuses once, and offers Play again", async () => {
    // The webview both rejects play() and fires the element's error event.
    const play = vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(function (this: HTMLMediaElement) {
      this.dispatchEvent(new Event("error"));
      return Promise.reject(new Error("The operation is not supported."));
    });
    const urls = { create: vi.fn(() => "blob:x"), revoke: vi.fn() };
    Object.assign(URL, { createObjectURL: urls.create, revokeObjectURL: urls.revoke });
    const errors: string[] = [];
    const a = mount([{ id: "a", date: at(2, 10), text: "Bonjour.", duration: 3, audioFile: "a.wav" }], ["a.wav"], actions(), (text) => errors.push(text));
    fireEvent.click(screen.getByRole("button", { name: "Écouter l’audio de la dictée" }));
    await waitFor(() => expect(errors).toHaveLength(1));
    expect(a.loadAudio).toHaveBeenCalledWith("a.wav");
    expect(urls.revoke).toHaveBeenCalledWith("blob:x");
    expect(screen.getByRole("button", { name: "Écouter l’audio de la dictée" })).toHaveAttribute("aria-pressed", "false");
    await new Promise((r) => setTimeout(r, 20));
    expect(errors).toHaveLength(1);
    play.mockRestore();
  });

  it("keeps the library menu while the history is empty, with the backup's message and question", () => {
    const backup: Backup = {
      message: "Ce fichier n’est pas une sauvegarde Tovrelin.",
      pending: { file: "b.json", impact: { dictations: 0, dictionaryEntries: 2, snippets: 1, scratchpad: 0 }, library: {} as PendingRestore["library"] },
      exportBackup: vi.fn(async () => undefined),
      importBackup: vi.fn(async () => undefined),
      confirmRestore: vi.fn(async () => undefined),
      cancelRestore: vi.fn(),
    };
    mount([], [], actions(), () => undefined, backup);
    expect(screen.getByText("Aucune dictée")).toBeInTheDocument();
    expect(screen.getByRole("status")).toHaveTextContent("Ce fichier n’est pas une sauvegarde Tovrelin.");
    expect(screen.getByRole("alertdialog", { hidden: true })).toHaveTextContent("Restaurer b.json remplace 0 dictées, 2 entrées de dictionnaire et 1 extraits");
    fireEvent.click(screen.getByRole("button", { name: "Importer ou exporter la bibliothèque", hidden: true }));
    fireEvent.click(screen.getByRole("menuitem", { name: "Importer un historique…", hidden: true }));
    expect(backup.importBackup).toHaveBeenCalledTimes(1);
    expect(backup.exportBackup).not.toHaveBeenCalled();
  });
});
