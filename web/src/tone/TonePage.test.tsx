import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { LanguageProvider } from "../i18n/LanguageProvider";
import { type Library, defaultLibrary } from "../library/library";
import { TonePage } from "./TonePage";

function mount(change: Partial<Library> = {}, target: { name: string; executable: string | null } | null = null) {
  let library: Library = { ...defaultLibrary(), ...change };
  const notices: string[] = [];
  const commit = async (f: (l: Library) => Library) => {
    library = f(library);
    view.rerender(page());
  };
  const page = () => (
    <LanguageProvider setting="fr">
      <TonePage
        library={library}
        policy={{ disableAutoTone: false, disableCloudTranscription: false }}
        target={target}
        commit={commit}
        notice={(text) => notices.push(text)}
        uuid={() => `id${library.writingSamples.length + library.dictationModeRules.length}`}
        onOpenTransforms={() => undefined}
      />
    </LanguageProvider>
  );
  const view = render(page());
  return { current: () => library, notices };
}

describe("TonePage", () => {
  it.each([
    ["this program", { name: "Tovrelin", executable: "/usr/bin/tovrelin" }, false],
    ["a target with a profile", { name: "Gedit", executable: "/usr/bin/gedit" }, false],
    ["a new target", { name: "Gedit", executable: "/usr/local/bin/gedit-2" }, true],
  ])("offers to add %s: %s", (_case, target, offered) => {
    mount({ applicationStyleProfiles: [{ bundleIdentifier: "gedit", applicationName: "Gedit", style: "Clair" }] }, target);
    expect(screen.queryByRole("button", { name: /^Ajouter (Tovrelin|Gedit)$/ }) !== null).toBe(offered);
  });

  it("adds the target's profile under its base name with its effective style", async () => {
    const page = mount({ settings: { ...defaultLibrary().settings, preferredStyle: "Formel" } }, { name: "Éditeur", executable: "/usr/bin/gedit" });
    fireEvent.click(screen.getByRole("button", { name: "Ajouter Éditeur" }));
    await waitFor(() => expect(page.current().applicationStyleProfiles).toEqual([{ bundleIdentifier: "gedit", applicationName: "Éditeur", style: "Formel" }]));
  });

  it("refuses a 4,001-character sample and keeps it in the field", () => {
    mount();
    fireEvent.click(screen.getByText("Réglages avancés"));
    fireEvent.change(screen.getByLabelText("Titre"), { target: { value: "Mail" } });
    const text = screen.getAllByRole("textbox").find((e) => e.tagName === "TEXTAREA" && e.closest(".tone-samples"))!;
    fireEvent.change(text, { target: { value: "x".repeat(4001) } });
    fireEvent.click(screen.getByRole("button", { name: "Ajouter un exemple" }));
    expect(screen.getByRole("alert")).toHaveTextContent("Un exemple ne peut pas dépasser 4000 caractères.");
    expect(text).toHaveValue("x".repeat(4001));
  });

  it("shows the rule that wins over a category profile, and the empty choice removes the profile", async () => {
    const page = mount({
      categoryStyleProfiles: [{ category: "email", style: "Clair" }],
      dictationModeRules: [{ id: "r1", name: "Partout", trigger: { kind: "fallback" }, writingStyle: "Formel" }],
    });
    expect(screen.getByText("Ignoré ici : la règle « Partout » des options avancées passe avant.")).toBeInTheDocument();
    fireEvent.change(screen.getByRole("combobox", { name: /Style pour : .*mail/i }), { target: { value: "" } });
    await waitFor(() => expect(page.current().categoryStyleProfiles).toEqual([]));
  });
});
