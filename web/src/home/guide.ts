// The permission guide's loop: the pointer slides to the switch, presses it,
// and the result stays a moment before the loop starts again.
export type GuidePhase = "pointing" | "toggling" | "done";
export interface GuideAnimationState {
  phase: GuidePhase;
  phaseElapsed: number;
}

const LENGTH: Record<GuidePhase, number> = { pointing: 1.1, toggling: 0.45, done: 1.7 };
const NEXT: Record<GuidePhase, GuidePhase> = { pointing: "toggling", toggling: "done", done: "pointing" };
export const GUIDE_REST: GuideAnimationState = { phase: "done", phaseElapsed: 1.7 };

export function advanceGuide(state: GuideAnimationState, step: number): GuideAnimationState {
  let { phase } = state;
  let elapsed = state.phaseElapsed + step;
  while (elapsed + 1e-9 >= LENGTH[phase]) {
    elapsed -= LENGTH[phase];
    phase = NEXT[phase];
  }
  return { phase, phaseElapsed: Math.max(0, elapsed) };
}

export function guideView(state: GuideAnimationState): { progress: number; switchOn: boolean; pressed: boolean; captionKey: string } {
  const half = LENGTH.toggling / 2;
  return {
    progress: state.phase === "pointing" ? Math.min(1, state.phaseElapsed / LENGTH.pointing) : 1,
    switchOn: state.phase === "done" || (state.phase === "toggling" && state.phaseElapsed >= half),
    pressed: state.phase === "toggling" && state.phaseElapsed < half,
    captionKey: state.phase === "done" ? "permission.guide.stepDone" : "permission.guide.stepToggle",
  };
}
