import { describe, expect, it } from "vitest";
import { type ReadinessInputs, computeDictationReadiness, readinessMessageKey } from "./model";

const base: ReadinessInputs = {
  capabilities: { localWhisper: true, cloudCapture: true },
  microphone: "available",
  engine: "cloud-then-local",
  signedIn: true,
  cloudConsent: true,
  whisper: { state: "ready" },
  installingWhisper: false,
  network: "online",
};

describe("computeDictationReadiness", () => {
  it.each<[string, Partial<ReadinessInputs>, Record<string, unknown>, string]>([
    [
      "no microphone outranks everything",
      { microphone: "unavailable", engine: "local" },
      { state: "blocked", blocker: "microphone", canInstallModel: false },
      "home.readiness.microphoneUnavailable",
    ],
    ["microphone still checking", { microphone: "checking" }, { state: "checking", route: null, canStart: false }, "home.readiness.checking"],
    ["signed out, model installed", { signedIn: false }, { state: "ready", route: "local", cloudImpairment: null, canStart: true }, "home.eyebrow.ready"],
    ["offline with a model", { network: "offline" }, { state: "degraded", route: "local", cloudImpairment: "offline", canStart: true }, "state.offline.title"],
    [
      "offline without a model",
      { network: "offline", whisper: null },
      { state: "blocked", blocker: "offline", cloudImpairment: "offline", canInstallModel: true },
      "home.readiness.offline",
    ],
    [
      "cloud only, no cloud capture",
      { engine: "cloud", capabilities: { localWhisper: true, cloudCapture: false } },
      { state: "blocked", blocker: "localEngine" },
      "home.readiness.localEngineUnavailable",
    ],
    [
      "local while installing",
      { engine: "local", installingWhisper: true, whisper: { state: "missing" } },
      { state: "blocked", blocker: "installingModel", canInstallModel: true },
      "home.readiness.installingModel",
    ],
    ["cloud only never offers a model", { engine: "cloud", whisper: null }, { state: "ready", route: "cloud", canInstallModel: false }, "home.eyebrow.ready"],
    ["cloud ready, local missing", { whisper: null }, { state: "degraded", route: "cloud", cloudImpairment: null }, "home.readiness.degraded"],
    ["both ready", {}, { state: "ready", route: "cloud" }, "home.eyebrow.ready"],
    ["nothing ready, signed out", { signedIn: false, whisper: null }, { state: "blocked", blocker: "session" }, "home.readiness.sessionRequired"],
    ["nothing ready, no consent", { cloudConsent: false, whisper: null }, { state: "blocked", blocker: "cloudConsent" }, "home.readiness.cloudConsentRequired"],
    [
      "no capability at all",
      { capabilities: { localWhisper: false, cloudCapture: false }, signedIn: true },
      { state: "blocked", blocker: "localEngine" },
      "home.readiness.localEngineUnavailable",
    ],
    [
      "local without model",
      { engine: "local", whisper: { state: "missing" } },
      { state: "blocked", blocker: "localModel" },
      "home.readiness.localModelRequired",
    ],
    ["an unknown engine counts as cloud then local", { engine: "turbo", whisper: null }, { state: "degraded", route: "cloud" }, "home.readiness.degraded"],
  ])("%s", (_label, change, expected, messageKey) => {
    const readiness = computeDictationReadiness({ ...base, ...change });
    expect(readiness).toMatchObject(expected);
    expect(readiness.canStart).toBe(readiness.state === "ready" || readiness.state === "degraded");
    if (!readiness.canStart) expect(readiness.route).toBeNull();
    else expect(readiness.blocker).toBeNull();
    expect(readinessMessageKey(readiness)).toBe(messageKey);
  });
});
