import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { type Library, defaultLibrary } from "../library/library";
import { createCommands } from "../shell";
import { DictationController } from "./controller";
import { type CloudOpenOptions, type ControllerPorts, type DictationPolicy, OPEN_POLICY, type WritingService } from "./controller-ports";
import type { DestinationOutcome } from "./destinations";

type Answer = unknown | ((args: Record<string, unknown>) => unknown);

interface Deferred {
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

function harness(options: { answers?: Record<string, Answer>; library?: (l: Library) => Library; policy?: DictationPolicy; writing?: WritingService } = {}) {
  const calls: Array<{ command: string; args: Record<string, unknown> }> = [];
  const held = new Map<string, Deferred[]>();
  const answers: Record<string, Answer> = {
    focused_application: { name: "field_target", executable: "/usr/bin/field_target" },
    capture_field_context: { prefix: "", suffix: "", selection: null, isSecure: false, fieldKind: "textField", urlHost: null },
    begin_live_insertion: () => Promise.reject({ code: "unknown", detail: "begin_live_insertion" }),
    start_dictation: { name: "field_target", executable: "/usr/bin/field_target" },
    stop_dictation: "Bonjour le monde.",
    cancel_dictation: null,
    insert_text: { code: "pasted", target: null, processId: null },
    copy_text: null,
    press_enter: null,
    ...options.answers,
  };
  let library = defaultLibrary();
  library = {
    ...library,
    settings: {
      ...library.settings,
      language: "fr-FR",
      dictationSoundsEnabled: true,
      liveInsertionEnabled: false,
      notificationCategoriesEnabled: { ...library.settings.notificationCategoriesEnabled, dictationFailure: true, crashRecovery: true },
    },
  };
  if (options.library) library = options.library(library);
  const notices: string[] = [];
  const tones: string[] = [];
  const metrics: Array<[string, Record<string, unknown>, boolean]> = [];
  const native = createCommands(async (command, args) => {
    calls.push({ command, args });
    const answer = answers[command];
    if (answer === "hold") return new Promise((resolve, reject) => held.set(command, [...(held.get(command) ?? []), { resolve, reject }]));
    if (answer === undefined) throw { code: "unknown", message: "indisponible", detail: command };
    return typeof answer === "function" ? (answer as (a: Record<string, unknown>) => unknown)(args) : answer;
  });
  let clock = 0;
  let ids = 0;
  const ports: ControllerPorts = {
    native,
    library: () => library,
    updateLibrary: async (change) => void (library = change(library)),
    readiness: () => ({ canStart: true, reasonKey: "home.eyebrow.ready" }),
    engineReady: () => true,
    policy: () => options.policy ?? OPEN_POLICY,
    cloud: null,
    destinations: null,
    writing: options.writing ?? null,
    signedIn: () => true,
    tone: (event) => void tones.push(event),
    shortcutText: () => "Alt+Space",
    systemLanguages: () => ["fr-FR"],
    now: () => (clock += 10),
    epochNow: () => Date.UTC(2026, 0, 1),
    uuid: () => `id-${++ids}`,
    timers: { setInterval, clearInterval: (id) => clearInterval(id as never), setTimeout, clearTimeout: (id) => clearTimeout(id as never) },
    t: (key, params) => (params ? `${key} ${JSON.stringify(params)}` : key),
    notice: (text) => void notices.push(text),
    view: () => undefined,
    journal: () => undefined,
    errorText: (error) => (error as { message?: string }).message ?? String(error),
    lastDictationCheck: () => undefined,
    recordMetric: (kind, fields = {}, once = false) => void metrics.push([kind, { ...fields }, once]),
  };
  const controller = new DictationController(ports);
  return {
    controller,
    calls,
    notices,
    tones,
    metrics,
    names: () => calls.map((c) => c.command),
    library: () => library,
    release: (command: string, value: unknown = answers[command] === "hold" ? null : answers[command]) => held.get(command)?.shift()?.resolve(value),
    fail: (command: string, error: unknown) => held.get(command)?.shift()?.reject(error),
    answers,
  };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => void vi.useFakeTimers());
afterEach(() => void vi.useRealTimers());

describe("pending requests", () => {
  it("ignores a press during the start and starts again after a press during the stop", async () => {
    const h = harness({ answers: { start_dictation: "hold", stop_dictation: "hold" } });
    h.controller.toggleDictation();
    h.controller.toggleDictation();
    await settle();
    h.release("start_dictation", null);
    await settle();
    expect(h.controller.isRecording()).toBe(true);
    expect(h.names().filter((n) => n === "start_dictation")).toHaveLength(1);

    h.controller.toggleDictation();
    await settle();
    expect(h.controller.toggleInProgress()).toBe("stop");
    h.controller.toggleDictation();
    h.release("stop_dictation", "Premier texte.");
    await settle();
    expect(h.names().filter((n) => n === "start_dictation")).toHaveLength(2);
    expect(h.library().history[0]?.text).toBe("Premier texte.");
  });

  it("stops right after the start when a hold was released during it", async () => {
    const h = harness({ answers: { start_dictation: "hold" } });
    h.controller.toggleDictation();
    await settle();
    h.controller.requestStop();
    h.release("start_dictation", null);
    await settle();
    expect(h.names()).toContain("stop_dictation");
    expect(h.controller.isRecording()).toBe(false);
    expect(h.names()).toContain("insert_text");
  });

  it("takes a press during an automatic stop as a stop press: nothing starts after it, and a stop request never starts", async () => {
    const h = harness({ answers: { stop_dictation: "hold" } });
    h.controller.toggleDictation();
    await settle();
    expect(h.controller.isRecording()).toBe(true);
    // The signal watch stops a silent microphone just as the user presses to stop.
    h.controller.requestStop();
    await settle();
    expect(h.controller.toggleInProgress()).toBe("stop");
    h.controller.toggleDictation();
    h.release("stop_dictation", "Texte final.");
    await settle();
    expect(h.names().filter((n) => n === "start_dictation")).toHaveLength(1);
    expect(h.controller.isRecording()).toBe(false);
    expect(h.library().history[0]?.text).toBe("Texte final.");
    // A late stop request after the end starts nothing either.
    h.controller.requestStop();
    await settle();
    expect(h.names().filter((n) => n === "start_dictation")).toHaveLength(1);
  });

  it("cancels right after the start when a discard came during it", async () => {
    const h = harness({ answers: { start_dictation: "hold" } });
    h.controller.toggleDictation();
    await settle();
    h.controller.requestDiscard();
    h.release("start_dictation", null);
    await settle();
    expect(h.names()).toContain("cancel_dictation");
    expect(h.names()).not.toContain("stop_dictation");
    expect(h.controller.isRecording()).toBe(false);
    expect(h.tones).toEqual(["started", "cancelled"]);
  });
});

describe("start", () => {
  it("refuses a blocked application before reading its field or starting the capture", async () => {
    const policy: DictationPolicy = { ...OPEN_POLICY, blocks: (t) => (t.name === "field_target" ? "policy.dictation.blockedApplication" : null) };
    const h = harness({ policy });
    await h.controller.runToggle();
    expect(h.names()).not.toContain("capture_field_context");
    expect(h.names()).not.toContain("start_dictation");
    expect(h.calls.find((c) => c.command === "set_overlay_phase")?.args).toEqual({ phase: "failed", message: "policy.dictation.blockedApplication" });
    expect(h.notices).toContain("policy.dictation.blockedApplication");
    expect(h.controller.isRecording()).toBe(false);
  });

  it("refuses a blocked page host before the capture", async () => {
    const policy: DictationPolicy = { ...OPEN_POLICY, blocks: (t) => (t.urlHost === "mail.example.com" ? "policy.dictation.blockedPage" : null) };
    const h = harness({
      policy,
      answers: { capture_field_context: { prefix: "", suffix: "", selection: null, isSecure: false, fieldKind: "textField", urlHost: "mail.example.com" } },
    });
    await h.controller.runToggle();
    expect(h.names()).not.toContain("start_dictation");
    expect(h.notices).toContain("policy.dictation.blockedPage");
  });

  it("takes the failure path with its stage and resets the stabiliser", async () => {
    const h = harness({ answers: { start_dictation: () => Promise.reject({ message: "Micro introuvable" }) } });
    h.controller.stabilizer.commit("un deux trois");
    await h.controller.runToggle();
    expect(h.controller.isRecording()).toBe(false);
    expect(h.controller.state.status).toBe("dictation.status.captureUnavailable");
    expect(h.notices.at(-1)).toBe("Micro introuvable");
    expect(h.tones).toEqual(["started", "failed"]);
    expect(h.calls.find((c) => c.command === "notify_category")?.args).toMatchObject({ category: "dictationFailure", body: "Micro introuvable" });
    // A fresh stabiliser agrees with nothing before.
    expect(h.controller.stabilizer.commit("un deux trois")).toBe("");
  });

  it("checks the policy again on the application the local capture answers, and cancels it", async () => {
    const policy: DictationPolicy = { ...OPEN_POLICY, blocks: (t) => (t.name === "other_app" ? "policy.dictation.blockedApplication" : null) };
    const h = harness({ policy, answers: { start_dictation: { name: "other_app", executable: "/usr/bin/other_app" } } });
    await h.controller.runToggle();
    expect(h.names()).toContain("cancel_dictation");
    expect(h.controller.isRecording()).toBe(false);
    expect(h.notices).toContain("policy.dictation.blockedApplication");
  });

  it.each([
    ["start", { start_dictation: () => Promise.reject({ message: "Micro introuvable" }) }],
    ["stop", { stop_dictation: () => Promise.reject({ message: "Micro introuvable" }) }],
  ])("journals a failure of the %s under the dictation's start outcome", async (stage, answers) => {
    const h = harness({ answers });
    const journal = vi.fn();
    h.controller.ports.journal = journal;
    await h.controller.runToggle();
    if (stage === "stop") await h.controller.runToggle();
    expect(journal).toHaveBeenCalledWith("Dictée interrompue (dictation_start)", { message: "Micro introuvable" });
    expect(h.controller.state.status).toBe("dictation.status.captureUnavailable");
  });

  // The native side keeps the audio from the press on; a start that ends
  // without recording has the native cancel drop it unheard.
  it.each([
    ["a readiness refusal", { readiness: false }],
    [
      "a blocked application",
      { policy: { ...OPEN_POLICY, blocks: (t: { name: string }) => (t.name === "field_target" ? "policy.dictation.blockedApplication" : null) } },
    ],
    ["a capture that fails", { answers: { start_dictation: () => Promise.reject({ message: "Micro introuvable" }) } }],
    [
      "a cloud-only engine without consent",
      { library: (l: Library) => ({ ...l, settings: { ...l.settings, asrEngine: "cloud" as const, cloudTranscriptionConsent: false } }) },
    ],
  ])("drops the audio the press kept after %s", async (_name, setup) => {
    const h = harness(setup as Parameters<typeof harness>[0]);
    if ((setup as { readiness?: boolean }).readiness === false)
      h.controller.ports.readiness = () => ({ canStart: false, reasonKey: "home.eyebrow.noMicrophone" });
    await h.controller.runToggle();
    await settle();
    expect(h.controller.isRecording()).toBe(false);
    expect(h.names()).toContain("cancel_dictation");
  });

  it("fails a cloud-only engine without consent with the consent text", async () => {
    const h = harness({ library: (l) => ({ ...l, settings: { ...l.settings, asrEngine: "cloud", cloudTranscriptionConsent: false } }) });
    await h.controller.runToggle();
    expect(h.names()).not.toContain("start_dictation");
    expect(h.notices.at(-1)).toBe("settings.cloudConsent.detail");
  });
});

describe("cloud route", () => {
  const cloudLibrary = (asrEngine: "cloud" | "cloud-then-local") => (l: Library) => ({
    ...l,
    settings: { ...l.settings, asrEngine, cloudTranscriptionConsent: true },
  });

  it("opens the cloud with the dictation's language and vocabulary, tells of dropped audio and of an incomplete text", async () => {
    const h = harness({ library: cloudLibrary("cloud-then-local") });
    let options: CloudOpenOptions | null = null;
    h.controller.ports.cloud = {
      open: async (given) => {
        options = given;
        return {
          context: { name: "Éditeur", executable: "gedit" },
          stop: async () => ({ text: "Texte cloud.", local: true, incomplete: true }),
          cancel: async () => undefined,
        };
      },
    };
    await h.controller.runToggle();
    expect(options).toMatchObject({ language: "fr-FR", transcribeLocally: true });
    options!.onAudioDropped();
    expect(h.notices.at(-1)).toBe("dictation.toast.cloudAudioDropped");
    await h.controller.runToggle();
    expect(h.library().history[0]).toMatchObject({ text: "Texte cloud.", provider: "localWhisper" });
    expect(h.notices.at(-1)).toBe("dictation.toast.cloudIncomplete");
  });

  it.each([
    ["the cloud-only engine fails", "cloud" as const, false],
    ["the cloud-then-local engine falls back to the local one with a notice", "cloud-then-local" as const, true],
  ])("when the cloud cannot open, %s", async (_name, asrEngine, local) => {
    const h = harness({ library: cloudLibrary(asrEngine) });
    h.controller.ports.cloud = { open: async () => Promise.reject({ code: "cloud", message: "Service injoignable" }) };
    await h.controller.runToggle();
    expect(h.names().includes("start_dictation")).toBe(local);
    expect(h.controller.isRecording()).toBe(local);
    if (local) expect(h.notices.some((n) => n.startsWith("dictation.toast.cloudFallback"))).toBe(true);
    if (local) expect(h.notices).toContain('dictation.toast.cloudFallback {"detail":"Service injoignable"}');
    // The fallback counts as a network failure, the failed start under its own domain.
    expect(h.metrics.filter(([kind]) => kind === "error").map(([, fields]) => fields.outcome)).toEqual([local ? "network" : "dictation_start"]);
  });

  it("keeps a team's ban on cloud transcription and dictates locally", async () => {
    const h = harness({ library: cloudLibrary("cloud-then-local"), policy: { ...OPEN_POLICY, allowsCloud: false } });
    const open = vi.fn();
    h.controller.ports.cloud = { open };
    await h.controller.runToggle();
    expect(open).not.toHaveBeenCalled();
    expect(h.names()).toContain("start_dictation");
    expect(h.notices).toContain("dictation.notice.teamBlocksCloud");
  });
});

describe("destinations", () => {
  function withDestinations(h: ReturnType<typeof harness>, outcome: DestinationOutcome, webhook = true) {
    const send = vi.fn(async () => outcome);
    h.controller.ports.destinations = { send, webhookSaved: async () => webhook };
    return send;
  }

  it("sends the dictation to the pending destination instead of the field", async () => {
    const h = harness();
    const send = withDestinations(h, { status: "delivered", message: { key: "dictation.destination.calendarDraftOpened" } });
    await h.controller.startToDestination("calendar");
    expect(h.controller.pendingDestination).toBe("calendar");
    await h.controller.runToggle();
    expect(send).toHaveBeenCalledWith("calendar", "Bonjour le monde.");
    expect(h.names()).not.toContain("insert_text");
    expect(h.notices.at(-1)).toBe("dictation.destination.calendarDraftOpened");
    expect(h.library().history[0]).toMatchObject({ text: "Bonjour le monde.", insertionResultCode: "destination" });
    expect(h.controller.pendingDestination).toBeNull();
  });

  it("shows a failed send on the overlay and keeps the text in the history", async () => {
    const h = harness();
    withDestinations(h, { status: "failed", message: { key: "meetings.slack.requestFailed", params: ["400", "invalid_payload"] } });
    await h.controller.startToDestination("slack");
    await h.controller.runToggle();
    expect(h.notices.at(-1)).toBe('meetings.slack.requestFailed {"detail":"400 — invalid_payload"}');
    expect(h.calls.find((c) => c.command === "set_overlay_phase" && c.args.phase === "failed")?.args.message).toBe(h.notices.at(-1));
    expect(h.library().history[0]?.text).toBe("Bonjour le monde.");
  });

  type Setting = { signedIn?: boolean; webhook?: boolean; cloud?: boolean };
  it.each<[string, "email" | "slack", Setting, string]>([
    ["nobody signed in", "email", { signedIn: false }, "dictation.destination.signInRequired"],
    ["no saved webhook", "slack", { webhook: false }, "settings.destinations.slackMissing"],
    ["a team that forbids cloud transcription", "slack", { cloud: false }, "meetings.slack.blockedByOrganization"],
  ])("refuses to start with %s", async (_name, destination, setting, notice) => {
    const h = harness({ policy: { ...OPEN_POLICY, allowsCloud: setting.cloud ?? true } });
    withDestinations(h, { status: "delivered", message: { key: "x" } }, setting.webhook ?? true);
    if (setting.signedIn === false) h.controller.ports.signedIn = () => false;
    await h.controller.startToDestination(destination);
    expect(h.names()).not.toContain("start_dictation");
    expect(h.controller.pendingDestination).toBeNull();
    expect(h.notices.at(-1)).toBe(notice);
  });
});

describe("command preview", () => {
  const preview = { original: "Bonjour", transformed: "Hello", expiresAt: Date.UTC(2026, 0, 1) + 60_000 };

  it("inserts the answer once and says how it went", async () => {
    const h = harness();
    h.controller.offerCommandPreview(preview);
    expect(h.controller.state.commandPreview).toEqual(preview);
    await h.controller.insertCommandPreview();
    await h.controller.insertCommandPreview();
    expect(h.calls.filter((c) => c.command === "insert_text").map((c) => c.args)).toEqual([{ text: "Hello", restoreClipboard: true, snippetMarkup: null }]);
    expect(h.controller.state.commandPreview).toBeNull();
    expect(h.notices.at(-1)).toMatch(/^insertion\.result\.pasted/);
    expect(h.metrics).toEqual([["commandApplied", { outcome: "inserted" }, false]]);
  });

  it("puts the original back on cancel, and goes away by itself when it expires", async () => {
    const h = harness();
    h.controller.offerCommandPreview(preview);
    h.controller.cancelCommandPreview();
    expect(h.controller.state).toMatchObject({ transcript: "Bonjour", commandPreview: null });
    h.controller.offerCommandPreview(preview);
    await vi.advanceTimersByTimeAsync(59_999);
    expect(h.controller.state.commandPreview).toEqual(preview);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.controller.state.commandPreview).toBeNull();
  });
});

describe("native events", () => {
  it("ignores partials while a cloud handle exists", async () => {
    const h = harness({ library: (l) => ({ ...l, settings: { ...l.settings, asrEngine: "cloud", cloudTranscriptionConsent: true } }) });
    h.controller.ports.cloud = {
      open: async () => ({ context: null, stop: async () => ({ text: "Texte cloud.", local: false }), cancel: async () => undefined }),
    };
    await h.controller.runToggle();
    expect(h.controller.isRecording()).toBe(true);
    h.controller.handlePartial("un deux trois");
    h.controller.handlePartial("un deux trois quatre");
    expect(h.controller.state.transcript).toBe("");
    await h.controller.runToggle();
    expect(h.library().history[0]).toMatchObject({ text: "Texte cloud.", provider: "cloudStreaming" });
    expect(h.names()).not.toContain("start_dictation");
  });

  it("shows stable partials and reports an engine error during them as a crash", async () => {
    const h = harness();
    await h.controller.runToggle();
    h.controller.handlePartial("bonjour à tous");
    h.controller.handlePartial("bonjour à tous les");
    expect(h.controller.state.transcript).toBe("bonjour à tous");
    h.controller.handleState({ state: "error", message: "Le moteur s’est arrêté." });
    expect(h.controller.isRecording()).toBe(false);
    expect(h.calls.find((c) => c.command === "notify_category")?.args).toMatchObject({ category: "crashRecovery" });
    expect(h.calls.find((c) => c.command === "set_overlay_phase" && c.args.phase === "failed")?.args.message).toBe("Le moteur s’est arrêté.");
  });

  it("previews the partial's translation while recording, and drops an answer that comes after the dictation", async () => {
    const answers: Array<(text: string) => void> = [];
    const translate = vi.fn((_text: string, _language: string) => new Promise<string>((resolve) => answers.push(resolve)));
    const h = harness({
      library: (l) => ({ ...l, settings: { ...l.settings, liveTranslation: true, translationLanguage: "en" } }),
      writing: { translate, polish: async (r) => r.text },
    });
    await h.controller.runToggle();
    h.controller.handlePartial("bonjour à tous");
    h.controller.handlePartial("bonjour à tous les amis");
    await vi.advanceTimersByTimeAsync(700);
    expect(translate).toHaveBeenCalledWith("bonjour à tous", "en");
    answers[0]!("hello everyone");
    await settle();
    expect(h.controller.state).toMatchObject({ transcript: "hello everyone", status: "dictation.status.translating" });
    h.controller.handlePartial("bonjour à tous les amis ce");
    await vi.advanceTimersByTimeAsync(700);
    h.controller.cancelDictation();
    answers[1]!("hello all my friends");
    await settle();
    expect(h.controller.state.transcript).not.toBe("hello all my friends");
  });

  it("fails the dictation when the capture fails", async () => {
    const h = harness();
    await h.controller.runToggle();
    h.controller.handleCaptureFailed({ code: "audio", message: "Le micro a disparu." });
    expect(h.controller.isRecording()).toBe(false);
    expect(h.names()).toContain("cancel_dictation");
    expect(h.notices.at(-1)).toBe("Le micro a disparu.");
  });

  it("counts the elapsed seconds while recording and clears the notice after its lifetime", async () => {
    const h = harness();
    await h.controller.runToggle();
    await vi.advanceTimersByTimeAsync(3000);
    expect(h.controller.state.elapsed).toBe(3);
    expect(h.calls.filter((c) => c.command === "update_dictation_overlay").at(-1)?.args).toEqual({ elapsed: 3, level: 0.45, listening: true });
    h.controller.notice("note");
    await vi.advanceTimersByTimeAsync(4200);
    expect(h.notices.at(-1)).toBe("");
  });
});

describe("a cancelled dictation", () => {
  const live = (l: Library) => ({ ...l, settings: { ...l.settings, liveInsertionEnabled: true } });
  const liveAnswers = { begin_live_insertion: null, update_live_text: null, rollback_live_text: null, finalize_live_text: null };

  it.each([
    ["the engine's text comes after the cancel", (h: ReturnType<typeof harness>) => h.release("stop_dictation", "Texte annulé.")],
    [
      "the cancel kills the engine's run",
      (h: ReturnType<typeof harness>) => h.fail("stop_dictation", { code: "whisperNotResponding", message: "Whisper ne répond pas" }),
    ],
  ])("during the stop delivers nothing and reports no failure when %s", async (_name, answer) => {
    const h = harness({ answers: { stop_dictation: "hold", ...liveAnswers }, library: live });
    await h.controller.runToggle();
    const stopping = h.controller.runToggle();
    await settle();
    h.controller.cancelDictation();
    answer(h);
    await stopping;
    await settle();
    expect(h.names()).not.toContain("insert_text");
    expect(h.names()).not.toContain("finalize_live_text");
    expect(h.library().history).toHaveLength(0);
    expect(h.names()).not.toContain("notify_category");
    expect(h.tones).toEqual(["started", "stopped", "cancelled"]);
    expect(h.controller.state).toMatchObject({ status: "dictation.status.cancelled", busy: false, recording: false, transcript: "" });
    expect(h.controller.toggleInProgress()).toBeNull();
  });

  it("ignores the native events that arrive after its cancel, and takes those of the next dictation", async () => {
    const h = harness({ answers: liveAnswers, library: live });
    await h.controller.runToggle();
    h.controller.handlePartial("envoie le rapport");
    h.controller.handlePartial("envoie le rapport à");
    h.controller.cancelDictation();
    const before = h.calls.length;
    h.controller.handlePartial("envoie le rapport à l’équipe");
    h.controller.handlePartial("envoie le rapport à l’équipe avant");
    h.controller.handleFinal("envoie le rapport à l’équipe avant la réunion");
    h.controller.handleState({ state: "error", message: "Le moteur s’est arrêté." });
    expect(h.calls.slice(before).map((c) => c.command)).toEqual([]);
    expect(h.controller.state).toMatchObject({ status: "dictation.status.cancelled", transcript: "" });

    await h.controller.runToggle();
    h.controller.handlePartial("bonjour à tous");
    h.controller.handlePartial("bonjour à tous les");
    expect(h.controller.state.transcript).toBe("bonjour à tous");
    expect(h.calls.filter((c) => c.command === "update_live_text").at(-1)?.args).toEqual({ text: "bonjour à tous" });
  });

  it("never shows the engine's raw final text as live text: the finished text replaces the last partial", async () => {
    const h = harness({
      answers: { ...liveAnswers, stop_dictation: "hold" },
      library: (l) => ({ ...live(l), settings: { ...live(l).settings, autoFormat: true } }),
    });
    await h.controller.runToggle();
    h.controller.handlePartial("bonjour à tous");
    h.controller.handlePartial("bonjour à tous les");
    const stopping = h.controller.runToggle();
    await settle();
    h.controller.handleFinal("bonjour à tous les amis");
    h.release("stop_dictation", "bonjour à tous les amis");
    await stopping;
    const live_texts = h.calls.filter((c) => c.command === "update_live_text" || c.command === "finalize_live_text").map((c) => `${c.command} ${c.args.text}`);
    expect(live_texts.at(-2)).toBe("update_live_text bonjour à tous");
    expect(live_texts.at(-1)?.startsWith("finalize_live_text ")).toBe(true);
  });

  it("ignores the events of a finished dictation that arrive after its stop's answer", async () => {
    const h = harness({ answers: liveAnswers, library: live });
    await h.controller.runToggle();
    await h.controller.runToggle();
    expect(h.controller.state.transcript).toBe("Bonjour le monde.");
    const before = h.calls.length;
    h.controller.handleFinal("Bonjour le monde.");
    h.controller.handleState({ state: "error", message: "Aucun son n’a été capturé." });
    expect(h.calls.slice(before).map((c) => c.command)).toEqual([]);
    expect(h.controller.state).toMatchObject({ transcript: "Bonjour le monde.", status: "state.dictation.idle" });
  });

  it("during the start, before the capture, asks for no capture and takes back the live text", async () => {
    const h = harness({ answers: { ...liveAnswers, begin_live_insertion: "hold" }, library: live });
    const starting = h.controller.runToggle();
    await settle();
    h.controller.cancelDictation();
    h.release("begin_live_insertion", null);
    await starting;
    expect(h.names()).not.toContain("start_dictation");
    expect(h.names().at(-1)).toBe("rollback_live_text");
    expect(h.controller.isRecording()).toBe(false);
    expect(h.controller.liveActive).toBe(false);
  });

  it("during the cloud's opening cancels the cloud dictation that opens after it", async () => {
    const h = harness({ library: (l) => ({ ...l, settings: { ...l.settings, asrEngine: "cloud", cloudTranscriptionConsent: true } }) });
    let opened: (handle: Awaited<ReturnType<NonNullable<ControllerPorts["cloud"]>["open"]>>) => void = () => undefined;
    const cancel = vi.fn(async () => undefined);
    h.controller.ports.cloud = { open: () => new Promise((resolve) => (opened = resolve)) };
    const starting = h.controller.runToggle();
    await settle();
    h.controller.cancelDictation();
    opened({ context: null, stop: async () => ({ text: "Texte cloud.", local: false }), cancel });
    await starting;
    expect(cancel).toHaveBeenCalled();
    expect(h.controller.isRecording()).toBe(false);
    expect(h.names()).not.toContain("notify_category");
  });
});

describe("product events", () => {
  const app = { applicationBundleIdentifier: "field_target" };
  const accessibility = ["permissionsGranted", { outcome: "accessibility" }, true];
  it.each([
    ["pasted", [["insertion", { outcome: "pasted", ...app }, false], accessibility]],
    ["inserted", [["insertion", { outcome: "pasted", ...app }, false], accessibility]],
    [
      "clipboardUnavailable",
      [
        ["insertion", { outcome: "clipboardUnavailable", ...app }, false],
        ["error", { outcome: "insertion" }, false],
      ],
    ],
    ["focusLost", [["insertion", { outcome: "focusLost", ...app }, false]]],
  ])("a dictation delivered as %s records its start, its insertion and its figures, never its text", async (code, insertion) => {
    const h = harness({ answers: { insert_text: { code, target: null, processId: null } } });
    h.controller.toggleDictation();
    await settle();
    h.controller.toggleDictation();
    await settle();
    expect(h.metrics).toEqual([
      ["permissionsGranted", { outcome: "microphone" }, true],
      ["dictationStarted", { language: "fr-FR", provider: "localWhisper" }, false],
      ...insertion,
      ["dictationFinished", { durationMilliseconds: 0, finalResultMilliseconds: 10, language: "fr-FR", provider: "localWhisper", ...app }, false],
    ]);
    expect(JSON.stringify(h.metrics)).not.toContain("Bonjour");
  });

  it("counts a failed start under its domain", async () => {
    const h = harness({ answers: { start_dictation: () => Promise.reject({ code: "microphone", message: "pas de micro" }) } });
    h.controller.toggleDictation();
    await settle();
    expect(h.metrics).toEqual([["error", { outcome: "dictation_start" }, false]]);
  });
});
