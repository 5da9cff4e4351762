import { render, screen } from "@testing-library/react";
import { memo } from "react";
import { describe, expect, it } from "vitest";
import { LanguageProvider, useLanguage } from "./LanguageProvider";
import { stringsOf } from "./split";
import { TABLE } from "./table";
import { installStrings } from "./translate";

// Memoised, so that only a change of the provider's value re-renders it.
const Probe = memo(function Probe() {
  const { t, language } = useLanguage();
  return (
    <>
      <p data-testid="home">{t("nav.section.home")}</p>
      <p data-testid="host">{t("error.native.sessionVaultRequiresWindows")}</p>
      <p data-testid="language">{language}</p>
    </>
  );
});

const tree = (setting: string, linuxHost?: boolean) => (
  <LanguageProvider setting={setting} linuxHost={linuxHost}>
    <Probe />
  </LanguageProvider>
);

describe("language provider", () => {
  it("re-renders its readers when the interface language changes", () => {
    const { rerender } = render(tree("fr", true));
    expect(screen.getByTestId("home")).toHaveTextContent("Accueil");
    expect(document.documentElement.lang).toBe("fr");
    rerender(tree("en", true));
    expect(screen.getByTestId("home")).toHaveTextContent("Home");
    expect(screen.getByTestId("language")).toHaveTextContent("en");
    expect(document.documentElement.lang).toBe("en");
  });

  it("re-renders its readers with the host's wording when the host changes", () => {
    const { rerender } = render(tree("fr", false));
    expect(screen.getByTestId("host")).toHaveTextContent("Windows");
    rerender(tree("fr", true));
    expect(screen.getByTestId("host")).toHaveTextContent("Le coffre de session nécessite le trousseau de clés du système.");
    rerender(tree("fr", false));
    expect(screen.getByTestId("host")).toHaveTextContent("Windows");
  });

  it("keeps the page's language until the chosen one's texts have loaded, then switches whole", async () => {
    installStrings("fr", null);
    try {
      const { rerender } = render(tree("en", true));
      rerender(tree("fr", true));
      expect(screen.getByTestId("home")).toHaveTextContent("Home");
      expect(document.documentElement.lang).toBe("en");
      expect(await screen.findByText("Accueil")).toBeInTheDocument();
      expect(screen.getByTestId("host")).toHaveTextContent("Le coffre de session nécessite le trousseau de clés du système.");
      expect(screen.getByTestId("language")).toHaveTextContent("fr");
      expect(document.documentElement.lang).toBe("fr");
    } finally {
      installStrings("fr", stringsOf(TABLE, "fr"));
    }
  });
});
