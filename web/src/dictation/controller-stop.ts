// The end of a dictation: the stop and its completion, the cancel, and the
// failure of either half.
import { completeDictation } from "./completion";
import { type ControllerCore, StageFailure } from "./controller-core";

export async function stopDictation(c: ControllerCore): Promise<void> {
  const { ports } = c;
  const settings = ports.library().settings;
  const generation = c.generation;
  const handle = c.cloudHandle;
  c.cloudHandle = null;
  c.recordingFlag = false;
  if (c.timing) c.timing.stopRequestedAt = ports.now();
  ports.tone("stopped", settings.dictationSoundsEnabled);
  void c.mute.end();
  c.publish({ busy: true });
  c.quietly("set_overlay_phase", ports.native.setOverlayPhase({ phase: "finalizing", message: null }));
  let text: string;
  let provider: "cloudStreaming" | "localWhisper" = "localWhisper";
  let incomplete = false;
  c.stoppingHandle = handle;
  try {
    if (handle) {
      const answer = await handle.stop();
      text = answer.text;
      incomplete = answer.incomplete === true;
      if (!answer.local) provider = "cloudStreaming";
    } else {
      text = await ports.native.stopDictation();
    }
  } catch (error) {
    c.stoppingHandle = null;
    // A cancel during the stop kills the engine's run: that is no failure.
    if (generation !== c.generation) return;
    c.sessionOpen = false;
    throw new StageFailure("stop", error);
  }
  c.stoppingHandle = null;
  // Cancelled while the engine ran: its text is not delivered.
  if (generation !== c.generation) return;
  c.sessionOpen = false;
  if (c.timing) c.timing.finalResultAt = ports.now();
  c.setRecording(false);
  await completeDictation(c, typeof text === "string" ? text : "", provider);
  if (incomplete) c.notice(ports.t("dictation.toast.cloudIncomplete"));
}

export function cancelDictation(c: ControllerCore): void {
  const { ports } = c;
  c.generation++;
  c.sessionOpen = false;
  ports.tone("cancelled", ports.library().settings.dictationSoundsEnabled);
  const handle = c.cloudHandle ?? c.stoppingHandle;
  c.cloudHandle = c.stoppingHandle = null;
  c.recordingFlag = false;
  c.timing = null;
  c.stabilizer.reset();
  c.rollbackLive();
  c.quietly("hide_dictation_overlay", ports.native.hideDictationOverlay());
  c.pendingDestination = null;
  void c.mute.end();
  c.voiceCommand = false;
  void (async () => {
    await handle?.cancel().catch(() => undefined);
    await ports.native.cancelDictation().catch(() => undefined);
  })();
  c.partialText = "";
  c.setRecording(false);
  c.publish({ transcript: "", status: "dictation.status.cancelled" });
}

export function failDictation(c: ControllerCore, failure: StageFailure): void {
  const { ports } = c;
  const settings = ports.library().settings;
  const text = ports.errorText(failure.error);
  c.sessionOpen = false;
  c.setRecording(false);
  const handle = c.cloudHandle;
  c.cloudHandle = null;
  void handle?.cancel().catch(() => undefined);
  c.stabilizer.reset();
  void c.mute.end();
  c.pendingDestination = null;
  if (failure.stage === "start") c.dropPressAudio();
  // Both halves are journaled under the one outcome the failure metric knows.
  ports.journal("Dictée interrompue (dictation_start)", failure.error);
  ports.recordMetric?.("error", { outcome: "dictation_start" });
  c.publish({ status: "dictation.status.captureUnavailable" });
  ports.lastDictationCheck("error", text);
  c.rollbackLive();
  c.quietly("set_overlay_phase", ports.native.setOverlayPhase({ phase: "failed", message: text }));
  c.notify("dictationFailure", text);
  ports.tone("failed", settings.dictationSoundsEnabled);
  const hint = settings.asrEngine === "local" && !ports.engineReady() ? ` ${ports.t("dictation.toast.noLocalModelHint")}` : "";
  c.notice(text + hint);
}
