import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { LanguageProvider } from "../i18n/LanguageProvider";
import { translate } from "../i18n/translate";
import { CommandPalette, type CommandPaletteProps } from "./CommandPalette";
import { PAGES } from "../ui/navigation";
import { type PaletteInputs, type PalettePage, matchesPaletteQuery, paletteEntries } from "./model";

const READY: PaletteInputs = { isRecording: false, hasHistory: true, canStart: true, blockedReasonKey: "", canReinsert: true, hasText: true };
const MIC = "home.readiness.microphoneUnavailable";
const t = (key: string) => translate(key, "fr");
const PAGES_SHOWN: readonly PalettePage[] = PAGES.map((page) => ({ page, icon: "grid" }));
const entry = (inputs: Partial<PaletteInputs>, id: string) => paletteEntries({ ...READY, ...inputs }, PAGES_SHOWN, t).find((e) => e.id === id)!;

describe("palette entries", () => {
  it("lists four actions, twelve pages and five rewrites, in order", () => {
    const ids = paletteEntries(READY, PAGES_SHOWN, t).map((e) => e.id);
    expect(ids.slice(0, 4)).toEqual(["action.toggleDictation", "action.copyLast", "action.reinsertLast", "action.searchHistory"]);
    expect(ids.filter((id) => id.startsWith("section."))).toHaveLength(12);
    expect(ids.slice(-5)).toEqual(["command.email", "command.summarize", "command.concise", "command.removeFillers", "command.numberedList"]);
  });

  it.each([
    [
      "recording keeps Stop enabled despite a blocked readiness",
      { isRecording: true, canStart: false, blockedReasonKey: MIC },
      "action.toggleDictation",
      "Arrêter la dictée",
      true,
      "Finaliser et insérer le texte entendu",
    ],
    [
      "a blocked start shows its reason",
      { canStart: false, blockedReasonKey: MIC },
      "action.toggleDictation",
      "Démarrer une dictée",
      false,
      "Aucun microphone disponible : la dictée est impossible.",
    ],
    [
      "an empty history disables copy",
      { hasHistory: false, canReinsert: false },
      "action.copyLast",
      "Copier la dernière dictée",
      false,
      "Aucune dictée disponible",
    ],
    [
      "an empty history disables reinsert",
      { hasHistory: false, canReinsert: false },
      "action.reinsertLast",
      "Réinsérer la dernière dictée",
      false,
      "Aucune dictée disponible",
    ],
    [
      "a blank newest text disables only reinsert",
      { canReinsert: false },
      "action.copyLast",
      "Copier la dernière dictée",
      true,
      "Placer le dernier texte dans le presse-papiers",
    ],
    ["no text disables the rewrites", { hasText: false }, "command.summarize", "Résumer", false, "Dictez ou saisissez d’abord un texte"],
  ])("%s", (_case, inputs, id, title, enabled, detail) => {
    expect(entry(inputs, id)).toMatchObject({ title, enabled, detail });
  });

  it.each([
    ["part of a blocked start's reason", "aucun micro", { canStart: false, blockedReasonKey: MIC }, "action.toggleDictation", true],
    ["a page typed without its accents", "reglages", {}, "section.settings", true],
    ["a page typed with accents it does not have", "diagnôstics", {}, "section.diagnostics", true],
    ["a detail in capitals", "  CONFIGURER ", {}, "section.settings", true],
    ["another page's name", "reglages", {}, "section.home", false],
  ])("matches %s", (_case, query, inputs, id, matches) => {
    expect(matchesPaletteQuery(entry(inputs, id), query)).toBe(matches);
  });
});

function mount(overrides: Partial<CommandPaletteProps> = {}) {
  const props: CommandPaletteProps = { ...READY, open: true, pages: PAGES_SHOWN, onSelect: vi.fn(), onCommand: vi.fn(), onClose: vi.fn(), ...overrides };
  render(
    <LanguageProvider setting="fr">
      <CommandPalette {...props} />
    </LanguageProvider>,
  );
  return { props, field: screen.getByRole("combobox", { name: "Rechercher une page ou une action" }) };
}

describe("CommandPalette", () => {
  it("wraps from the last entry to the first and runs the active one with Enter", () => {
    const { props, field } = mount();
    expect(field).toHaveFocus();
    expect(field).toHaveAttribute("aria-activedescendant", "palette-option-action.toggleDictation");
    fireEvent.keyDown(field, { key: "ArrowUp" });
    expect(field).toHaveAttribute("aria-activedescendant", "palette-option-command.numberedList");
    fireEvent.keyDown(field, { key: "ArrowDown" });
    expect(field).toHaveAttribute("aria-activedescendant", "palette-option-action.toggleDictation");
    fireEvent.change(field, { target: { value: "brouillon" } });
    expect(screen.getByRole("option", { selected: true })).toHaveTextContent("Brouillon");
    fireEvent.keyDown(field, { key: "Enter" });
    expect(props.onSelect).toHaveBeenCalledWith({ kind: "section", section: "scratchpad" });
  });

  it("does nothing on Enter over a disabled entry", () => {
    const { props, field } = mount({ hasText: false });
    fireEvent.change(field, { target: { value: "résumer" } });
    fireEvent.keyDown(field, { key: "Enter" });
    fireEvent.click(screen.getByRole("option", { name: /Résumer/ }));
    expect(props.onCommand).not.toHaveBeenCalled();
    expect(props.onClose).not.toHaveBeenCalled();
  });

  it("makes a hovered option active, runs a clicked command, and shows the empty result", () => {
    const { props, field } = mount();
    const list = screen.getByRole("listbox", { name: "Rechercher une page ou une action" });
    expect(field).toHaveAttribute("aria-controls", list.id);
    const option = screen.getByRole("option", { name: /Créer une liste numérotée/ });
    fireEvent.mouseMove(option);
    expect(field).toHaveAttribute("aria-activedescendant", "palette-option-command.numberedList");
    fireEvent.click(option);
    expect(props.onCommand).toHaveBeenCalledWith("numberedList");
    fireEvent.change(field, { target: { value: "zzz" } });
    expect(screen.getByText("Aucun résultat")).toBeInTheDocument();
    expect(field).not.toHaveAttribute("aria-activedescendant");
  });

  it("draws each group heading once, before its first entry", () => {
    mount();
    expect(screen.getAllByText(/^(Agir maintenant|Naviguer|Transformer le texte actuel)$/).map((h) => h.textContent)).toEqual([
      "Agir maintenant",
      "Naviguer",
      "Transformer le texte actuel",
    ]);
  });
});
