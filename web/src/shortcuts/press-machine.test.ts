import { FakeControls } from "../dictation/fake-controls";
import { IDLE, PressMachine, type PressState, pressTransition, releaseTransition, runPressAction } from "./press-machine";

describe("press machine transitions", () => {
  it.each<[string, PressState, "press" | "release", number, PressState, string | null]>([
    ["idle press", IDLE, "press", 1000, { kind: "pressed", sinceMs: 1000 }, "startPushToTalk"],
    ["idle release", IDLE, "release", 1000, IDLE, null],
    ["pressed again", { kind: "pressed", sinceMs: 0 }, "press", 100, { kind: "pressed", sinceMs: 0 }, null],
    ["held 1 s", { kind: "pressed", sinceMs: 0 }, "release", 1000, IDLE, "stopAndDeliver"],
    ["held exactly the threshold", { kind: "pressed", sinceMs: 0 }, "release", 250, IDLE, "stopAndDeliver"],
    ["tapped 0.1 s", { kind: "pressed", sinceMs: 0 }, "release", 100, { kind: "awaitingSecondTap", releasedAtMs: 100 }, "discard"],
    ["second tap at 0.3 s", { kind: "awaitingSecondTap", releasedAtMs: 100 }, "press", 400, { kind: "handsFreeHeld" }, "startHandsFree"],
    ["second tap at the window's end", { kind: "awaitingSecondTap", releasedAtMs: 100 }, "press", 500, { kind: "handsFreeHeld" }, "startHandsFree"],
    ["second tap at 0.5 s", { kind: "awaitingSecondTap", releasedAtMs: 100 }, "press", 600, { kind: "pressed", sinceMs: 600 }, "startPushToTalk"],
    ["awaiting release", { kind: "awaitingSecondTap", releasedAtMs: 100 }, "release", 200, { kind: "awaitingSecondTap", releasedAtMs: 100 }, null],
    ["hands-free held release", { kind: "handsFreeHeld" }, "release", 0, { kind: "handsFree" }, null],
    ["hands-free held press", { kind: "handsFreeHeld" }, "press", 0, { kind: "handsFreeHeld" }, null],
    ["hands-free press", { kind: "handsFree" }, "press", 0, IDLE, "stopAndDeliver"],
    ["hands-free release", { kind: "handsFree" }, "release", 0, { kind: "handsFree" }, null],
  ])("%s", (_name, state, input, at, next, action) => {
    const transition = input === "press" ? pressTransition(state, at) : releaseTransition(state, at);
    expect(transition).toEqual({ state: next, action });
  });
});

describe("runPressAction", () => {
  it.each<[string, Parameters<typeof runPressAction>[0], boolean, "start" | "stop" | null, string[]]>([
    ["start when idle", "startPushToTalk", false, null, ["toggleDictation"]],
    ["start while recording does nothing", "startHandsFree", true, null, []],
    ["stop while recording", "stopAndDeliver", true, null, ["toggleDictation"]],
    ["stop with nothing recording does nothing", "stopAndDeliver", false, null, []],
    ["stop during a start is requested", "stopAndDeliver", false, "start", ["requestStop"]],
    ["discard cancels", "discard", true, null, ["cancelDictation"]],
    ["discard during a start is requested", "discard", false, "start", ["requestDiscard"]],
    ["no action", null, true, null, []],
  ])("%s", (_name, action, recording, toggle, calls) => {
    const controls = new FakeControls();
    controls.recording = recording;
    controls.toggle = toggle;
    runPressAction(action, controls);
    expect(controls.calls).toEqual(calls);
  });
});

// Presses and releases at given seconds against the controller double; each
// start completes at once unless the step says "slow".
type Step = [seconds: number, input: "press" | "release" | "finish" | "fail" | "cancel" | "slow"];

function play(steps: Step[]) {
  let now = 0;
  const machine = new PressMachine({ now: () => now });
  const controls = new FakeControls();
  controls.onEnded = () => machine.dictationEnded();
  for (const [seconds, input] of steps) {
    now = seconds * 1000;
    if (input === "press") runPressAction(machine.press(), controls);
    else if (input === "release") runPressAction(machine.release(), controls);
    else if (input === "finish") controls.finish();
    else if (input === "fail") controls.finish("failed");
    else if (input === "cancel") controls.cancelDictation();
    else controls.immediate = false;
  }
  return { machine, controls };
}

describe("press machine against the controller", () => {
  it("a hold of 1 s dictates while held and delivers at the release", () => {
    const { machine, controls } = play([
      [0, "press"],
      [1, "release"],
    ]);
    expect(controls.calls).toEqual(["toggleDictation", "toggleDictation"]);
    expect(controls.recording).toBe(false);
    expect(machine.state).toEqual(IDLE);
  });

  it("a tap of 0.1 s is discarded; a second press 0.3 s later dictates hands-free until the next press", () => {
    const { machine, controls } = play([
      [0, "press"],
      [0.1, "release"],
      [0.4, "press"],
      [0.5, "release"],
    ]);
    expect(controls.calls).toEqual(["toggleDictation", "cancelDictation", "toggleDictation"]);
    expect(controls.recording).toBe(true);
    expect(machine.state).toEqual({ kind: "handsFree" });
    runPressAction(machine.press(), controls);
    expect(controls.calls.at(-1)).toBe("toggleDictation");
    expect(controls.recording).toBe(false);
    expect(machine.state).toEqual(IDLE);
  });

  it("a second press 0.5 s after the tap starts a new push-to-talk dictation", () => {
    const { machine, controls } = play([
      [0, "press"],
      [0.1, "release"],
      [0.6, "press"],
    ]);
    expect(controls.calls).toEqual(["toggleDictation", "cancelDictation", "toggleDictation"]);
    expect(machine.state).toEqual({ kind: "pressed", sinceMs: 600 });
  });

  it("a double tap during the first start cancels once started, and the next press starts a dictation", () => {
    const { machine, controls } = play([
      [0, "slow"],
      [0, "press"],
      [0.1, "release"],
      [0.3, "press"],
      [0.4, "release"],
    ]);
    // The hands-free start was dropped: a start was in progress.
    expect(controls.calls).toEqual(["toggleDictation", "requestDiscard", "toggleDictation"]);
    controls.immediate = true;
    controls.finish();
    expect(controls.calls.at(-1)).toBe("cancelDictation");
    expect(controls.recording).toBe(false);
    expect(machine.state).toEqual(IDLE);
    runPressAction(machine.press(), controls);
    expect(controls.recording).toBe(true);
  });

  it("a hold released while its start runs stops as soon as the start completed", () => {
    const { controls } = play([
      [0, "slow"],
      [0, "press"],
      [0.6, "release"],
    ]);
    expect(controls.calls).toEqual(["toggleDictation", "requestStop"]);
    controls.immediate = true;
    controls.finish();
    expect(controls.calls).toEqual(["toggleDictation", "requestStop", "toggleDictation"]);
    expect(controls.recording).toBe(false);
  });

  it.each<[string, Step[]]>([
    [
      "cancelled while held",
      [
        [0, "press"],
        [0.5, "cancel"],
        [0.7, "release"],
      ],
    ],
    [
      "cancelled during hands-free",
      [
        [0, "press"],
        [0.1, "release"],
        [0.3, "press"],
        [0.4, "release"],
        [1, "cancel"],
      ],
    ],
    [
      "failed to start while held",
      [
        [0, "slow"],
        [0, "press"],
        [0.2, "fail"],
      ],
    ],
    [
      "failed to start hands-free",
      [
        [0, "press"],
        [0.1, "release"],
        [0.2, "slow"],
        [0.3, "press"],
        [0.4, "fail"],
        [0.5, "release"],
      ],
    ],
  ])("%s: back to idle, and the next press starts a dictation", (_name, steps) => {
    const { machine, controls } = play(steps);
    expect(machine.state).toEqual(IDLE);
    controls.immediate = true;
    const before = controls.calls.length;
    runPressAction(machine.press(), controls);
    expect(controls.calls.slice(before)).toEqual(["toggleDictation"]);
    expect(controls.recording).toBe(true);
  });
});
