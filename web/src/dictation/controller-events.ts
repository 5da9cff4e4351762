// The local dictation's native events: partial and final texts, the
// engine's state, and a capture that could not go on.
import { mergeTextResources } from "../dictation-context/resources";
import { shapeTranscript } from "../text/pipeline";
import { type ControllerCore, StageFailure } from "./controller-core";
import { failDictation } from "./controller-stop";

// Whether an event of the local dictation's native side belongs to the
// dictation in progress.
function localEventCounts(c: ControllerCore): boolean {
  return c.sessionOpen && c.cloudHandle === null;
}

export function handlePartial(c: ControllerCore, payload: unknown): void {
  if (!localEventCounts(c) || typeof payload !== "string") return;
  const stable = c.stabilizer.commit(payload);
  if (stable === "") return;
  c.markFirstResult();
  c.partialText = stable;
  c.publish({ transcript: stable, status: "state.dictation.transcribing" });
  c.partialChanged();
  if (c.liveActive) c.quietly("update_live_text", c.ports.native.updateLiveText({ text: stable }));
  c.quietly("update_dictation_overlay", c.ports.native.updateDictationOverlay({ elapsed: c.view.elapsed, level: 0.7, listening: true }));
}

export function handleFinal(c: ControllerCore, payload: unknown): void {
  if (!localEventCounts(c) || typeof payload !== "string") return;
  const result = c.stabilizer.flush(payload);
  c.partialText = result;
  const library = c.ports.library();
  const locale = c.locale();
  const resources = mergeTextResources(library, c.ports.sharedResources?.() ?? null, locale);
  const shaped = shapeTranscript(result, { snippets: resources.snippets, aliases: resources.aliases, autoFormat: library.settings.autoFormat, locale });
  // The live text keeps the last partial: the completion replaces it with
  // the finished text, never with the engine's raw one.
  c.publish({ transcript: c.secureField() ? "" : shaped.text, status: "state.dictation.finalizing" });
}

export function handleState(c: ControllerCore, payload: unknown): void {
  if (!localEventCounts(c) || typeof payload !== "object" || payload === null) return;
  const { state, message } = payload as { state?: unknown; message?: unknown };
  const text = typeof message === "string" ? message : "";
  c.publish({ status: text });
  if (state === "recording") {
    c.partialText = "";
    c.publish({ elapsed: 0, transcript: "" });
    c.setRecording(true, false);
  } else if (state === "processing" || state === "ready" || state === "error") {
    c.setRecording(false, false);
  }
  if (state !== "error") return;
  const { ports } = c;
  const wasShowing = c.partialText !== "";
  c.stabilizer.reset();
  ports.lastDictationCheck("error", text);
  c.notice(text);
  void c.mute.end();
  c.pendingDestination = null;
  c.notify(wasShowing ? "crashRecovery" : "dictationFailure", text);
  c.quietly("set_overlay_phase", ports.native.setOverlayPhase({ phase: "failed", message: text }));
  c.rollbackLive();
}

// The capture could not go on (device gone, stream ended): the dictation
// fails as a start failure would, so that nothing waits on a dead input.
export function handleCaptureFailed(c: ControllerCore, payload: unknown): void {
  if (!c.sessionOpen) return;
  // The half in progress, if any, ends with this failure.
  c.generation++;
  const handle = c.cloudHandle;
  c.cloudHandle = null;
  c.recordingFlag = false;
  c.timing = null;
  void handle?.cancel().catch(() => undefined);
  void c.ports.native.cancelDictation().catch(() => undefined);
  failDictation(c, new StageFailure("start", payload));
}
