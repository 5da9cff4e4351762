// The home cover: when it shows, and its looping demonstration of dictated
// text arriving in another application.
import type { DictationReadiness } from "../readiness/model";

export function showsHomeCover(input: { hasHistory: boolean; width: number; height: number; blocker: DictationReadiness["blocker"] }): boolean {
  if (input.hasHistory) return false;
  const needed = 820 + (input.blocker === "microphone" ? 230 : 0);
  return input.height >= needed && input.width >= 760 && input.height >= 660;
}

export type DemoPhase = "pressing" | "speaking" | "typing" | "holding" | "fading";
export interface DemoTypingState {
  phase: DemoPhase;
  visibleCharacters: number;
  phaseElapsed: number;
}
export const SECONDS_PER_CHARACTER = 0.045;
export const FADE_SECONDS = 0.32;
const HOLD_SECONDS = 1.8;

export const demoRest = (sentence: string): DemoTypingState => ({ phase: "holding", visibleCharacters: [...sentence].length, phaseElapsed: HOLD_SECONDS });
export const DEMO_START: DemoTypingState = { phase: "pressing", visibleCharacters: 0, phaseElapsed: 0 };

export function advanceDemo(state: DemoTypingState, sentence: string, step: number): DemoTypingState {
  const length = [...sentence].length;
  const elapsed = state.phaseElapsed + step;
  switch (state.phase) {
    case "pressing":
      return elapsed < 0.9 ? { ...state, phaseElapsed: elapsed } : { phase: "speaking", visibleCharacters: 0, phaseElapsed: 0 };
    case "speaking":
      return elapsed < 1.0 ? { ...state, phaseElapsed: elapsed } : { phase: "typing", visibleCharacters: 0, phaseElapsed: 0 };
    case "typing": {
      const n = Math.min(length, Math.floor(elapsed / SECONDS_PER_CHARACTER));
      return n < length ? { phase: "typing", visibleCharacters: n, phaseElapsed: elapsed } : { phase: "holding", visibleCharacters: length, phaseElapsed: 0 };
    }
    case "holding":
      return elapsed < HOLD_SECONDS ? { ...state, phaseElapsed: elapsed } : { phase: "fading", visibleCharacters: length, phaseElapsed: 0 };
    case "fading":
      return elapsed < FADE_SECONDS ? { ...state, phaseElapsed: elapsed } : { ...DEMO_START };
  }
}

export function demoView(state: DemoTypingState, sentence: string): { text: string; opacity: number; cursorBlinks: boolean } {
  return {
    text: [...sentence].slice(0, state.visibleCharacters).join(""),
    opacity: state.phase === "fading" ? Math.max(0, 1 - state.phaseElapsed / FADE_SECONDS) : 1,
    cursorBlinks: state.phase === "holding" && state.phaseElapsed < HOLD_SECONDS,
  };
}
