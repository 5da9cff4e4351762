// The start of a dictation: readiness, sound, overlay, the workspace's rules
// on the application and the field, the field context, the live text, the
// cloud or local route and the capture, each step dropped when a cancel
// came meanwhile.
import type { FocusedApplication } from "../shell";
import { resolveSpokenLanguage } from "../library/languages";
import { mergeTextResources } from "../dictation-context/resources";
import type { CloudDictationHandle, ControllerPorts } from "./controller-ports";
import { type ControllerCore, StageFailure } from "./controller-core";

export async function startDictation(c: ControllerCore): Promise<void> {
  const { ports } = c;
  const readiness = ports.readiness();
  if (!readiness.canStart) {
    const reason = ports.t(readiness.reasonKey);
    c.publish({ status: readiness.reasonKey });
    c.notice(reason);
    c.pendingDestination = null;
    c.dropPressAudio();
    return;
  }
  const generation = ++c.generation;
  const settings = ports.library().settings;
  c.stabilizer.reset();
  c.partialText = "";
  c.publish({ transcript: "", elapsed: 0 });
  ports.tone("started", settings.dictationSoundsEnabled);
  c.quietly("show_dictation_overlay", ports.native.showDictationOverlay({ style: settings.overlayStyle, shortcut: ports.shortcutText() }));
  c.fieldContext = null;
  c.field = { fieldKind: null, urlHost: null };

  // The workspace's rules are checked before anything is read or recorded:
  // the application first, so that a blocked one's field is never read.
  const policy = ports.policy();
  const application = (await c.quietly("focused_application", ports.native.focusedApplication())) as FocusedApplication | null | undefined;
  const applicationTarget = { name: application?.name ?? "", executable: application?.executable ?? null };
  if (application && refuse(c, policy.blocks({ ...applicationTarget, urlHost: null }))) return;

  const context = await c.quietly("capture_field_context", ports.native.captureFieldContext());
  if (generation !== c.generation) return;
  if (context) {
    c.field = { fieldKind: context.fieldKind ?? null, urlHost: context.urlHost ?? null };
    if (!context.isSecure && context.fieldKind !== "secure") {
      c.fieldContext =
        settings.contextAwarenessEnabled && policy.allowsContextAwareness
          ? context
          : {
              prefix: [...context.prefix].slice(-1).join(""),
              suffix: [...context.suffix][0] ?? "",
              selection: null,
              isSecure: false,
              fieldKind: context.fieldKind,
              urlHost: context.urlHost,
            };
    }
  }
  if (c.field.urlHost && refuse(c, policy.blocks({ ...applicationTarget, urlHost: c.field.urlHost }))) return;

  if (settings.liveInsertionEnabled && !settings.liveTranslation && c.pendingDestination === null && !c.secureField()) {
    try {
      await ports.native.beginLiveInsertion();
      c.liveActive = true;
    } catch (error) {
      ports.journal("begin_live_insertion", error);
    }
    if (generation !== c.generation) {
      c.rollbackLive();
      return;
    }
  }

  const language = resolveSpokenLanguage(settings.language, ports.systemLanguages());
  const cloudWanted = settings.cloudTranscriptionConsent && settings.asrEngine !== "local" && policy.allowsCloud;
  if (cloudWanted && ports.cloud) {
    try {
      c.sessionOpen = true;
      const handle = await openCloud(c, language, generation);
      if (generation !== c.generation) {
        // Cancelled while the cloud dictation was opening.
        void handle.cancel().catch(() => undefined);
        return;
      }
      c.cloudHandle = handle;
      c.target = c.targetFrom(handle.context ?? application);
      if (refuseTarget(c, policy)) return;
      beginRecording(c, "dictation.status.recordingCloud", language, "cloudStreaming");
      return;
    } catch (error) {
      if (generation !== c.generation) return;
      c.sessionOpen = false;
      if (settings.asrEngine === "cloud") throw new StageFailure("start", error);
      ports.journal("Transcription cloud indisponible", error);
      ports.recordMetric?.("error", { outcome: "network" });
      c.notice(ports.t("dictation.toast.cloudFallback", { detail: ports.errorText(error) }));
    }
  } else if (settings.asrEngine === "cloud") {
    throw new StageFailure("start", {
      code: "cloud",
      message: ports.t(policy.allowsCloud ? "settings.cloudConsent.detail" : "settings.asr.cloudBlocked"),
    });
  } else if (!policy.allowsCloud && settings.cloudTranscriptionConsent) {
    c.notice(ports.t("dictation.notice.teamBlocksCloud"));
  }

  if (generation !== c.generation) return;
  c.sessionOpen = true;
  let answer: FocusedApplication | null;
  try {
    answer = await ports.native.startDictation({ language });
  } catch (error) {
    // A cancel during the start is no failure of it.
    if (generation !== c.generation) return;
    throw new StageFailure("start", error);
  }
  if (generation !== c.generation) {
    // Cancelled while the capture was starting.
    await ports.native.cancelDictation().catch(() => undefined);
    return;
  }
  c.target = c.targetFrom(answer ?? application);
  // The capture reports the application it actually listens to: the policy
  // is checked again on it, as on the cloud's answer.
  if (refuseTarget(c, policy)) return;
  beginRecording(c, "dictation.status.recording", language, "localWhisper");
}

async function openCloud(c: ControllerCore, language: string, generation: number): Promise<CloudDictationHandle> {
  const { ports } = c;
  const library = ports.library();
  if (!ports.signedIn()) throw { code: "cloud", message: ports.t("account.error.cloudSignInRequired") };
  const resources = mergeTextResources(
    library,
    ports.sharedResources?.() ?? null,
    language === "auto" ? resolveSpokenLanguage("system", ports.systemLanguages()) : language,
  );
  return ports.cloud!.open({
    language,
    vocabulary: resources.vocabulary,
    starredWords: library.starredDictionaryWords,
    transcribeLocally: library.settings.asrEngine === "cloud-then-local",
    onPartial: (text) => {
      if (generation !== c.generation) return;
      c.markFirstResult();
      c.partialText = text;
      c.publish({ transcript: text, status: "dictation.status.cloudTranscribing" });
      c.partialChanged();
      if (c.liveActive) c.quietly("update_live_text", ports.native.updateLiveText({ text }));
      c.quietly("update_dictation_overlay", ports.native.updateDictationOverlay({ elapsed: c.view.elapsed, level: 0.7, listening: true }));
    },
    onSessionLimit: () => {
      c.notice(ports.t("dictation.toast.cloudSessionLimit"));
      c.requestStop();
    },
    onConnectionLost: () => {
      c.notice(ports.t("error.cloud.connectionClosed"));
      c.requestStop();
    },
    onAudioDropped: () => {
      if (generation === c.generation) c.notice(ports.t("dictation.toast.cloudAudioDropped"));
    },
  });
}

// A target the capture's own answer names may still be blocked: the
// capture is then cancelled before anything is kept.
function refuseTarget(c: ControllerCore, policy: ReturnType<ControllerPorts["policy"]>): boolean {
  if (!c.target) return false;
  const reason = policy.blocks(c.target);
  if (!reason) return false;
  const handle = c.cloudHandle;
  c.cloudHandle = null;
  c.sessionOpen = false;
  void handle?.cancel().catch(() => undefined);
  // The refusal cancels the native capture.
  refuse(c, reason);
  return true;
}

function refuse(c: ControllerCore, reasonKey: string | null): boolean {
  if (!reasonKey) return false;
  const { ports } = c;
  c.rollbackLive();
  c.pendingDestination = null;
  void c.mute.end();
  c.dropPressAudio();
  const reason = ports.t(reasonKey);
  c.quietly("set_overlay_phase", ports.native.setOverlayPhase({ phase: "failed", message: reason }));
  c.publish({ status: reasonKey });
  c.notice(reason);
  return true;
}

function beginRecording(c: ControllerCore, status: string, language: string, provider: "cloudStreaming" | "localWhisper"): void {
  const { ports } = c;
  c.timing = { startedAt: ports.now(), firstResultAt: null, stopRequestedAt: null, finalResultAt: null };
  c.language = language;
  // A capture that actually started is what proves the microphone allowed.
  ports.recordMetric?.("permissionsGranted", { outcome: "microphone" }, true);
  ports.recordMetric?.("dictationStarted", { language, provider });
  c.setRecording(true);
  if (ports.library().settings.muteOutputDuringDictation) void c.mute.begin();
  c.publish({ status });
}
