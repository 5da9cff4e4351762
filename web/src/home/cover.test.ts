import { describe, expect, it } from "vitest";
import { DEMO_START, advanceDemo, demoRest, demoView, showsHomeCover } from "./cover";
import { GUIDE_REST, advanceGuide, guideView } from "./guide";

describe("the cover's threshold", () => {
  it.each([
    [false, 760, 820, null, true],
    [false, 759, 820, null, false],
    [false, 760, 819, null, false],
    [false, 760, 820, "microphone", false],
    [false, 760, 1050, "microphone", true],
    [true, 2000, 2000, null, false],
  ] as const)("history %s, %i × %i, blocker %s → %s", (hasHistory, width, height, blocker, cover) => {
    expect(showsHomeCover({ hasHistory, width, height, blocker })).toBe(cover);
  });
});

describe("the demonstration", () => {
  const sentence = "Bonjour";
  it("runs a whole loop from rest back to rest", () => {
    let state = demoRest(sentence);
    const seen: string[] = [];
    for (let i = 0; i < 200; i++) {
      state = advanceDemo(state, sentence, 0.05);
      if (seen[seen.length - 1] !== state.phase) seen.push(state.phase);
    }
    expect(seen.slice(0, 6)).toEqual(["fading", "pressing", "speaking", "typing", "holding", "fading"]);
  });

  it("types one character per 45 ms and fades the text out", () => {
    const typing = { phase: "typing" as const, visibleCharacters: 0, phaseElapsed: 0 };
    expect(advanceDemo(typing, sentence, 0.1)).toEqual({ phase: "typing", visibleCharacters: 2, phaseElapsed: 0.1 });
    expect(advanceDemo(typing, sentence, 1)).toEqual({ phase: "holding", visibleCharacters: 7, phaseElapsed: 0 });
    expect(demoView({ phase: "fading", visibleCharacters: 7, phaseElapsed: 0.16 }, sentence)).toEqual({ text: "Bonjour", opacity: 0.5, cursorBlinks: false });
    expect(demoView(DEMO_START, sentence).text).toBe("");
  });
});

describe("the permission guide", () => {
  it("carries a late step's remainder into the right phase", () => {
    // 3.25 s per loop: 3.25 + 1.2 from rest ends 0.1 s into the toggle.
    const state = advanceGuide(GUIDE_REST, 4.45);
    expect(state.phase).toBe("toggling");
    expect(state.phaseElapsed).toBeCloseTo(0.1, 6);
    expect(guideView(state)).toMatchObject({ pressed: true, switchOn: false, captionKey: "permission.guide.stepToggle" });
  });

  it("turns the switch on half-way through the toggle and rests on", () => {
    expect(guideView({ phase: "toggling", phaseElapsed: 0.225 }).switchOn).toBe(true);
    expect(guideView({ phase: "pointing", phaseElapsed: 0.55 }).progress).toBeCloseTo(0.5);
    expect(guideView(GUIDE_REST)).toEqual({ progress: 1, switchOn: true, pressed: false, captionKey: "permission.guide.stepDone" });
  });
});
