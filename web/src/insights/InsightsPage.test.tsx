import { render, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { LanguageProvider } from "../i18n/LanguageProvider";
import type { MetricEvent } from "../metrics/model";
import { InsightsPage } from "./InsightsPage";

const now = new Date(2026, 4, 20, 12);
const mount = (history: Parameters<typeof InsightsPage>[0]["history"], metricEvents: MetricEvent[] = []) =>
  render(
    <LanguageProvider setting="fr">
      <InsightsPage history={history} metricEvents={metricEvents} now={now} onOpenHome={() => undefined} />
    </LanguageProvider>,
  );

let serial = 0;
const event = (kind: MetricEvent["kind"], minutesAgo: number, fields: Partial<MetricEvent> = {}): MetricEvent => ({
  id: `e${++serial}`,
  kind,
  date: new Date(now.getTime() - minutesAgo * 60_000).toISOString(),
  ...fields,
});

// The value and its tone of a fact of the technical details, by its label.
function fact(label: string): { value: string; tone: string | null; hint: string } {
  const term = screen.getByText(label, { selector: "dt" });
  const detail = term.nextElementSibling as HTMLElement;
  const strong = within(detail).getByText((_, element) => element?.tagName === "STRONG");
  return { value: strong.textContent ?? "", tone: strong.getAttribute("data-tone"), hint: detail.querySelector(".setting-hint")?.textContent ?? "" };
}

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

  const twenty = Array.from({ length: 20 }, (_, i) => event("dictationFinished", i, { firstResultMilliseconds: (i + 1) * 100, finalResultMilliseconds: 900 }));
  it.each([
    ["p95 of 100…2,000 ms over its budget", twenty, /^1.900 ms$/, "error", /^900 ms$/, "ok", "20 dictées mesurées"],
    [
      "one first result of 1,000 ms",
      [event("dictationFinished", 1, { firstResultMilliseconds: 1000 })],
      /^1.000 ms$/,
      "ok",
      /^Pas encore mesuré$/,
      "ok",
      "1 dictée mesurée",
    ],
    [
      "a final result over 3,000 ms",
      [event("dictationFinished", 1, { finalResultMilliseconds: 3200 })],
      /^Pas encore mesuré$/,
      "ok",
      /^3.200 ms$/,
      "error",
      "1 dictée mesurée",
    ],
  ])("latency: %s", (_name, events, first, firstTone, final, finalTone, samples) => {
    mount([], events);
    expect(fact("Premier résultat (p95)")).toMatchObject({ value: expect.stringMatching(first), tone: firstTone, hint: "Seuil du dépôt : 1500 ms" });
    expect(fact("Résultat final (p95)")).toMatchObject({ value: expect.stringMatching(final), tone: finalTone, hint: "Seuil du dépôt : 3000 ms" });
    expect(fact("Mesures de latence").value).toBe(samples);
  });

  it("leaves the latency out before any measured dictation", () => {
    mount([{ id: "a", date: now.toISOString(), text: "un", duration: 0 }], [event("installation", 5)]);
    expect(screen.queryByText("Premier résultat (p95)")).not.toBeInTheDocument();
    expect(fact("Micro autorisé")).toMatchObject({ value: "Non", tone: "warning" });
    expect(fact("Échecs mesurés")).toMatchObject({ value: "0", tone: "ok", hint: "Aucun échec enregistré." });
    expect(fact("Accueil")).toMatchObject({ value: "Pas encore", tone: "warning" });
  });

  it("shows the milestones this device cleared, its failures by area and where the tour stopped", () => {
    mount(
      [],
      [
        event("installation", 60),
        event("permissionsGranted", 59, { outcome: "microphone" }),
        event("dictationFinished", 58),
        event("insertion", 57, { outcome: "pasted" }),
        event("error", 50, { outcome: "insertion" }),
        event("error", 40, { outcome: "insertion" }),
        event("error", 30, { outcome: "network" }),
        event("onboardingStep", 59, { outcome: "promise.reached" }),
        event("onboardingStep", 58, { outcome: "microphoneTest.reached" }),
      ],
    );
    expect(fact("Micro autorisé")).toMatchObject({ value: "Oui", tone: "ok" });
    expect(fact("Insertion autorisée")).toMatchObject({ value: "Non", tone: "warning" });
    expect(fact("Première dictée")).toMatchObject({ value: "Oui", hint: "1 dictées menées à leur terme." });
    expect(fact("Délai jusqu’à la valeur")).toMatchObject({ value: "03:00", tone: "ok" });
    expect(fact("Échecs mesurés")).toMatchObject({ value: "3", tone: null, hint: "Par domaine : insertion ×2 · network ×1" });
    expect(fact("Accueil")).toMatchObject({ value: "Arrêté à « Test du micro »", tone: "warning" });
  });
});
