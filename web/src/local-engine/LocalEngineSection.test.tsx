import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { LanguageProvider } from "../i18n/LanguageProvider";
import { translate } from "../i18n/translate";
import { installFailureText } from "./install-flow";
import { LocalEngineSection, type LocalEngineSectionProps, LocalEngineSettings } from "./LocalEngineSection";

const READY = { state: "ready" as const, variant: "fast", modelId: "tiny", message: "Whisper local est installé et vérifié." };

function show(overrides: Partial<LocalEngineSectionProps> = {}) {
  const props: LocalEngineSectionProps = {
    whisperModel: null,
    installingWhisper: false,
    whisperProgress: null,
    whisperInstallError: "",
    whisperVariant: "balanced",
    onWhisperVariant: vi.fn(),
    canInstallModel: false,
    onInstallWhisper: vi.fn(),
    onRemoveWhisper: vi.fn(),
    onOpenWhisperManager: vi.fn(),
    ...overrides,
  };
  render(
    <LanguageProvider setting="fr">
      <LocalEngineSection {...props} />
    </LanguageProvider>,
  );
  return props;
}

const primary = () => screen.getAllByRole("button")[0]!;

describe("the local engine section", () => {
  it.each([
    ["checking, installation not allowed", {}, "Vérification de l’installation…", "Installer Whisper local", true],
    ["checking, installation allowed", { canInstallModel: true }, "Vérification de l’installation…", "Installer Whisper local", false],
    ["ready, installation not allowed", { whisperModel: READY }, READY.message, "Réinstaller ou changer de modèle", false],
    ["downloading the engine", { whisperModel: READY, installingWhisper: true }, READY.message, "Téléchargement du moteur…", true],
    [
      "downloading the model",
      { installingWhisper: true, whisperProgress: { artifact: "model" as const, receivedBytes: 1, totalBytes: 4 } },
      "Vérification de l’installation…",
      "Téléchargement du modèle…",
      true,
    ],
  ])("%s", (_name, overrides, status, label, disabled) => {
    show(overrides);
    expect(screen.getByRole("status").textContent).toBe(status);
    expect(primary().textContent).toBe(label);
    expect((primary() as HTMLButtonElement).disabled).toBe(disabled);
  });

  it("draws the progress of the artifact being downloaded and the last failure", () => {
    show({
      installingWhisper: true,
      whisperProgress: { artifact: "runtime", receivedBytes: 25, totalBytes: 100 },
      whisperInstallError: "Le manifeste Whisper est momentanément indisponible.",
    });
    const bar = screen.getByRole("progressbar") as HTMLProgressElement;
    expect(bar.value).toBe(25);
    expect(bar.max).toBe(100);
    expect(bar.getAttribute("aria-label")).toBe("Moteur : 25 %");
    expect(screen.getByRole("alert").textContent).toBe("Le manifeste Whisper est momentanément indisponible.");
    expect((screen.getByRole("combobox") as HTMLSelectElement).disabled).toBe(true);
  });

  it("installs with the chosen quality, deletes only a ready engine and opens the folder", () => {
    const props = show({ whisperModel: READY, whisperVariant: "accurate" });
    fireEvent.click(primary());
    expect(props.onInstallWhisper).toHaveBeenCalledWith("accurate");
    fireEvent.click(screen.getByRole("button", { name: "Supprimer" }));
    expect(props.onRemoveWhisper).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Ouvrir le dossier" }));
    expect(props.onOpenWhisperManager).toHaveBeenCalledTimes(1);
  });

  it("offers no deletion without a ready engine", () => {
    show({ whisperModel: { state: "missing", variant: null, modelId: null, message: "Aucun modèle Whisper vérifié n’est installé." } });
    expect(screen.queryByRole("button", { name: "Supprimer" })).toBeNull();
  });

  it("starts the quality at balanced each time it is shown", () => {
    const onInstallWhisper = vi.fn();
    const section = (
      <LanguageProvider setting="fr">
        <LocalEngineSettings
          whisperModel={READY}
          installingWhisper={false}
          whisperProgress={null}
          whisperInstallError=""
          canInstallModel
          onInstallWhisper={onInstallWhisper}
          onRemoveWhisper={vi.fn()}
          onOpenWhisperManager={vi.fn()}
        />
      </LanguageProvider>
    );
    const first = render(section);
    fireEvent.change(screen.getByRole("combobox"), { target: { value: "accurate" } });
    fireEvent.click(primary());
    expect(onInstallWhisper).toHaveBeenLastCalledWith("accurate");
    first.unmount();
    render(section);
    expect((screen.getByRole("combobox") as HTMLSelectElement).value).toBe("balanced");
  });

  it.each([
    ["fr", "ready", "Whisper local est installé et vérifié."],
    ["en", "ready", "Local Whisper is installed and verified."],
    ["fr", "missing", "Aucun modèle Whisper vérifié n’est installé."],
    ["en", "missing", "No verified Whisper model is installed."],
    ["en", "invalid", "The Whisper files no longer match the signed manifest."],
    ["en", "error", "The state of local Whisper is unknown: Le dossier Whisper est indisponible."],
  ] as const)("writes the %s status line of a %s engine from its state, never the native sentence", (language, state, line) => {
    const message = state === "error" ? "Le dossier Whisper est indisponible." : "phrase native";
    render(
      <LanguageProvider setting={language}>
        <LocalEngineSection
          whisperModel={{ state, variant: null, modelId: null, message }}
          installingWhisper={false}
          whisperProgress={null}
          whisperInstallError=""
          whisperVariant="fast"
          onWhisperVariant={vi.fn()}
          canInstallModel
          onInstallWhisper={vi.fn()}
          onRemoveWhisper={vi.fn()}
          onOpenWhisperManager={vi.fn()}
        />
      </LanguageProvider>,
    );
    expect(screen.getByRole("status").textContent).toBe(line);
  });

  it.each([
    ["fr", "fast,accurate", "La qualité « Équilibré » n’est pas encore disponible au téléchargement. Choisissez : Rapide, Précis."],
    ["en", "fast", "The “Balanced” quality isn’t available for download yet. Choose: Fast."],
    ["en", "", "The “Balanced” quality isn’t available for download yet, nor is any other."],
  ])("names in %s the qualities published besides an unpublished one (%s)", (language, detail, text) => {
    const t = (key: string, params?: Record<string, string | number>) => translate(key, language, params, true);
    const failure = { code: "modelNotYetPublished", message: "Le modèle Whisper pour Linux n’est pas encore disponible au téléchargement.", detail };
    expect(installFailureText(failure, "balanced", t)).toBe(text);
  });

  it("puts the last failure away when another quality is chosen, and shows the next one", () => {
    const section = (failures: number, error: string) => (
      <LanguageProvider setting="fr">
        <LocalEngineSettings
          whisperModel={null}
          installingWhisper={false}
          whisperProgress={null}
          whisperInstallError={error}
          whisperInstallFailures={failures}
          canInstallModel
          onInstallWhisper={vi.fn()}
          onRemoveWhisper={vi.fn()}
          onOpenWhisperManager={vi.fn()}
        />
      </LanguageProvider>
    );
    const shown = render(section(1, "Pas publiée."));
    expect(screen.getByRole("alert").textContent).toBe("Pas publiée.");
    fireEvent.change(screen.getByRole("combobox"), { target: { value: "fast" } });
    expect(screen.queryByRole("alert")).toBeNull();
    shown.rerender(section(2, "Pas publiée."));
    expect(screen.getByRole("alert").textContent).toBe("Pas publiée.");
  });
});
