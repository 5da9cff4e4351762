import { describe, expect, it } from "vitest";
import {
  type OnboardingInputs,
  acceptTrial,
  compareTypingAndDictation,
  matchesSample,
  needsOnboarding,
  onboardingStepStatus,
  previousOnboardingStep,
  nextOnboardingStep,
} from "./model";

const base: OnboardingInputs = {
  accountEmail: "dev@tovrelin.test",
  shortcutRegistered: true,
  microphoneBlocked: false,
  microphoneTestPassed: false,
  localModelInstalled: false,
  isInstallingLocalModel: false,
  trialTranscript: null,
  cloudConsent: false,
  cloudPolicyBlocked: false,
};

describe("the welcome tour", () => {
  it.each([
    [0, true],
    [Number.NaN, true],
    [0.5, true],
    [1, false],
    [2, false],
  ])("version %s needs the tour: %s", (version, expected) => {
    expect(needsOnboarding(version)).toBe(expected);
  });

  it("walks seven steps with neighbours at both ends", () => {
    expect(previousOnboardingStep("promise")).toBeNull();
    expect(nextOnboardingStep("firstDictation")).toBe("cloudOption");
    expect(nextOnboardingStep("cloudOption")).toBeNull();
    expect(onboardingStepStatus("cloudOption", base).isFinal).toBe(true);
  });

  it.each([
    // step, inputs, satisfied, label, consequence
    ["promise", {}, true, "onboarding.action.begin", null],
    ["account", { accountEmail: null }, false, "onboarding.action.continueWithoutAccount", "onboarding.skip.accountRequired"],
    ["permissions", {}, true, "action.button.continue", null],
    ["permissions", { shortcutRegistered: false }, false, "onboarding.action.continueWithoutPermissions", "onboarding.skip.permissionsWindowsShortcut"],
    ["permissions", { microphoneBlocked: true }, false, "onboarding.action.continueWithoutPermissions", "onboarding.skip.permissionsWindowsMicrophone"],
    [
      "permissions",
      { microphoneBlocked: true, shortcutRegistered: false },
      false,
      "onboarding.action.continueWithoutPermissions",
      "onboarding.skip.permissionsWindowsBoth",
    ],
    ["microphoneTest", {}, false, "onboarding.action.continueWithoutMicrophoneTest", "onboarding.microphoneTest.skip"],
    ["localModel", { isInstallingLocalModel: true }, false, "onboarding.action.continueWhileDownloading", "onboarding.skip.localModel"],
    ["localModel", {}, false, "onboarding.action.continueWithoutLocalEngine", "onboarding.skip.localModel"],
    ["firstDictation", { trialTranscript: "  \n" }, false, "onboarding.action.skipTrial", "onboarding.skip.firstDictation"],
    ["firstDictation", { trialTranscript: "bonjour" }, true, "action.button.continue", null],
    ["cloudOption", {}, false, "onboarding.action.finish", "onboarding.skip.cloudOption"],
    ["cloudOption", { cloudConsent: true }, true, "onboarding.action.finish", null],
    ["cloudOption", { cloudConsent: true, cloudPolicyBlocked: true }, false, "onboarding.action.finish", "onboarding.skip.cloudOption"],
    ["cloudOption", { localModelInstalled: true }, true, "onboarding.action.finish", null],
  ] as const)("%s with %o", (step, change, satisfied, label, consequence) => {
    const status = onboardingStepStatus(step, { ...base, ...change });
    expect([status.isSatisfied, status.continueLabel, status.skipConsequence]).toEqual([satisfied, label, consequence]);
  });

  it("treats a problem in the microphone test as neither blocked nor passed", () => {
    // The outcome "problem" maps to blocked false and passed false.
    expect(onboardingStepStatus("permissions", base).isSatisfied).toBe(true);
    expect(onboardingStepStatus("microphoneTest", base).isSatisfied).toBe(false);
  });

  it.each([
    ["tovrelin écrit ce que je dis directement dans mes applications", true],
    ["Tovrelin écrit ce que je dis, directement dans mes applications.", true],
    ["Tovrelin écrit ce que je dis", false],
    ["", false],
  ])("matches the sample against %j: %s", (typed, expected) => {
    expect(matchesSample(typed, "Tovrelin écrit ce que je dis, directement dans mes applications.")).toBe(expected);
  });

  it.each([
    [
      { typedWords: 10, typingSeconds: 20, dictatedWords: 10, dictationSeconds: 5 },
      { typingWordsPerMinute: 30, dictationWordsPerMinute: 120, ratio: 4 },
    ],
    [
      { typedWords: 10, typingSeconds: 10, dictatedWords: 10, dictationSeconds: 10 },
      { typingWordsPerMinute: 60, dictationWordsPerMinute: 60, ratio: 1 },
    ],
    [{ typedWords: 10, typingSeconds: 0.4, dictatedWords: 10, dictationSeconds: 5 }, null],
    [{ typedWords: 10, typingSeconds: 10, dictatedWords: 0, dictationSeconds: 5 }, null],
  ])("compares %o", (measures, expected) => {
    expect(compareTypingAndDictation(measures)).toEqual(expected);
  });

  it("accepts only a new, non-blank entry after the baseline", () => {
    const entry = (key: string, text = "bonjour") => ({ key, text, durationSeconds: 2 });
    expect(acceptTrial(entry("a"), null, null)).toBeNull();
    expect(acceptTrial(entry("a"), "a", null)).toBeNull();
    expect(acceptTrial(entry("b", "   "), "a", null)).toBeNull();
    expect(acceptTrial(entry("b"), "a", null)).toEqual(entry("b"));
    expect(acceptTrial(entry("c"), "", entry("b"))).toEqual(entry("c"));
  });
});
