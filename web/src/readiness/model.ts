// Whether a dictation can start, by which route, and what stands in the way.
import type { RuntimeCapabilities } from "../shell";

export type { RuntimeCapabilities };

// What the front end assumes when the native side cannot say: nothing works.
export const NO_CAPABILITIES: RuntimeCapabilities = {
  platform: "other",
  microphoneCapture: false,
  cloudCapture: false,
  localWhisper: false,
  globalShortcuts: false,
  meetingDiarization: false,
  systemAudioCapture: false,
};

export type MicrophoneAvailability = "checking" | "available" | "unavailable";
export type Blocker = "microphone" | "session" | "cloudConsent" | "offline" | "localEngine" | "localModel" | "installingModel";

export interface ReadinessInputs {
  capabilities: Pick<RuntimeCapabilities, "localWhisper" | "cloudCapture">;
  microphone: MicrophoneAvailability;
  engine: string;
  signedIn: boolean;
  cloudConsent: boolean;
  whisper: { state: string } | null;
  installingWhisper: boolean;
  network: "online" | "offline";
}

export interface DictationReadiness {
  state: "checking" | "ready" | "degraded" | "blocked";
  route: "local" | "cloud" | null;
  blocker: Blocker | null;
  cloudImpairment: "offline" | null;
  canStart: boolean;
  canInstallModel: boolean;
}

export const initialReadiness: DictationReadiness = {
  state: "checking",
  route: null,
  blocker: null,
  cloudImpairment: null,
  canStart: false,
  canInstallModel: false,
};

export function computeDictationReadiness(inputs: ReadinessInputs): DictationReadiness {
  const { capabilities, engine, signedIn, cloudConsent, network } = inputs;
  const modelReady = inputs.whisper?.state === "ready";
  const canInstallModel = capabilities.localWhisper && engine !== "cloud" && !modelReady;

  const ready = (route: "local" | "cloud"): DictationReadiness => ({
    state: "ready",
    route,
    blocker: null,
    cloudImpairment: null,
    canStart: true,
    canInstallModel,
  });
  const degraded = (route: "local" | "cloud", cloudImpairment: "offline" | null): DictationReadiness => ({
    state: "degraded",
    route,
    blocker: null,
    cloudImpairment,
    canStart: true,
    canInstallModel,
  });
  const blocked = (blocker: Blocker, cloudImpairment: "offline" | null = null): DictationReadiness => ({
    state: "blocked",
    route: null,
    blocker,
    cloudImpairment,
    canStart: false,
    canInstallModel,
  });

  if (inputs.microphone === "checking") return { ...initialReadiness, canInstallModel };
  if (inputs.microphone === "unavailable") return blocked("microphone");

  const cloudSetUp = capabilities.cloudCapture && cloudConsent && signedIn;
  const impairment = cloudSetUp && network === "offline" ? "offline" : null;
  const cloudReady = cloudSetUp && impairment === null;
  const localReady = capabilities.localWhisper && modelReady && !inputs.installingWhisper;

  const localBlocker: Blocker = !capabilities.localWhisper ? "localEngine" : inputs.installingWhisper ? "installingModel" : "localModel";
  const cloudBlocker: Blocker = !signedIn ? "session" : !cloudConsent ? "cloudConsent" : !capabilities.cloudCapture ? "localEngine" : "offline";

  if (engine === "local") return localReady ? ready("local") : blocked(localBlocker);
  if (engine === "cloud") return cloudReady ? ready("cloud") : blocked(cloudBlocker, impairment);

  if (cloudReady) return localReady ? ready("cloud") : degraded("cloud", null);
  if (localReady) return impairment ? degraded("local", impairment) : ready("local");
  if (impairment) return blocked(cloudBlocker, impairment);
  if (!signedIn) return blocked("session");
  if (!cloudConsent) return blocked("cloudConsent");
  return blocked(localBlocker);
}

const BLOCKER_KEYS: Record<Blocker, string> = {
  microphone: "home.readiness.microphoneUnavailable",
  session: "home.readiness.sessionRequired",
  cloudConsent: "home.readiness.cloudConsentRequired",
  offline: "home.readiness.offline",
  localEngine: "home.readiness.localEngineUnavailable",
  localModel: "home.readiness.localModelRequired",
  installingModel: "home.readiness.installingModel",
};

export function readinessMessageKey(readiness: DictationReadiness): string {
  if (readiness.state === "checking") return "home.readiness.checking";
  if (readiness.state === "degraded") return readiness.cloudImpairment === "offline" ? "state.offline.title" : "home.readiness.degraded";
  if (readiness.blocker) return BLOCKER_KEYS[readiness.blocker];
  return "home.eyebrow.ready";
}

// Status lines that say whether dictation can start (a start refused for a
// blocker, the failure's "something is unavailable"). The readiness model is
// the one source of that statement: such a line, once left behind by a
// dictation, must not contradict what the model says now.
export function isReadinessStatus(status: string): boolean {
  return status === "dictation.status.captureUnavailable" || status === "state.offline.title" || status.startsWith("home.readiness.");
}

export function impairmentDescriptionKey(impairment: "offline"): string {
  return impairment === "offline" ? "state.offline.description" : "";
}
