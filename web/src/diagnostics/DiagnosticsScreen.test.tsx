import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { DiagnosticsScreen, type DiagnosticsScreenProps } from "./DiagnosticsScreen";

function props(overrides: Partial<DiagnosticsScreenProps> = {}): DiagnosticsScreenProps {
  return {
    shortcutCheck: { state: "ok", detail: "diagnostics.check.shortcutActive", params: { shortcut: "Ctrl+Espace" } },
    dictationCheck: { state: "error", detail: "Micro introuvable." },
    sessionEmail: "dev@tovrelin.test",
    autoInsert: false,
    whisperModel: null,
    onManageWhisper: vi.fn(),
    onReport: vi.fn(async () => undefined),
    onDownloadLogs: vi.fn(async () => undefined),
    ...overrides,
  };
}

const rowTexts = (container: HTMLElement) => [...container.querySelectorAll("li")].map((li) => [li.querySelector("strong")!.className, li.textContent?.trim()]);

describe("the diagnostics page", () => {
  it("shows the five checks in order, the engine as checking until its status arrives", () => {
    const { container, rerender } = render(<DiagnosticsScreen {...props()} />);
    expect(rowTexts(container)).toEqual([
      ["ok", "Raccourci global Actif — Ctrl+Espace"],
      ["warn", "Modèle Whisper vérifié Vérification en cours…"],
      ["error", "Dictée locale (micro + Whisper) Micro introuvable."],
      ["ok", "Compte Tovrelin (actions IA) Connecté — dev@tovrelin.test"],
      ["warn", "Insertion automatique Désactivée — le texte est copié"],
    ]);
    rerender(<DiagnosticsScreen {...props({ whisperModel: { state: "missing", message: "Aucun modèle installé." } })} />);
    expect(rowTexts(container)[1]).toEqual(["error", "Modèle Whisper vérifié Aucun modèle installé."]);
  });

  it("keeps each button busy while its own action runs and gives it back after a failure", async () => {
    let fail!: (error: Error) => void;
    const onDownloadLogs = vi.fn(() => new Promise<void>((_, reject) => (fail = reject)));
    render(<DiagnosticsScreen {...props({ onDownloadLogs })} />);
    fireEvent.click(screen.getByRole("button", { name: "Télécharger tous les logs" }));
    expect(screen.getByRole("button", { name: "Écriture…" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Copier le rapport" })).toBeEnabled();
    await act(async () => fail(new Error("disque plein")));
    expect(screen.getByRole("button", { name: "Télécharger tous les logs" })).toBeEnabled();
  });
});
