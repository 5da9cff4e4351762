// Tells a held press of the dictation trigger (push to talk) from a quick
// double press (hands-free), for the shortcut mode "holdOrDoubleTap".
// Times are milliseconds of the page's monotonic clock.

export const HOLD_THRESHOLD_MS = 250;
export const DOUBLE_TAP_WINDOW_MS = 400;

export type PressState =
  | { kind: "idle" }
  | { kind: "pressed"; sinceMs: number }
  | { kind: "awaitingSecondTap"; releasedAtMs: number }
  | { kind: "handsFreeHeld" }
  | { kind: "handsFree" };

export type PressAction = "startPushToTalk" | "startHandsFree" | "stopAndDeliver" | "discard";

export interface PressTransition {
  state: PressState;
  action: PressAction | null;
}

export const IDLE: PressState = { kind: "idle" };

export function pressTransition(state: PressState, nowMs: number): PressTransition {
  switch (state.kind) {
    case "idle":
      return { state: { kind: "pressed", sinceMs: nowMs }, action: "startPushToTalk" };
    case "awaitingSecondTap":
      return nowMs - state.releasedAtMs <= DOUBLE_TAP_WINDOW_MS
        ? { state: { kind: "handsFreeHeld" }, action: "startHandsFree" }
        : { state: { kind: "pressed", sinceMs: nowMs }, action: "startPushToTalk" };
    case "handsFree":
      return { state: IDLE, action: "stopAndDeliver" };
    case "pressed":
    case "handsFreeHeld":
      return { state, action: null };
  }
}

export function releaseTransition(state: PressState, nowMs: number): PressTransition {
  switch (state.kind) {
    case "pressed":
      return nowMs - state.sinceMs >= HOLD_THRESHOLD_MS
        ? { state: IDLE, action: "stopAndDeliver" }
        : { state: { kind: "awaitingSecondTap", releasedAtMs: nowMs }, action: "discard" };
    case "handsFreeHeld":
      return { state: { kind: "handsFree" }, action: null };
    case "idle":
    case "awaitingSecondTap":
    case "handsFree":
      return { state, action: null };
  }
}

// The dictation ended some other way (cancelled, failed to start, stopped
// from the overlay or the tray): the next press must start a new one, not
// stop one that no longer runs. A first tap's own discard leaves the double
// tap window open.
export function endTransition(state: PressState): PressState {
  return state.kind === "awaitingSecondTap" ? state : IDLE;
}

// What the machine needs of the dictation controller.
export interface PressControls {
  isRecording(): boolean;
  toggleInProgress(): "start" | "stop" | null;
  toggleDictation(): void;
  cancelDictation(): void;
  // A stop or discard that arrives during a start or stop is carried out
  // once it has finished.
  requestStop(): void;
  requestDiscard(): void;
}

export function runPressAction(action: PressAction | null, controls: PressControls): void {
  switch (action) {
    case "startPushToTalk":
    case "startHandsFree":
      if (!controls.isRecording()) controls.toggleDictation();
      return;
    case "stopAndDeliver":
      if (controls.toggleInProgress() !== null) controls.requestStop();
      else if (controls.isRecording()) controls.toggleDictation();
      return;
    case "discard":
      if (controls.toggleInProgress() !== null) controls.requestDiscard();
      else controls.cancelDictation();
      return;
    case null:
      return;
  }
}

export interface Clock {
  // Monotonic milliseconds.
  now(): number;
}

// One machine per main window.
export class PressMachine {
  private current: PressState = IDLE;

  constructor(private readonly clock: Clock) {}

  get state(): PressState {
    return this.current;
  }

  press(): PressAction | null {
    return this.advance(pressTransition(this.current, this.clock.now()));
  }

  release(): PressAction | null {
    return this.advance(releaseTransition(this.current, this.clock.now()));
  }

  dictationEnded(): void {
    this.current = endTransition(this.current);
  }

  reset(): void {
    this.current = IDLE;
  }

  private advance(transition: PressTransition): PressAction | null {
    this.current = transition.state;
    return transition.action;
  }
}
