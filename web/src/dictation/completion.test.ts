import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { type Library, defaultLibrary } from "../library/library";
import { createCommands } from "../shell";
import { DictationController } from "./controller";
import { type ControllerPorts, OPEN_POLICY, type WritingService } from "./controller-ports";
import { type FieldJoin, joinWithFieldContext } from "./field-join";

type Answer = unknown | ((args: Record<string, unknown>) => unknown);

function harness(answers: Record<string, Answer>, change: (l: Library) => Library = (l) => l, writing: WritingService | null = null) {
  const metrics: Array<[string, string | undefined]> = [];
  const calls: Array<{ command: string; args: Record<string, unknown> }> = [];
  const table: Record<string, Answer> = {
    focused_application: { name: "field_target", executable: "/usr/bin/field_target" },
    capture_field_context: { prefix: "", suffix: "", selection: null, isSecure: false, fieldKind: "textField", urlHost: null },
    start_dictation: null,
    cancel_dictation: null,
    insert_text: { code: "pasted", target: null, processId: null },
    copy_text: null,
    press_enter: null,
    ...answers,
  };
  const base = defaultLibrary();
  let library = change({
    ...base,
    settings: { ...base.settings, language: "fr-FR", liveInsertionEnabled: false, cloudTranscriptionConsent: false, autoFormat: false },
  });
  const notices: string[] = [];
  const ports: ControllerPorts = {
    native: createCommands(async (command, args) => {
      calls.push({ command, args });
      const answer = table[command];
      if (answer === undefined) throw { code: "unknown", message: "indisponible", detail: command };
      return typeof answer === "function" ? (answer as (a: Record<string, unknown>) => unknown)(args) : answer;
    }),
    library: () => library,
    updateLibrary: async (next) => void (library = next(library)),
    readiness: () => ({ canStart: true, reasonKey: "" }),
    engineReady: () => true,
    policy: () => OPEN_POLICY,
    cloud: null,
    destinations: null,
    writing,
    signedIn: () => true,
    tone: () => undefined,
    shortcutText: () => "Alt+Space",
    systemLanguages: () => ["fr-FR"],
    now: () => 0,
    epochNow: () => Date.UTC(2026, 0, 1),
    uuid: () => "id",
    timers: { setInterval, clearInterval: (id) => clearInterval(id as never), setTimeout, clearTimeout: (id) => clearTimeout(id as never) },
    t: (key, params) => (params ? `${key} ${JSON.stringify(params)}` : key),
    notice: (text) => void notices.push(text),
    view: () => undefined,
    journal: () => undefined,
    errorText: (error) => (error as { message?: string }).message ?? String(error),
    lastDictationCheck: () => undefined,
    recordMetric: (kind, fields) => void metrics.push([kind, fields?.outcome]),
  };
  const controller = new DictationController(ports);
  const dictate = async (text: string) => {
    table.stop_dictation = text;
    await controller.runToggle();
    await controller.runToggle();
    await vi.advanceTimersByTimeAsync(0);
  };
  return {
    controller,
    calls,
    notices,
    metrics,
    dictate,
    library: () => library,
    names: () => calls.map((c) => c.command),
    args: (name: string) => calls.filter((c) => c.command === name).map((c) => c.args),
  };
}

beforeEach(() => void vi.useFakeTimers());
afterEach(() => void vi.useRealTimers());

describe("delivery", () => {
  it("copies when automatic insertion is off and says so as a sentence", async () => {
    const h = harness({}, (l) => ({ ...l, settings: { ...l.settings, autoInsert: false } }));
    await h.dictate("Bonjour.");
    expect(h.args("copy_text")).toEqual([{ text: "Bonjour." }]);
    expect(h.names()).not.toContain("insert_text");
    expect(h.notices).toContain("insertion.result.clipboard.");
    expect(h.library().history[0]).toMatchObject({ text: "Bonjour.", insertionResultCode: "clipboard", provider: "localWhisper" });
  });

  it("inserts when finalising the live text fails", async () => {
    const h = harness({ begin_live_insertion: null, finalize_live_text: () => Promise.reject({ message: "perdu" }) }, (l) => ({
      ...l,
      settings: { ...l.settings, liveInsertionEnabled: true },
    }));
    await h.dictate("Bonjour.");
    expect(h.names()).toContain("finalize_live_text");
    expect(h.args("insert_text")).toEqual([{ text: "Bonjour.", restoreClipboard: true, snippetMarkup: null }]);
  });

  it.each([
    ["a line break", "Cordialement,\nAlex", "Cordialement,\nAlex"],
    ["emphasis", "**Alex** Martin", "Alex Martin"],
  ])("erases the live text and inserts a quick text with %s, which live typing would lose", async (_, content, text) => {
    const h = harness({ begin_live_insertion: null, finalize_live_text: null }, (l) => ({
      ...l,
      snippets: [{ id: "s", trigger: "ma signature", content }],
      settings: { ...l.settings, liveInsertionEnabled: true },
    }));
    await h.dictate("ma signature");
    expect(h.args("finalize_live_text")).toEqual([{ text: "" }]);
    expect(h.args("insert_text")).toEqual([{ text, restoreClipboard: true, snippetMarkup: content }]);
    expect(h.names().indexOf("insert_text")).toBeGreaterThan(h.names().indexOf("finalize_live_text"));
    expect(h.library().history[0]).toMatchObject({ text, insertionResultCode: "pasted" });
  });

  it("finalises a plain text in the live text", async () => {
    const h = harness({ begin_live_insertion: null, finalize_live_text: null }, (l) => ({ ...l, settings: { ...l.settings, liveInsertionEnabled: true } }));
    await h.dictate("Bonjour.");
    expect(h.args("finalize_live_text")).toEqual([{ text: "Bonjour." }]);
    expect(h.names()).not.toContain("insert_text");
  });

  it.each([
    ["pasted", true],
    ["inserted", true],
    ["pasteUnconfirmed", false],
  ])("presses a spoken Enter only after the text went in (%s)", async (code, pressed) => {
    const h = harness({ insert_text: { code, target: null, processId: null } }, (l) => ({ ...l, settings: { ...l.settings, pressEnterEnabled: true } }));
    await h.dictate("Rendez-vous demain press enter");
    expect(h.args("insert_text")[0]?.text).toBe("Rendez-vous demain");
    expect(h.names().includes("press_enter")).toBe(pressed);
    if (pressed) expect(h.names().indexOf("press_enter")).toBeGreaterThan(h.names().indexOf("insert_text"));
  });

  it("only presses Enter when the dictation was nothing else", async () => {
    const h = harness({}, (l) => ({ ...l, settings: { ...l.settings, pressEnterEnabled: true } }));
    await h.dictate("press enter");
    expect(h.names()).toContain("press_enter");
    expect(h.names()).not.toContain("insert_text");
    expect(h.library().history).toEqual([]);
  });

  it("ends a silent dictation with the failed overlay and no entry", async () => {
    const h = harness({});
    await h.dictate("  ");
    expect(h.args("set_overlay_phase").at(-1)).toEqual({ phase: "failed", message: "dictation.status.noSpeech" });
    expect(h.library().history).toEqual([]);
  });

  it("fits the text to the field around the cursor", async () => {
    const h = harness({ capture_field_context: { prefix: "Voici, ", suffix: "", selection: null, isSecure: false, fieldKind: "textField", urlHost: null } });
    await h.dictate("Comme prévu.");
    expect(h.args("insert_text")[0]?.text).toBe("comme prévu.");
    // The history keeps the text before the adaptation.
    expect(h.library().history[0]?.text).toBe("Comme prévu.");
  });

  it("keeps nothing readable of a secure field", async () => {
    const h = harness(
      { capture_field_context: { prefix: "", suffix: "", selection: null, isSecure: true, fieldKind: "secure", urlHost: null }, save_dictation_audio: "a.wav" },
      (l) => ({ ...l, settings: { ...l.settings, saveToNotes: true, dictationAudioRetention: "7d" as never } }),
    );
    await h.dictate("motdepasse secret");
    expect(h.args("insert_text")[0]?.text).toBe("motdepasse secret");
    expect(JSON.stringify(h.library())).not.toContain("secret");
    expect(h.names()).not.toContain("save_dictation_audio");
    expect(h.controller.state.transcript).toBe("");
  });

  it("keeps the note unchanged when the scratchpad is full", async () => {
    const note = { id: "main", title: "", content: "x".repeat(11_990), updatedAt: "", versions: [] };
    const h = harness({}, (l) => ({ ...l, notes: [note], settings: { ...l.settings, saveToNotes: true } }));
    await h.dictate("Vingt caractères ici.");
    expect(h.library().notes[0]?.content).toBe(note.content);
    expect(h.library().history).toHaveLength(1);
    expect(h.notices).toContain("dictation.toast.scratchpadFull");
  });

  it("keeps the audio of a local dictation under its entry", async () => {
    const h = harness({ save_dictation_audio: "id.wav" }, (l) => ({ ...l, settings: { ...l.settings, dictationAudioRetention: "7d" as never } }));
    await h.dictate("Bonjour.");
    expect(h.args("save_dictation_audio")).toEqual([{ id: "id" }]);
    expect(h.library().history[0]?.audioFile).toBe("id.wav");
  });
});

describe("kept audio", () => {
  it("shows a failed save as the notice and keeps the entry", async () => {
    const h = harness({ save_dictation_audio: () => Promise.reject({ code: "fileWriteFailed", message: "Disque plein" }) }, (l) => ({
      ...l,
      settings: { ...l.settings, dictationAudioRetention: "7d" as never },
    }));
    await h.dictate("Bonjour.");
    expect(h.notices.at(-1)).toBe("Disque plein");
    expect(h.library().history[0]).toMatchObject({ text: "Bonjour." });
    expect(h.library().history[0]?.audioFile).toBeUndefined();
  });
});

describe("voice command", () => {
  const field = (selection: string | null, prefix = "") => ({
    capture_field_context: { prefix, suffix: "", selection, isSecure: false, fieldKind: "textField", urlHost: null },
  });
  const withHistory = (l: Library): Library => ({
    ...l,
    settings: { ...l.settings, contextAwarenessEnabled: true, commandPreviewLifetimeMinutes: 5 },
    history: [{ id: "old", date: "2025-12-31T00:00:00.000Z", text: "Ancienne dictée.", duration: 1 }],
  });

  it.each<[string, Record<string, Answer>, Record<string, unknown>]>([
    ["the field's selection", field("  texte choisi "), { action: "custom", text: "texte choisi" }],
    ["the text around the cursor", field(null, "Cher Paul, "), { action: "custom", text: "Cher Paul," }],
    ["the newest dictation", field(null), { action: "custom", text: "Ancienne dictée." }],
  ])("applies the spoken instruction to %s and offers the answer without typing it", async (_name, answers, request) => {
    const polish = vi.fn(async () => "Answer.");
    const h = harness(answers, withHistory, { translate: async (t) => t, polish });
    const offer = vi.spyOn(h.controller, "offerCommandPreview");
    h.controller.setVoiceCommand(true);
    await h.dictate("Traduis en anglais.");
    expect(polish).toHaveBeenCalledWith({ ...request, instruction: "Traduis en anglais.", style: h.library().settings.preferredStyle, writingSamples: null });
    expect(offer).toHaveBeenCalledWith({ original: request.text, transformed: "Answer.", expiresAt: Date.UTC(2026, 0, 1) + 5 * 60_000 });
    expect(h.names()).not.toContain("insert_text");
    expect(h.names()).not.toContain("copy_text");
    expect(h.library().history.map((e) => e.id)).toEqual(["old"]);
    expect(h.controller.state).toMatchObject({ status: "state.dictation.idle", transcript: "Answer." });
    expect(h.controller.timing).toBeNull();
    expect(h.notices.at(-1)).toBe("home.commandPreview.title");
    // A spoken command is no delivered dictation: only its preview counts.
    expect(h.metrics.filter(([kind]) => kind !== "permissionsGranted" && kind !== "dictationStarted")).toEqual([["commandPreview", "ready"]]);
    expect(h.controller.voiceCommandArmed()).toBe(false);
  });

  it.each<[string, Record<string, Answer>, Record<string, unknown>]>([
    ["the text before it", field(null, "Cher Paul, "), { text: "Bonjour à tous.", instruction: "rends ça formel" }],
    ["the field's selection first", field("texte choisi"), { text: "texte choisi", instruction: "rends ça formel" }],
  ])("recognises a trigger word inside a dictation and applies its instruction to %s", async (_name, answers, request) => {
    const polish = vi.fn(async () => "Bonjour à toutes et à tous.");
    const h = harness(answers, withHistory, { translate: async (t) => t, polish });
    await h.dictate("Bonjour à tous. Commande: rends ça formel");
    expect(polish).toHaveBeenCalledWith(expect.objectContaining({ action: "custom", ...request }));
    expect(h.names()).not.toContain("insert_text");
    expect(h.names()).not.toContain("set_escape_cancel");
    expect(h.names()).not.toContain("read_developer_context");
    expect(h.controller.state).toMatchObject({ status: "state.dictation.idle", transcript: "Bonjour à toutes et à tous." });
    expect(h.controller.timing).toBeNull();
  });

  it("recognises a word of the user's list as a trigger word", async () => {
    const polish = vi.fn(async () => "Résumé.");
    const h = harness(field(null), (l) => ({ ...l, settings: { ...l.settings, commandTriggerWords: [" Tovrelin "] } }), { translate: async (t) => t, polish });
    await h.dictate("Tovrelin: résume la réunion");
    expect(polish).toHaveBeenCalledWith(expect.objectContaining({ action: "generate", text: "résume la réunion", instruction: "résume la réunion" }));
  });

  it("inserts a dictation whose trigger word is part of another word", async () => {
    const polish = vi.fn(async () => "Non.");
    const h = harness(field(null), (l) => l, { translate: async (t) => t, polish });
    await h.dictate("Je le recommande: sans réserve.");
    expect(polish).not.toHaveBeenCalled();
    expect(h.args("insert_text")).toMatchObject([{ text: "Je le recommande: sans réserve." }]);
  });

  describe("context sent with the instruction", () => {
    const now = Date.UTC(2026, 0, 1);
    const snapshot = (ageMs: number) => ({
      read_developer_context: { createdAt: new Date(now - ageMs).toISOString(), activeFile: "src/main.rs", gitBranch: "dev" },
    });
    const developer =
      (on: boolean) =>
      (l: Library): Library => ({
        ...l,
        writingSamples: [
          { id: "a", title: "Court", text: "Salut, à demain." },
          { id: "b", title: "Long", text: "x".repeat(4001) },
        ],
        settings: { ...l.settings, developerMode: true, developerContextEnabled: on, developerCloudContextConsent: true },
      });

    it.each<[string, Record<string, Answer>, (l: Library) => Library, boolean, string[] | null]>([
      ["a fresh editor snapshot, first", snapshot(60_000), developer(true), true, ["file: src/main.rs\nbranch: dev", "Salut, à demain."]],
      ["no stale snapshot", snapshot(301_000), developer(true), true, ["Salut, à demain."]],
      ["no snapshot when the bridge is off", snapshot(0), developer(false), false, ["Salut, à demain."]],
      [
        "no snapshot that cannot be read",
        { read_developer_context: () => Promise.reject({ code: "fileReadFailed" }) },
        developer(true),
        true,
        ["Salut, à demain."],
      ],
      ["nothing without samples or context", {}, (l) => l, false, null],
    ])("carries the writing samples and %s", async (_name, answers, change, reads, samples) => {
      const polish = vi.fn(async () => "Réponse.");
      const h = harness({ ...field("texte"), ...answers }, change, { translate: async (t) => t, polish });
      h.controller.setVoiceCommand(true);
      await h.dictate("Explique ce code.");
      expect(polish).toHaveBeenCalledWith(expect.objectContaining({ writingSamples: samples }));
      expect(h.names().includes("read_developer_context")).toBe(reads);
    });

    it("reads no editor context for a command said inside a dictation", async () => {
      const polish = vi.fn(async () => "Réponse.");
      const h = harness({ ...field(null), ...snapshot(0) }, developer(true), { translate: async (t) => t, polish });
      await h.dictate("Ce code. Commande: explique");
      expect(polish).toHaveBeenCalledWith(expect.objectContaining({ text: "Ce code.", writingSamples: ["Salut, à demain."] }));
      expect(h.names()).not.toContain("read_developer_context");
    });
  });

  it("writes from the instruction alone when there is nothing to apply it to", async () => {
    const polish = vi.fn(async () => "Un poème.");
    const h = harness(field(null), (l) => l, { translate: async (t) => t, polish });
    h.controller.setVoiceCommand(true);
    await h.dictate("Écris un poème.");
    expect(polish).toHaveBeenCalledWith(expect.objectContaining({ action: "generate", text: "Écris un poème.", instruction: "Écris un poème." }));
  });

  it.each<[string, WritingService | null, string]>([
    ["the web service fails", { translate: async (t) => t, polish: () => Promise.reject({ message: "Service injoignable" }) }, "Service injoignable"],
    ["there is no web service", null, "error.account.signInRequired"],
  ])("when %s, says so and ends idle", async (_name, writing, notice) => {
    const notifying = (l: Library): Library => ({
      ...l,
      settings: { ...l.settings, notificationCategoriesEnabled: { ...l.settings.notificationCategoriesEnabled, dictationFailure: true } },
    });
    const h = harness({ ...field("texte"), notify_category: true }, notifying, writing);
    h.controller.ports.errorText = (error) => (error as { message?: string; messageCode?: string }).message ?? (error as { messageCode: string }).messageCode;
    h.controller.setVoiceCommand(true);
    await h.dictate("Résume.");
    expect(h.notices.at(-1)).toBe(notice);
    expect(h.args("notify_category")).toMatchObject([{ category: "dictationFailure", body: notice }]);
    expect(h.controller.state.status).toBe("state.dictation.idle");
    expect(h.controller.timing).toBeNull();
    expect(h.names()).not.toContain("insert_text");
  });
});

describe("dictionary learning", () => {
  // The pipeline's own change of a short phrase: a quick text whose trigger
  // is two words and whose content is one.
  const withSnippet =
    (extra: Partial<Library["settings"]> = {}) =>
    (l: Library): Library => ({
      ...l,
      snippets: [{ id: "s", trigger: "cube nettes", content: "Kubernetes" }],
      settings: { ...l.settings, ...extra, notificationCategoriesEnabled: { ...l.settings.notificationCategoriesEnabled, dictionaryLearning: true } },
    });

  it("observes what the pipeline changed, and with automatic learning learns it and says so", async () => {
    const observing = harness({}, withSnippet());
    await observing.dictate("cube nettes");
    expect(observing.library().dictionaryCorrectionObservations).toMatchObject([{ spokenText: "cube nettes", dictionaryTerm: "Kubernetes", occurrences: 1 }]);
    expect(observing.names()).not.toContain("notify_category");

    const learning = harness({ notify_category: true }, withSnippet({ autoLearnDictionary: true }));
    await learning.dictate("cube nettes");
    expect(learning.library().dictionaryAliases).toEqual({ "cube nettes": "Kubernetes" });
    expect(learning.args("notify_category")).toEqual([
      { category: "dictionaryLearning", title: "Tovrelin", body: 'notification.dictionaryLearning.body {"spoken":"cube nettes","term":"Kubernetes"}' },
    ]);
  });

  it("learns nothing from a secure field", async () => {
    const h = harness(
      { capture_field_context: { prefix: "", suffix: "", selection: null, isSecure: true, fieldKind: "secure", urlHost: null } },
      withSnippet({ autoLearnDictionary: true }),
    );
    await h.dictate("cube nettes");
    expect(h.library().dictionaryCorrectionObservations).toEqual([]);
    expect(h.library().dictionaryAliases).toEqual({});
  });
});

describe("automatic tone", () => {
  const cloudLibrary = (l: Library): Library => ({
    ...l,
    settings: { ...l.settings, asrEngine: "cloud", cloudTranscriptionConsent: true, autoToneEnabled: true },
  });
  const cloud = (text: string) => ({ open: async () => ({ context: null, stop: async () => ({ text, local: false }), cancel: async () => undefined }) });

  it("never sends a local dictation to the web service", async () => {
    const polish = vi.fn(async () => "Retouché.");
    const h = harness({}, (l) => ({ ...l, settings: { ...l.settings, autoToneEnabled: true, cloudTranscriptionConsent: true, asrEngine: "local" } }), {
      translate: async (t) => t,
      polish,
    });
    await h.dictate("Bonjour.");
    expect(polish).not.toHaveBeenCalled();
  });

  it.each<[string, (l: Library) => Library, boolean]>([
    ["not without cloud consent", (l) => ({ ...cloudLibrary(l), settings: { ...cloudLibrary(l).settings, cloudTranscriptionConsent: false } }), false],
    ["not while translating", (l) => ({ ...cloudLibrary(l), settings: { ...cloudLibrary(l).settings, liveTranslation: true } }), false],
    ["not signed out", cloudLibrary, false],
    ["consented and signed in", cloudLibrary, true],
  ])("restyles a cloud dictation %s", async (name, library, called) => {
    const polish = vi.fn(async () => "Retouché.");
    const h = harness({}, library, { translate: async (t) => t, polish });
    if (name === "not signed out") h.controller.ports.signedIn = () => false;
    h.controller.ports.cloud = cloud("Bonjour.");
    await h.controller.runToggle();
    await h.controller.runToggle();
    await vi.advanceTimersByTimeAsync(0);
    expect(polish.mock.calls.length > 0).toBe(called);
    if (called) expect(h.library().history[0]).toMatchObject({ text: "Retouché.", rawText: "Bonjour." });
  });

  it("gives up after 2,500 ms and ignores the answer that comes later", async () => {
    let answer: (text: string) => void = () => undefined;
    const polish = vi.fn(() => new Promise<string>((resolve) => (answer = resolve)));
    const h = harness({}, cloudLibrary, { translate: async (t) => t, polish });
    h.controller.ports.cloud = cloud("Bonjour.");
    await h.controller.runToggle();
    await h.controller.runToggle();
    await vi.advanceTimersByTimeAsync(2500);
    answer("Retouché.");
    await vi.advanceTimersByTimeAsync(0);
    expect(h.controller.state.transcript).toBe("Bonjour.");
    expect(h.library().history[0]?.text).toBe("Bonjour.");
  });

  it("drops an answer that arrives after a newer dictation", async () => {
    let answer: (text: string) => void = () => undefined;
    const polish = vi.fn(() => new Promise<string>((resolve) => (answer = resolve)));
    const h = harness({}, cloudLibrary, { translate: async (t) => t, polish });
    h.controller.ports.cloud = cloud("Premier.");
    await h.controller.runToggle();
    await h.controller.runToggle();
    const first = answer;
    h.controller.ports.cloud = cloud("Second.");
    await h.controller.runToggle();
    await h.controller.runToggle();
    first("Premier retouché.");
    await vi.advanceTimersByTimeAsync(0);
    expect(h.controller.state.transcript).toBe("Second.");
    expect(h.library().history.map((e) => e.text)).toEqual(["Second.", "Premier."]);
  });
});

describe("joinWithFieldContext", () => {
  const join = (prefix: string, overrides: Partial<FieldJoin> = {}): FieldJoin => ({
    prefix,
    suffix: "",
    hasSelection: false,
    style: "Clair",
    category: "other",
    properNouns: ["Paris"],
    contextAware: true,
    ...overrides,
  });
  it.each([
    ["after a comma the first letter is lower-cased", "Salut, ", "Merci bien.", {}, "merci bien."],
    ["after a letter a space is added and the case kept", "Salut", "Merci bien.", {}, " Merci bien."],
    ["after a period the capital stays", "Fini. ", "Merci bien.", {}, "Merci bien."],
    ["a proper noun keeps its capital", "à ", "Paris est loin.", {}, "Paris est loin."],
    ["an acronym keeps its capitals", "le ", "API répond.", {}, "API répond."],
    ["a selection leaves the text alone", "Salut, ", "Merci.", { hasSelection: true }, "Merci."],
    ["a letter after the cursor gets a space", "", "Merci", { suffix: "bien" }, "Merci "],
    ["messaging drops the period of two sentences", "", "Un. Deux.", { category: "messaging" }, "Un. Deux"],
    ["messaging keeps the period of three sentences", "", "Un. Deux. Trois.", { category: "messaging" }, "Un. Deux. Trois."],
    ["a casual style drops the period", "", "Un.", { style: "Très naturel" }, "Un"],
    ["an ellipsis keeps its dots", "", "Un..", { category: "messaging" }, "Un.."],
    ["without context awareness only spaces", "Salut, ", "Merci.", { contextAware: false }, "Merci."],
  ])("%s", (_name, prefix, text, overrides, expected) => {
    expect(joinWithFieldContext(text, join(prefix, overrides))).toBe(expected);
  });
});
