import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { LanguageProvider } from "../i18n/LanguageProvider";
import type { Library } from "../library/library";
import { type FakeNative, fakeNative } from "./fake-ports";
import { Root, type SyncRecorder } from "./Root";

const SESSION = { accessToken: "a", refreshToken: "r", email: "camille@exemple.fr" };
const T0 = "2026-03-05T10:00:00.000Z";

function mount(native: FakeNative, sync?: SyncRecorder) {
  Object.assign(window, { innerWidth: 1280, innerHeight: 800 });
  return render(
    <LanguageProvider setting="fr">
      <Root ports={native.ports} onInterfaceLanguage={() => undefined} onLinuxHost={() => undefined} sync={sync} />
    </LanguageProvider>,
  );
}

const lastWritten = (native: FakeNative) => native.file.written.at(-1) as Library;
const mainNote = (library: Library) => library.notes.find((n) => n.id === "main");

async function openScratchpad() {
  await screen.findByText("Dictée intelligente");
  fireEvent.click(screen.getByRole("button", { name: /^Brouillon/ }));
  return screen.findByRole("textbox", { name: "Contenu de la note" });
}

beforeEach(() => localStorage.clear());

describe("scratchpad in the main window", () => {
  it("writes typing once the field is left, not on every key, and records it for sync once", async () => {
    const native = fakeNative({
      stored: { settings: { onboardingCompletedVersion: 1 }, notes: [{ id: "main", title: "", content: "", updatedAt: T0, versions: [] }] },
      session: SESSION,
    });
    const recorded: Library[] = [];
    mount(native, {
      record: (_previous, next) => {
        recorded.push(next);
        return { library: next, mutations: [] };
      },
    });
    const field = await openScratchpad();
    await waitFor(() => expect(native.file.written.length).toBeGreaterThan(0));
    const writesBefore = native.file.written.length;
    const recordsBefore = recorded.length;
    const text = "Une phrase tapée au clavier, lettre après lettre, pour voir combien de fois le fichier est écrit pendant la frappe. ".slice(0, 40);
    for (let i = 1; i <= text.length; i++) fireEvent.change(field, { target: { value: text.slice(0, i) } });
    expect(field).toHaveValue(text);
    expect(native.file.written.length).toBe(writesBefore);
    fireEvent.blur(field);
    await waitFor(() => expect(mainNote(lastWritten(native))?.content).toBe(text));
    expect(native.file.written.length).toBe(writesBefore + 1);
    expect(recorded.length).toBe(recordsBefore + 1);
  });

  it("writes pending typing before telling the tray's Quit to go on", async () => {
    const native = fakeNative({
      stored: { settings: { onboardingCompletedVersion: 1 }, notes: [{ id: "main", title: "", content: "", updatedAt: T0, versions: [] }] },
      session: SESSION,
      answers: { ready_to_quit: null },
    });
    mount(native);
    const field = await openScratchpad();
    fireEvent.change(field, { target: { value: "les derniers mots" } });
    await waitFor(() => expect(native.log).toContain("listen:quit-requested"));
    native.emit("quit-requested", {});
    await waitFor(() => expect(native.log.at(-1)).toBe("ready_to_quit"));
    expect(native.log.at(-2)).toBe("store:write");
    expect(mainNote(lastWritten(native))?.content).toBe("les derniers mots");
  });

  it("keeps a version, restores it keeping the replaced text, and opens a history entry as a note", async () => {
    const native = fakeNative({
      stored: {
        settings: { onboardingCompletedVersion: 1 },
        notes: [{ id: "main", title: "", content: "premier jet", updatedAt: T0, versions: [] }],
        history: [{ id: "h1", date: T0, text: "Texte de l’historique", duration: 2 }],
      },
      session: SESSION,
    });
    mount(native);
    const field = await openScratchpad();
    fireEvent.click(screen.getByRole("button", { name: "Garder une copie" }));
    expect(await screen.findByText("Version enregistrée.")).toBeInTheDocument();
    fireEvent.change(field, { target: { value: "second jet" } });
    fireEvent.click(screen.getByRole("button", { name: "Revenir à cette version" }));
    await waitFor(() => expect(mainNote(lastWritten(native))?.content).toBe("premier jet"));
    expect(mainNote(lastWritten(native))?.versions.map((v) => v.content)).toEqual(["second jet", "premier jet"]);

    fireEvent.click(screen.getByRole("button", { name: /^Accueil/ }));
    fireEvent.click(await screen.findByRole("button", { name: "Tout voir" }));
    fireEvent.click(await screen.findByRole("button", { name: "Plus d’actions" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "Ouvrir dans Brouillon" }));
    expect(await screen.findByRole("textbox", { name: "Contenu de la note" })).toHaveValue("Texte de l’historique");
    const list = screen.getByRole("navigation", { name: "Notes" });
    expect(within(list).getAllByRole("button", { current: true })).toHaveLength(1);
    await waitFor(() => expect(lastWritten(native).notes).toHaveLength(2));
  });

  // The AI service answers once the test lets it.
  function polishService() {
    const sent: Record<string, unknown>[] = [];
    let answer: (text: string) => void = () => undefined;
    const fetch = async (url: string, init: RequestInit) => {
      const path = new URL(url).pathname;
      if (path !== "/api/polish") return new Response(JSON.stringify({ memberships: [] }), { status: 200 });
      sent.push(JSON.parse(String(init.body)) as Record<string, unknown>);
      const text = await new Promise<string>((resolve) => (answer = resolve));
      return new Response(JSON.stringify({ text }), { status: 200 });
    };
    return { sent, fetch, answer: (text: string) => answer(text) };
  }

  it.each([
    ["replaces the text and keeps the previous one as a version", false, "Résumé court.", ["Un long texte à résumer."]],
    ["leaves a text edited during the call alone", true, "Un long texte à résumer, modifié.", []],
  ])("a rewrite %s", async (_case, editMeanwhile, content, versions) => {
    const web = polishService();
    const native = fakeNative({
      stored: {
        settings: { onboardingCompletedVersion: 1, preferredStyle: "Formel" },
        notes: [{ id: "main", title: "", content: "Un long texte à résumer.", updatedAt: T0, versions: [] }],
        writingSamples: [{ id: "s1", title: "Mail", text: "Bonjour Camille," }],
      },
      session: SESSION,
      answers: { copy_text: null },
      account: { fetch: web.fetch },
    });
    mount(native);
    const field = await openScratchpad();
    fireEvent.click(screen.getByRole("button", { name: "Résumer" }));
    await waitFor(() => expect(web.sent).toHaveLength(1));
    expect(web.sent[0]).toMatchObject({ text: "Un long texte à résumer.", action: "summarize", style: "Formel", writingSamples: ["Bonjour Camille,"] });
    expect(screen.getByRole("button", { name: "Rendre plus court" })).toBeDisabled();
    if (editMeanwhile) fireEvent.change(field, { target: { value: "Un long texte à résumer, modifié." } });
    web.answer("Résumé court.");
    expect(
      await screen.findByText(editMeanwhile ? "Le texte a changé depuis la transformation : rien n’a été remplacé." : "Résumer terminé."),
    ).toBeInTheDocument();
    expect(field).toHaveValue(content);
    fireEvent.blur(field);
    await waitFor(() => expect(mainNote(lastWritten(native))?.content).toBe(content));
    expect(mainNote(lastWritten(native))?.versions.map((v) => v.content)).toEqual(versions);
  });

  it("shows the empty state after the last note is deleted", async () => {
    const native = fakeNative({
      stored: { settings: { onboardingCompletedVersion: 1 }, notes: [{ id: "n1", title: " Courses ", content: "lait", updatedAt: T0, versions: [] }] },
      session: SESSION,
    });
    mount(native);
    await openScratchpad();
    fireEvent.click(screen.getByRole("button", { name: "Supprimer Courses" }));
    fireEvent.click(screen.getByRole("button", { name: "Confirmer" }));
    expect(await screen.findByText("Une page pour ce qui n’est pas encore une note")).toBeInTheDocument();
    await waitFor(() => expect(lastWritten(native).notes).toEqual([]));
  });
});
