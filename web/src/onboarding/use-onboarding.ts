// What the welcome tour reads of the root: whether it shows, its replay, and
// the inputs and actions of its steps.
import { useCallback, useState } from "react";
import type { Translate } from "../i18n/translate";
import type { Library } from "../library/library";
import type { Settings } from "../library/settings";
import type { WhisperInstallState, WhisperVariant } from "../local-engine/install-flow";
import { needsOnboarding } from "./model";
import type { OnboardingFlowProps } from "./OnboardingFlow";
import { type DictationReadiness, readinessMessageKey } from "../readiness/model";
import { orderDevices } from "../settings/devices";

export function useOnboarding() {
  // Asked from the account tab; ends with the tour.
  const [replay, setReplay] = useState(false);
  const shows = useCallback((settings: Settings) => needsOnboarding(settings.onboardingCompletedVersion) || replay, [replay]);
  return { shows, replay: () => setReplay(true), endReplay: () => setReplay(false) };
}

export function insertionSummary(entry: Library["history"][number], t: Translate): string {
  if (typeof entry.insertionResultCode === "string") {
    const params = Object.fromEntries(Object.entries(entry.insertionResultParams ?? {}).map(([k, v]) => [k, String(v)]));
    return t(`insertion.result.${entry.insertionResultCode}`, params);
  }
  if (typeof entry.insertion === "string" && entry.insertion !== "") return entry.insertion;
  return t("history.row.kept");
}

export function onboardingInputs(d: {
  library: Library;
  whisper: WhisperInstallState;
  inputDevices: ReadonlyArray<{ id: string; name: string }>;
  readiness: DictationReadiness;
  recording: boolean;
  t: Translate;
}): Pick<OnboardingFlowProps, "deviceName" | "engine" | "trialBlockedByEngine" | "newestEntry" | "insertionSummary"> & {
  trialEnabled: boolean;
  trialDisabledReason: string | null;
} {
  const newest = d.library.history[0] ?? null;
  const progress = d.whisper.whisperProgress;
  const enabled = d.recording || d.readiness.canStart;
  return {
    deviceName: orderDevices(d.inputDevices, d.library.settings.microphoneOrder)[0]?.name ?? null,
    engine: {
      installed: d.whisper.whisperModel?.state === "ready",
      installing: d.whisper.installingWhisper,
      progress: progress && progress.totalBytes > 0 ? progress.receivedBytes / progress.totalBytes : null,
      supported: true,
    },
    trialBlockedByEngine: d.readiness.blocker === "localEngine" || d.readiness.blocker === "localModel" || d.readiness.blocker === "installingModel",
    newestEntry: newest ? { key: newest.id, text: newest.text, durationSeconds: Number.isFinite(newest.duration) ? newest.duration : null } : null,
    insertionSummary: newest ? insertionSummary(newest, d.t) : null,
    trialEnabled: enabled,
    trialDisabledReason: enabled ? null : d.t(readinessMessageKey(d.readiness)),
  };
}

// The engine the tour installs: the status's own variant, else the balanced one.
export function tourVariant(variant: string | null | undefined): WhisperVariant {
  return variant === "fast" || variant === "accurate" || variant === "balanced" ? variant : "balanced";
}
