import { FakeControls } from "../dictation/fake-controls";
import { translate } from "../i18n/translate";
import type { ShortcutMode } from "../library/settings";
import { type TriggerEnvironment, TriggerHandlers } from "./trigger-handlers";

function scene(options: { mode?: ShortcutMode; history?: string; selection?: string | null; signedIn?: boolean; immediate?: boolean } = {}) {
  let now = 10_000;
  const log: string[] = [];
  const controls = new FakeControls({ immediate: options.immediate ?? true });
  let copyFails = false;
  let transformAnswer: Promise<string> = Promise.resolve("Texte poli.");
  const env: TriggerEnvironment = {
    controls,
    clock: { now: () => now },
    t: (key, params) => translate(key, "fr", params),
    shortcutMode: () => options.mode ?? "toggle",
    newestHistoryText: () => options.history ?? "",
    customTransforms: () => [{ id: "t1", instruction: "Plus court" }],
    signedIn: () => options.signedIn ?? true,
    preferredStyle: () => "Clair",
    commandPreviewLifetimeMinutes: () => 10,
    epochNow: () => 1_000_000,
    copyText: async (text) => {
      log.push(`copy_text:${text}`);
      if (copyFails) throw { code: "clipboardUnavailable", message: "Presse-papiers indisponible" };
    },
    setEscapeCancel: (active) => log.push(`set_escape_cancel:${active}`),
    captureSelection: async () => {
      log.push("capture_field_context");
      return options.selection === undefined ? " texte choisi " : options.selection;
    },
    transform: (request) => {
      log.push(`transform:${JSON.stringify(request)}`);
      return transformAnswer;
    },
    notice: (text) => log.push(`notice:${text}`),
    openScratchpad: () => log.push("open:scratchpad"),
    openAccountSettings: () => log.push("open:account"),
  };
  const handlers = new TriggerHandlers(env);
  controls.onEnded = () => handlers.dictationEnded();
  return {
    handlers,
    controls,
    log,
    at(ms: number) {
      now = 10_000 + ms;
    },
    failCopy() {
      copyFails = true;
    },
    answerTransform(answer: Promise<string>) {
      transformAnswer = answer;
    },
  };
}

const shortcut = (phase: string, slot = "dictation", mode = "toggle") => ({ phase, mode, slot });
const flush = () => new Promise((r) => setTimeout(r, 0));

describe("global-shortcut", () => {
  it("toggle mode: each activation toggles", () => {
    const s = scene();
    s.handlers.handleGlobalShortcut(shortcut("activated"));
    expect(s.controls.recording).toBe(true);
    s.at(2000);
    s.handlers.handleGlobalShortcut(shortcut("activated"));
    expect(s.controls.calls).toEqual(["toggleDictation", "toggleDictation"]);
    expect(s.controls.recording).toBe(false);
  });

  it.each<[string, number, number]>([
    ["a repeat within 50 ms is dropped", 30, 1],
    ["a repeat after 50 ms counts", 50, 2],
  ])("%s", (_name, gap, toggles) => {
    const s = scene();
    s.handlers.handleGlobalShortcut(shortcut("activated"));
    s.at(gap);
    s.handlers.handleGlobalShortcut(shortcut("activated"));
    expect(s.controls.calls.filter((c) => c === "toggleDictation")).toHaveLength(toggles);
  });

  it("the duplicate rule is per slot and per phase", () => {
    const s = scene({ mode: "hold" });
    s.handlers.handleGlobalShortcut(shortcut("pressed", "dictation", "hold"));
    s.at(10);
    s.handlers.handleGlobalShortcut(shortcut("released", "dictation", "hold"));
    s.handlers.handleGlobalShortcut(shortcut("activated", "handsFree", "hold"));
    expect(s.controls.calls).toEqual(["toggleDictation", "toggleDictation", "toggleDictation"]);
  });

  it("hold mode: the press starts, the release stops, a release during the start asks for a stop", () => {
    const s = scene({ mode: "hold", immediate: false });
    s.handlers.handleGlobalShortcut(shortcut("pressed", "dictation", "hold"));
    s.at(100);
    s.handlers.handleGlobalShortcut(shortcut("released", "dictation", "hold"));
    expect(s.controls.calls).toEqual(["toggleDictation", "requestStop"]);
    s.controls.immediate = true;
    s.controls.finish();
    expect(s.controls.calls).toEqual(["toggleDictation", "requestStop", "toggleDictation"]);
    expect(s.controls.recording).toBe(false);
    // A release with nothing running or starting does nothing.
    s.at(1000);
    s.handlers.handleGlobalShortcut(shortcut("released", "dictation", "hold"));
    expect(s.controls.calls).toHaveLength(3);
  });

  it("hold or double tap: presses and releases go through the press machine", () => {
    const s = scene({ mode: "holdOrDoubleTap" });
    s.handlers.handleGlobalShortcut(shortcut("pressed", "dictation", "hold"));
    s.at(100);
    s.handlers.handleGlobalShortcut(shortcut("released", "dictation", "hold"));
    s.at(400);
    s.handlers.handleGlobalShortcut(shortcut("pressed", "dictation", "hold"));
    s.at(500);
    s.handlers.handleGlobalShortcut(shortcut("released", "dictation", "hold"));
    expect(s.controls.calls).toEqual(["toggleDictation", "cancelDictation", "toggleDictation"]);
    expect(s.handlers.pressMachine.state).toEqual({ kind: "handsFree" });
    expect(s.controls.recording).toBe(true);
  });

  it("hold or double tap: the voice command's activation arms Escape and toggles directly", () => {
    const s = scene({ mode: "holdOrDoubleTap" });
    s.handlers.handleGlobalShortcut(shortcut("activated", "voiceCommand", "hold"));
    expect(s.controls.voiceCommand).toBe(true);
    expect(s.log).toEqual(["set_escape_cancel:true"]);
    expect(s.controls.calls).toEqual(["toggleDictation"]);
    expect(s.handlers.pressMachine.state).toEqual({ kind: "idle" });
  });

  it.each<[string, string, string[], string[]]>([
    ["paste", "paste", ["reinsertLastDictation"], []],
    ["hands-free", "handsFree", ["toggleDictation"], []],
    ["Slack", "dictateToSlack", ["destination:slack"], []],
    ["e-mail", "dictateToEmail", ["destination:email"], []],
    ["calendar", "dictateToCalendar", ["destination:calendar"], []],
    ["scratchpad", "scratchpad", [], ["open:scratchpad"]],
    ["an unknown transform", "transform:nope", [], []],
    ["a missing slot counts as dictation", "", ["toggleDictation"], []],
  ])("%s", async (_name, slot, calls, log) => {
    const s = scene();
    s.handlers.handleGlobalShortcut(shortcut("activated", slot));
    await flush();
    expect(s.controls.calls).toEqual(calls);
    expect(s.log).toEqual(log);
  });

  it.each<[string, string, boolean, string[]]>([
    ["copies the newest dictation", "Bonjour.", false, ["copy_text:Bonjour.", "notice:Texte copié."]],
    ["does nothing with an empty history", "", false, []],
    ["shows nothing when the copy fails", "Bonjour.", true, ["copy_text:Bonjour."]],
  ])("copy %s", async (_name, history, fails, log) => {
    const s = scene({ history });
    if (fails) s.failCopy();
    s.handlers.handleGlobalShortcut(shortcut("activated", "copy"));
    await flush();
    expect(s.log).toEqual(log);
  });

  it.each([[null], ["text"], [{ phase: "held", mode: "toggle", slot: "dictation" }], [{ phase: "activated", mode: "other", slot: "dictation" }]])(
    "ignores the payload %j",
    (payload) => {
      const s = scene();
      s.handlers.handleGlobalShortcut(payload);
      expect(s.controls.calls).toEqual([]);
    },
  );
});

describe("transform shortcuts", () => {
  it("polishes the selection and offers the preview", async () => {
    const s = scene();
    await s.handlers.runTransformShortcut("t1");
    expect(s.log).toEqual([
      "capture_field_context",
      'transform:{"text":"texte choisi","instruction":"Plus court","style":"Clair"}',
      "notice:Aperçu Command Mode",
    ]);
    expect(s.controls.preview).toEqual({ original: "texte choisi", transformed: "Texte poli.", expiresAt: 1_600_000 });
    expect(s.controls.transcript).toBe("Texte poli.");
    expect(s.controls.status).toBe("state.dictation.idle");
  });

  it.each<[string, { selection?: string | null; signedIn?: boolean }, string[]]>([
    ["needs a selection", { selection: "   " }, ["capture_field_context", "notice:Sélectionnez d’abord un texte."]],
    ["needs a readable field", { selection: null }, ["capture_field_context", "notice:Sélectionnez d’abord un texte."]],
    ["needs an account", { signedIn: false }, ["capture_field_context", "open:account", "notice:Connectez-vous pour transformer un texte."]],
  ])("%s", async (_name, options, log) => {
    const s = scene(options);
    await s.handlers.runTransformShortcut("t1");
    expect(s.log).toEqual(log);
    expect(s.controls.preview).toBeNull();
  });

  it("shows the back end's failure as the notice", async () => {
    const s = scene();
    s.answerTransform(Promise.reject({ code: "unknown", message: "Service indisponible" }));
    await s.handlers.runTransformShortcut("t1");
    expect(s.log.at(-1)).toBe("notice:Service indisponible");
    expect(s.controls.preview).toBeNull();
  });
});

describe("mouse-trigger", () => {
  it.each<[string, ShortcutMode, Array<[number, string]>, string[]]>([
    [
      "toggle: presses toggle, releases do nothing",
      "toggle",
      [
        [0, "pressed"],
        [100, "released"],
        [900, "pressed"],
      ],
      ["toggleDictation", "toggleDictation"],
    ],
    [
      "toggle: a press reported twice stops without restarting",
      "toggle",
      [
        [0, "pressed"],
        [800, "pressed"],
        [810, "pressed"],
      ],
      ["toggleDictation", "toggleDictation"],
    ],
    [
      "hold: press and release",
      "hold",
      [
        [0, "pressed"],
        [900, "released"],
      ],
      ["toggleDictation", "toggleDictation"],
    ],
    [
      "hold: each phase reported twice",
      "hold",
      [
        [0, "pressed"],
        [5, "pressed"],
        [900, "released"],
        [905, "released"],
      ],
      ["toggleDictation", "toggleDictation"],
    ],
    [
      "hold or double tap: a held button",
      "holdOrDoubleTap",
      [
        [0, "pressed"],
        [1000, "released"],
      ],
      ["toggleDictation", "toggleDictation"],
    ],
  ])("%s", (_name, mode, events, calls) => {
    const s = scene({ mode });
    for (const [at, phase] of events) {
      s.at(at);
      s.handlers.handleMouseTrigger({ phase });
    }
    expect(s.controls.calls).toEqual(calls);
  });
});

describe("Escape and the overlay", () => {
  it("Escape with no dictation and no voice command does nothing", () => {
    const s = scene();
    s.handlers.handleCommandEscape();
    expect(s.controls.calls).toEqual([]);
    expect(s.log).toEqual([]);
  });

  it("Escape cancels a recording dictation", () => {
    const s = scene();
    s.controls.recording = true;
    s.controls.voiceCommand = true;
    s.handlers.handleCommandEscape();
    expect(s.controls.calls).toEqual(["cancelDictation"]);
    expect(s.log).toEqual(["set_escape_cancel:false"]);
    expect(s.controls.voiceCommand).toBe(false);
    expect(s.controls.status).toBe("state.dictation.idle");
  });

  it("Escape disarms a voice command that is not recording", () => {
    const s = scene();
    s.controls.voiceCommand = true;
    s.handlers.handleCommandEscape();
    expect(s.controls.calls).toEqual([]);
    expect(s.log).toEqual(["set_escape_cancel:false"]);
  });

  it("the Escape hook follows the recording state, and stays for an armed voice command", () => {
    const s = scene();
    s.handlers.recordingChanged(false);
    s.handlers.recordingChanged(true);
    s.handlers.recordingChanged(true);
    s.handlers.recordingChanged(false);
    s.controls.voiceCommand = true;
    s.handlers.recordingChanged(true);
    s.handlers.recordingChanged(false);
    expect(s.log).toEqual(["set_escape_cancel:true", "set_escape_cancel:false", "set_escape_cancel:true"]);
  });

  it("a dictation stopped elsewhere brings the press machine back to idle", () => {
    const s = scene({ mode: "holdOrDoubleTap" });
    for (const [at, phase] of [
      [0, "pressed"],
      [100, "released"],
      [300, "pressed"],
      [400, "released"],
    ] as const) {
      s.at(at);
      s.handlers.handleGlobalShortcut(shortcut(phase, "dictation", "hold"));
    }
    s.handlers.recordingChanged(true);
    // The overlay's stop button.
    s.handlers.handleOverlayAction({ action: "stop" });
    s.handlers.recordingChanged(false);
    expect(s.handlers.pressMachine.state).toEqual({ kind: "idle" });
    s.at(2000);
    s.handlers.handleGlobalShortcut(shortcut("pressed", "dictation", "hold"));
    expect(s.controls.recording).toBe(true);
  });

  it.each<[unknown, string[]]>([
    [{ action: "cancel" }, ["cancelDictation"]],
    [{ action: "stop" }, ["toggleDictation"]],
    [{ action: "other" }, ["toggleDictation"]],
    [null, []],
  ])("overlay-action %j", (payload, calls) => {
    const s = scene();
    s.handlers.handleOverlayAction(payload);
    expect(s.controls.calls).toEqual(calls);
  });
});
