import { describe, expect, it } from "vitest";
import { fakeNative } from "../app/fake-ports";
import { translate } from "../i18n/translate";
import { type WhisperFlowPorts, WhisperInstallFlow, installLocale } from "./install-flow";

const READY = { state: "ready", variant: "fast", modelId: "tiny", message: "Whisper local est installé et vérifié." };
const MISSING = { state: "missing", variant: null, modelId: null, message: "Aucun modèle Whisper vérifié n’est installé." };
const t = (key: string, params?: Record<string, string | number>) => translate(key, "en", params, true);

function setUp(options: { answers?: Record<string, unknown>; recording?: boolean; confirm?: boolean; language?: string } = {}) {
  const fake = fakeNative({ answers: { whisper_model_status: MISSING, ...options.answers } });
  const toasts: string[] = [];
  const metrics: string[] = [];
  const clock = { ms: 1_000_000, now: () => clock.ms };
  const ports: WhisperFlowPorts = {
    native: fake.ports.native,
    events: fake.ports.events,
    journal: { error: (context, failure) => fake.journal.push([context, failure]) },
    settings: () => ({ backendUrl: "https://service.test", language: options.language ?? "fr-FR" }),
    recording: () => options.recording ?? false,
    t: () => t,
    toast: (text) => toasts.push(text),
    confirm: () => options.confirm ?? true,
    browserLanguage: () => "de-DE",
    browserLanguages: () => ["de-DE"],
    clock,
    failureMetric: () => void metrics.push("engine_install"),
  };
  const flow = new WhisperInstallFlow(ports);
  const commands = () => fake.calls.map((c) => c.command).filter((c) => c !== "whisper_model_status");
  return { fake, flow, toasts, clock, commands, metrics };
}

const rejecting = (error: unknown) => () => Promise.reject(error);
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("the engine installation flow", () => {
  it("refuses while a dictation records, with the toast and no command", async () => {
    const { flow, toasts, commands } = setUp({ recording: true });
    await flow.install("balanced");
    expect(toasts).toEqual([t("whisper.toast.stopDictationFirst")]);
    expect(commands()).toEqual([]);
    expect(flow.state.installingWhisper).toBe(false);
  });

  it("answers the status, toasts, clears the progress and pre-warms once in five minutes", async () => {
    const { fake, flow, toasts, clock, commands } = setUp({ answers: { install_whisper_model: READY, prewarm_whisper_model: null } });
    const stop = flow.start();
    await flush();
    const seen: Array<[boolean, unknown]> = [];
    flow.subscribe((s) => seen.push([s.installingWhisper, s.whisperProgress]));
    const installing = flow.install("fast");
    expect(flow.state).toMatchObject({ installingWhisper: true, whisperProgress: null, whisperInstallError: "" });
    fake.emit("whisper-install-progress", { artifact: "runtime", receivedBytes: 10, totalBytes: 20 });
    fake.emit("whisper-install-progress", { artifact: "model", receivedBytes: 5, totalBytes: 50 });
    // Each event replaces the last.
    expect(flow.state.whisperProgress).toEqual({ artifact: "model", receivedBytes: 5, totalBytes: 50 });
    await installing;
    expect(flow.state).toEqual({ whisperModel: READY, installingWhisper: false, whisperProgress: null, whisperInstallError: "", whisperInstallFailures: 0 });
    expect(toasts).toEqual([t("whisper.toast.installed")]);
    expect(commands()).toEqual(["install_whisper_model", "prewarm_whisper_model"]);
    expect(seen.at(-1)).toEqual([false, null]);

    clock.ms += 299_999;
    await flow.install("fast");
    expect(commands()).toEqual(["install_whisper_model", "prewarm_whisper_model", "install_whisper_model"]);
    stop();
  });

  it.each([
    [
      "a translated code",
      { code: "downloadInterrupted", message: "Le téléchargement Whisper a été interrompu." },
      "The Whisper download was interrupted. Start it again to resume.",
    ],
    [
      "the detail after the activation's text",
      { code: "activationFailed", message: "L’installation Whisper n’a pas pu être activée", detail: "Permission denied" },
      "The Whisper installation could not be activated: Permission denied",
    ],
    [
      "an untranslated code's message",
      { code: "unknown", message: "Attendez la fin de l’installation Whisper." },
      "Attendez la fin de l’installation Whisper.",
    ],
  ])("shows %s as the section's alert and a toast, then the reloaded status", async (_name, error, text) => {
    const { flow, toasts, fake, metrics } = setUp({ answers: { install_whisper_model: rejecting(error) } });
    await flow.install("accurate");
    expect(metrics).toEqual(["engine_install"]);
    expect(flow.state).toEqual({
      whisperModel: MISSING,
      installingWhisper: false,
      whisperProgress: null,
      whisperInstallError: text,
      whisperInstallFailures: 1,
    });
    expect(toasts).toEqual([text]);
    expect(fake.journal).toEqual([["Installation Whisper", error]]);
  });

  it("forgets the status when the reload after a failure fails too", async () => {
    const { flow } = setUp({ answers: { install_whisper_model: rejecting({ code: "manifestUnavailable", message: "x" }), whisper_model_status: READY } });
    flow.start();
    await flush();
    expect(flow.state.whisperModel).toEqual(READY);
    const { flow: failing } = setUp({
      answers: {
        install_whisper_model: rejecting({ code: "manifestUnavailable", message: "x" }),
        whisper_model_status: rejecting({ code: "x", message: "y" }),
      },
    });
    await failing.install("fast");
    expect(failing.state.whisperModel).toBeNull();
  });

  it.each([
    ["auto", "de-DE"],
    ["fr-FR", "fr-FR"],
    ["system", "de-DE"],
  ])("asks with the setting %s for the locale %s", async (language, locale) => {
    const { flow, fake } = setUp({ language, answers: { install_whisper_model: READY, prewarm_whisper_model: null } });
    await flow.install("balanced");
    expect(fake.calls.find((c) => c.command === "install_whisper_model")?.args).toEqual({ backendUrl: "https://service.test", variant: "balanced", locale });
  });

  it("falls back to en-US when no browser language is supported", () => {
    expect(installLocale("system", "xx", ["xx-YY"])).toBe("en-US");
  });

  it("sends nothing when the removal is declined", async () => {
    const { flow, commands } = setUp({ confirm: false, answers: { remove_whisper_model: null } });
    await flow.remove();
    expect(commands()).toEqual([]);
  });

  it("keeps the status when the removal is refused, and forgets it when only the reload fails", async () => {
    const refused = { code: "stopDictationBeforeRemove", message: "Arrêtez la dictée avant de supprimer Whisper." };
    const a = setUp({ answers: { whisper_model_status: READY, remove_whisper_model: rejecting(refused) } });
    a.flow.start();
    await flush();
    await a.flow.remove();
    expect(a.flow.state.whisperModel).toEqual(READY);
    expect(a.toasts).toEqual(["Stop dictation before removing Whisper."]);

    let statusCalls = 0;
    const b = setUp({
      answers: { remove_whisper_model: null, whisper_model_status: () => (++statusCalls === 1 ? READY : Promise.reject({ code: "x", message: "gone" })) },
    });
    b.flow.start();
    await flush();
    await b.flow.remove();
    expect(b.flow.state.whisperModel).toBeNull();
    expect(b.fake.journal.map(([context]) => context)).toEqual(["Suppression du modèle Whisper"]);

    const c = setUp({ answers: { remove_whisper_model: null } });
    await c.flow.remove();
    expect(c.flow.state.whisperModel).toEqual(MISSING);
    expect(c.toasts).toEqual([t("whisper.toast.removed")]);
  });

  it("shows why the engine folder could not be opened", async () => {
    const { flow, toasts } = setUp({
      answers: { open_whisper_model_manager: rejecting({ code: "unknown", message: "Aucune application ne peut ouvrir ce dossier." }) },
    });
    await flow.openFolder();
    expect(toasts).toEqual(["Aucune application ne peut ouvrir ce dossier."]);
  });
});
