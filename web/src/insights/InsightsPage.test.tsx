import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { LanguageProvider } from "../i18n/LanguageProvider";
import { InsightsPage } from "./InsightsPage";

const now = new Date(2026, 4, 20, 12);
const mount = (history: Parameters<typeof InsightsPage>[0]["history"]) =>
  render(
    <LanguageProvider setting="fr">
      <InsightsPage history={history} now={now} onOpenHome={() => undefined} />
    </LanguageProvider>,
  );

describe("the insights tab", () => {
  it("asks for a first dictation when there is none", () => {
    mount([]);
    expect(screen.getByText("Vos statistiques apparaîtront après votre première dictée.")).toBeInTheDocument();
  });

  it("shows the readings, a 26-week calendar and the shares", () => {
    const day = (d: number) => new Date(2026, 4, d, 9).toISOString();
    mount([
      { id: "a", date: day(20), text: "un deux trois", duration: 20, targetApplication: "gedit", provider: "localWhisper", firstResultMilliseconds: 400 },
      { id: "b", date: day(19), text: "quatre cinq", duration: 12, rawText: "quatre euh cinq", provider: "localWhisper" },
    ]);
    expect(screen.getByText("Vous avez déjà dicté aujourd’hui.")).toBeInTheDocument();
    expect(screen.getByRole("group", { name: "Calendrier des jours de dictée sur 26 semaines" }).children).toHaveLength(26);
    expect(screen.getAllByText("2 jours")).toHaveLength(3);
    expect(screen.getByText("gedit")).toBeInTheDocument();
    expect(screen.getByText("App inconnue")).toBeInTheDocument();
    // 5 words over 32 s of speech.
    expect(screen.getByText("9")).toBeInTheDocument();
  });
});
