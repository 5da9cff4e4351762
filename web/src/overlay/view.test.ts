import { describe, expect, it } from "vitest";
import { translate } from "../i18n/translate";
import { STYLES, applyOverlayState, escapeHtml, formatElapsed, initialViewState, listeningContent, phaseView, readStartValues } from "./view";

const fr = (key: string) => translate(key, "fr-FR");
const en = (key: string) => translate(key, "en-US");

describe("overlay view", () => {
  it.each([
    [3725, "62:05"],
    [59.9, "00:59"],
    [-4, "00:00"],
    [0, "00:00"],
  ])("formats %s seconds as %s", (elapsed, text) => expect(formatElapsed(elapsed)).toBe(text));

  it("escapes every markup character by its decimal reference", () => {
    expect(escapeHtml(`<b a="1">&'`)).toBe("&#60;b a=&#34;1&#34;&#62;&#38;&#39;");
  });

  it("draws unknown styles as classic and unknown phases as listening", () => {
    const state = applyOverlayState({ style: "neon", phase: "done", message: 3, elapsed: 4, level: 0.5, listening: true, shortcut: "F9" });
    expect(state).toEqual({ ...initialViewState(), style: "classic", phase: "listening", elapsed: 4, level: 0.5, listening: true, shortcut: "F9" });
  });

  it("shows a shortcut with angle brackets as text", () => {
    const markup = listeningContent({ ...initialViewState(), shortcut: "<Ctrl>+<img src=x>" }, fr);
    expect(markup).toContain("&#60;img src=x&#62;");
    expect(markup).not.toContain("<img");
  });

  it.each(STYLES)("draws the %s style with its timer or bars", (style) => {
    const markup = listeningContent({ ...initialViewState(), style, elapsed: 65 }, fr);
    expect(markup.includes("01:05") || markup.includes("overlay__bar")).toBe(true);
  });

  it("reads start values from the address, clamped", () => {
    const state = readStartValues("?style=halo&level=4&elapsed=-3&shortcut=&phase=failed&message=x", initialViewState());
    expect(state).toMatchObject({ style: "halo", level: 1, elapsed: 0, shortcut: "", phase: "failed", message: "x" });
    expect(readStartValues("?style=neon&level=abc", initialViewState())).toEqual(initialViewState());
  });

  it("shows title and hint on a wide overlay, the title alone on a narrow one", () => {
    const failed = { ...initialViewState(), phase: "failed" as const };
    const wide = phaseView(failed, fr, 268, 54);
    expect(wide.markup).toContain("Dictée interrompue");
    expect(wide.markup).toContain("Aucun texte n’a pu être transcrit.");
    expect(wide.label).toBe("Dictée interrompue. Aucun texte n’a pu être transcrit.");
    const halo = phaseView(failed, fr, 96, 96);
    expect(halo.markup).toContain("Dictée interrompue");
    expect(halo.markup).not.toContain("overlay__small");
    expect(phaseView(failed, en, 248, 30).markup).not.toContain("overlay__small");
  });

  it("shows the weak signal's timer only when not narrow", () => {
    const weak = { ...initialViewState(), phase: "weakSignal" as const, elapsed: 7, message: "  trop bas " };
    const classic = phaseView(weak, fr, 268, 54);
    expect(classic.markup).toContain("00:07");
    expect(classic.markup).toContain(">trop bas<");
    const compact = phaseView(weak, fr, 172, 48);
    expect(compact.markup).not.toContain("00:07");
    expect(compact.markup).not.toContain("trop bas");
  });

  it("never uses the message while finalizing", () => {
    const view = phaseView({ ...initialViewState(), phase: "finalizing", message: "ignored" }, en, 268, 54);
    expect(view.markup).toContain("Tovrelin is finishing your text.");
    expect(view.markup).toContain("overlay__spinner");
    expect(view.markup).not.toContain("ignored");
  });
});
