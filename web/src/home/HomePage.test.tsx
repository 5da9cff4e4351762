import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { type HistoryEntry, defaultLibrary } from "../library/library";
import { LanguageProvider } from "../i18n/LanguageProvider";
import { initialReadiness } from "../readiness/model";
import { HomePage, type HomePageProps } from "./HomePage";

function mount(history: HistoryEntry[], change: Partial<HomePageProps> = {}) {
  const props: HomePageProps = {
    library: { ...defaultLibrary(), history },
    view: { recording: false, busy: false, status: "state.dictation.idle", transcript: "", elapsed: 0 },
    readiness: { ...initialReadiness, state: "ready", canStart: true },
    readinessMessage: "Prêt",
    whisper: { state: "ready" },
    whisperSupported: true,
    platform: "linux",
    workspace: { width: 1400, height: 1000 },
    onToggleDictation: vi.fn(),
    onCancelDictation: vi.fn(),
    onReinsert: vi.fn(),
    onCopy: vi.fn(),
    onDeleteEntry: vi.fn(),
    onTranscript: vi.fn(),
    onOpenActivity: vi.fn(),
    onSettings: vi.fn(),
    ...change,
  };
  const view = render(
    <LanguageProvider setting="fr">
      <HomePage {...props} />
    </LanguageProvider>,
  );
  return { props, view };
}

describe("the home page", () => {
  it("shows a blank newest entry as failed, without reinsert, copy or edit", () => {
    mount([
      { id: "a", date: new Date().toISOString(), text: "  ", duration: 1 },
      { id: "b", date: new Date().toISOString(), text: "Bonjour", duration: 1 },
    ]);
    expect(screen.getByText("Cette dictée n’a pas abouti.")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Réinsérer" })).toBeNull();
    const copies = screen.getAllByRole("button", { name: "Copier" });
    expect(copies.map((b) => (b as HTMLButtonElement).disabled)).toEqual([true, false]);
    expect(screen.getAllByRole("button", { name: "Retoucher dans le brouillon" })).toHaveLength(1);
  });

  it("shows a pending command's before and after and hands the choice back", () => {
    const onCommandPreview = vi.fn();
    mount([], {
      view: {
        recording: false,
        busy: false,
        status: "state.dictation.idle",
        transcript: "Hello",
        elapsed: 0,
        commandPreview: { original: "Bonjour", transformed: "Hello", expiresAt: Date.now() + 60_000 },
      },
      onCommandPreview,
    });
    const card = screen.getByRole("region", { name: "Aperçu Command Mode" });
    expect(card).toHaveTextContent("AvantBonjourAprèsHello");
    fireEvent.click(screen.getByRole("button", { name: "Insérer" }));
    fireEvent.click(screen.getByRole("button", { name: "Annuler" }));
    expect(onCommandPreview.mock.calls).toEqual([["insert"], ["cancel"]]);
  });

  it("replaces the summary with the transcript until the user goes back", () => {
    const { props, view } = mount([{ id: "a", date: new Date().toISOString(), text: "Bonjour", duration: 1 }], {
      view: { recording: false, busy: false, status: "state.dictation.idle", transcript: "Bonjour", elapsed: 0 },
    });
    expect(screen.getByRole("heading", { name: "Votre dictée" })).toBeInTheDocument();
    expect(screen.queryByRole("heading", { name: "Vos dernières dictées" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Revenir à l’accueil" }));
    expect(screen.getByRole("heading", { name: "Vos dernières dictées" })).toBeInTheDocument();
    // The same text asked for again from its row shows the card again.
    fireEvent.click(screen.getByRole("button", { name: "Retoucher dans le brouillon" }));
    expect(screen.getByRole("heading", { name: "Votre dictée" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Revenir à l’accueil" }));
    // A new dictation shows the card again.
    view.rerender(
      <LanguageProvider setting="fr">
        <HomePage {...props} view={{ ...props.view, recording: true, transcript: "" }} />
      </LanguageProvider>,
    );
    expect(screen.getByRole("heading", { name: "À l’écoute" })).toBeInTheDocument();
  });

  it("hides the model chip for the cloud engine and explains a blocking local engine", () => {
    const base = defaultLibrary();
    const local = mount([], { library: { ...base, settings: { ...base.settings, asrEngine: "local" } }, whisper: { state: "missing" } });
    expect(screen.getByText("Non installé")).toBeInTheDocument();
    expect(screen.getByText(/la dictée échouera tant qu’aucun modèle n’est installé/)).toBeInTheDocument();
    local.view.unmount();
    mount([], { library: { ...base, settings: { ...base.settings, asrEngine: "cloud" } }, whisper: { state: "missing" } });
    expect(screen.queryByText("Modèle local")).toBeNull();
  });

  it("shows the cover on a first run in a roomy window, the dashboard once there is a dictation", () => {
    const first = mount([]);
    expect(screen.getByRole("button", { name: "Démarrer la dictée" })).toBeInTheDocument();
    expect(screen.getByText("Votre première dictée apparaîtra ici.")).toBeInTheDocument();
    first.view.unmount();
    mount([{ id: "a", date: new Date().toISOString(), text: "Bonjour", duration: 1 }]);
    expect(screen.queryByRole("button", { name: "Démarrer la dictée" })).toBeNull();
    expect(screen.getByRole("heading", { name: "Vos dernières dictées" })).toBeInTheDocument();
  });

  it("guides the microphone permission on the cover of a tall window", () => {
    mount([], { workspace: { width: 1400, height: 1100 }, readiness: { ...initialReadiness, state: "blocked", blocker: "microphone", canStart: false } });
    expect(screen.getByRole("img", { name: /Démonstration : dans .*Son › Entrée, activez l’interrupteur de Tovrelin\./ })).toBeInTheDocument();
    expect(screen.getByText(/Ce bureau n’a pas d’interrupteur par application/)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Démarrer la dictée" })).toBeDisabled();
  });

  // The header's chip and the microphone chip both read the readiness model:
  // a status a past dictation left behind never contradicts it.
  const ready = { ...initialReadiness, state: "ready" as const, canStart: true };
  const noMicrophone = { ...initialReadiness, state: "blocked" as const, blocker: "microphone" as const, canStart: false };
  it.each([
    ["a past failure's “unavailable”, now ready", "dictation.status.captureUnavailable", ready, "Prêt à dicter", "Prêt"],
    ["a past refusal for the microphone, now ready", "home.readiness.microphoneUnavailable", ready, "Prêt à dicter", "Prêt"],
    [
      "a past failure, the microphone gone since",
      "dictation.status.captureUnavailable",
      noMicrophone,
      "Action requise",
      "Aucun microphone disponible : la dictée est impossible.",
    ],
    ["a cancellation, which says nothing of readiness", "dictation.status.cancelled", ready, "Dictée annulée.", "Prêt"],
  ])("shows one readiness: %s", (_name, status, readiness, header, microphone) => {
    mount([{ id: "a", date: new Date().toISOString(), text: "Bonjour", duration: 1 }], {
      view: { recording: false, busy: false, status, transcript: "", elapsed: 0 },
      readiness,
    });
    expect(document.querySelector(".home-chip")).toHaveTextContent(header);
    expect(screen.getByText("Microphone", { selector: ".home-status-chip strong" }).parentElement).toHaveTextContent(microphone);
  });
});
