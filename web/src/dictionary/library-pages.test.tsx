import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { type Library, defaultLibrary } from "../library/library";
import type { PendingUndo } from "../library/undo";
import { LanguageProvider } from "../i18n/LanguageProvider";
import { QuickTextsPage } from "../quick-texts/QuickTextsPage";
import { DictionaryPage } from "./DictionaryPage";
import type { LibraryPagePorts } from "./page-ports";

interface World {
  library: Library;
  files: Map<string, string>;
  notices: string[];
  undos: PendingUndo[];
  copied: string[];
  answer: string | null;
}

function mount(page: "dictionary" | "quickTexts", start: Partial<Library> = {}, addRequest = 0) {
  const world: World = { library: { ...defaultLibrary(), ...start }, files: new Map(), notices: [], undos: [], copied: [], answer: null };
  function Host() {
    const [library, setLibrary] = useState(world.library);
    const ports: LibraryPagePorts = {
      library,
      commit: async (change) => {
        world.library = change(world.library);
        setLibrary(world.library);
      },
      notice: (text) => void world.notices.push(text),
      offerUndo: (undo, text) => {
        world.undos.push(undo);
        world.notices.push(text);
      },
      dialogs: { open: async () => world.answer, save: async () => world.answer },
      readTextFile: async (path) => {
        const text = world.files.get(path);
        if (text === undefined) throw { code: "fileNotFound", message: "Fichier introuvable." };
        return text;
      },
      writeTextFile: async (path, contents) => void world.files.set(path, contents),
      copyText: async (text) => void world.copied.push(text),
      uuid: () => `u${world.notices.length}-${Math.random()}`,
      now: () => new Date("2026-03-01T10:00:00Z"),
    };
    return page === "dictionary" ? <DictionaryPage ports={ports} addRequest={addRequest} /> : <QuickTextsPage ports={ports} addRequest={addRequest} />;
  }
  render(
    <LanguageProvider setting="fr">
      <Host />
    </LanguageProvider>,
  );
  return world;
}

describe("the dictionary page", () => {
  it("imports a CSV chosen in the dialog and exports the list", async () => {
    const world = mount("dictionary");
    world.files.set("/tmp/in.csv", "pronunciation,term\ncube nettes,Kubernetes\n,API\n");
    world.answer = "/tmp/in.csv";
    fireEvent.click(screen.getByRole("button", { name: "Importer une liste" }));
    await waitFor(() => expect(world.notices).toContain("2 termes importés."));
    expect(world.library.dictionaryWords).toEqual(["API", "Kubernetes"]);
    expect(screen.getByText("Quand vous dites « cube nettes »")).toBeInTheDocument();

    world.answer = "/tmp/out.csv";
    fireEvent.click(screen.getByRole("button", { name: "Exporter la liste" }));
    await waitFor(() => expect(world.notices).toContain("Dictionnaire exporté."));
    expect(world.files.get("/tmp/out.csv")).toBe("term,pronunciation\nAPI,\nKubernetes,cube nettes");
  });

  it("shows the import's error and changes nothing", async () => {
    const world = mount("dictionary", { dictionaryWords: ["Alpha"] });
    world.files.set("/tmp/bad.csv", "Term;Pronunciation\nA;b");
    world.answer = "/tmp/bad.csv";
    fireEvent.click(screen.getByRole("button", { name: "Importer une liste" }));
    await waitFor(() => expect(world.notices).toEqual(["Le CSV doit contenir une colonne « term »."]));
    expect(world.library.dictionaryWords).toEqual(["Alpha"]);
  });

  it("keeps the sheet open on a refusal and removes a term only after the question", async () => {
    // The header's add button asks the page for its sheet.
    const world = mount("dictionary", { dictionaryWords: ["Kubernetes"] }, 1);
    const field = screen.getByLabelText("Mot ou expression à reconnaître");
    fireEvent.change(field, { target: { value: "kubernetes" } });
    fireEvent.submit(field.closest("form")!);
    expect(await screen.findByRole("alert")).toHaveTextContent("« kubernetes » est déjà dans le dictionnaire.");

    fireEvent.click(screen.getByRole("button", { name: "Supprimer « Kubernetes »" }));
    expect(world.library.dictionaryWords).toEqual(["Kubernetes"]);
    const question = screen.getByRole("dialog", { name: "Supprimer ce terme ?" });
    await act(async () => fireEvent.click(within(question).getByRole("button", { name: "Supprimer" })));
    expect(world.library.dictionaryWords).toEqual([]);
    expect(world.notices).toContain("« Kubernetes » retiré du dictionnaire.");
  });
});

describe("the quick texts page", () => {
  it("deletes with an undo offered, and copies the raw content", async () => {
    const snippets = [{ id: "a", trigger: "ma signature", content: "**Camille** Martin" }];
    const world = mount("quickTexts", { snippets });
    expect(screen.getByText("Camille Martin")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Copier le texte" }));
    await waitFor(() => expect(world.copied).toEqual(["**Camille** Martin"]));
    expect(world.notices).toContain("Extrait « ma signature » copié.");

    fireEvent.click(screen.getByRole("button", { name: "Supprimer « ma signature »" }));
    const question = screen.getByRole("dialog", { name: "Supprimer ce texte rapide ?" });
    await act(async () => fireEvent.click(within(question).getByRole("button", { name: "Supprimer" })));
    expect(world.library.snippets).toEqual([]);
    expect(world.undos).toMatchObject([{ kind: "snippet", item: snippets[0], index: 0 }]);
    expect(world.notices).toContain("Extrait « ma signature » supprimé.");
  });
});
