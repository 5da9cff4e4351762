// The welcome tour's steps, what satisfies each, and the trial measurements.
export const onboardingSteps = ["promise", "account", "permissions", "microphoneTest", "localModel", "firstDictation", "cloudOption"] as const;
export type OnboardingStep = (typeof onboardingSteps)[number];

export const currentOnboardingVersion = 1;

export function needsOnboarding(version: number): boolean {
  return !Number.isFinite(version) || version < currentOnboardingVersion;
}

// The heading a step is known by (the insights name the step left at).
export function stepTitleKey(step: string): string {
  if (step === "promise") return "onboarding.panel.title";
  if (step === "permissions") return "onboarding.step.permissions.windows.title";
  return `onboarding.step.${step}.title`;
}

export function onboardingStepNumber(step: OnboardingStep): number {
  return onboardingSteps.indexOf(step) + 1;
}

export function nextOnboardingStep(step: OnboardingStep): OnboardingStep | null {
  return onboardingSteps[onboardingSteps.indexOf(step) + 1] ?? null;
}

export function previousOnboardingStep(step: OnboardingStep): OnboardingStep | null {
  const index = onboardingSteps.indexOf(step);
  return index > 0 ? onboardingSteps[index - 1]! : null;
}

export interface OnboardingInputs {
  accountEmail: string | null;
  shortcutRegistered: boolean;
  microphoneBlocked: boolean;
  microphoneTestPassed: boolean;
  localModelInstalled: boolean;
  isInstallingLocalModel: boolean;
  trialTranscript: string | null;
  cloudConsent: boolean;
  cloudPolicyBlocked: boolean;
}

export interface OnboardingStepStatus {
  step: OnboardingStep;
  isSatisfied: boolean;
  continueLabel: string;
  skipConsequence: string | null;
  isFinal: boolean;
}

export type PermissionIssue = "permissionsBoth" | "permissionsMicrophone" | "permissionsShortcut" | null;

export function permissionsIssue(inputs: Pick<OnboardingInputs, "microphoneBlocked" | "shortcutRegistered">): PermissionIssue {
  if (inputs.microphoneBlocked && !inputs.shortcutRegistered) return "permissionsBoth";
  if (inputs.microphoneBlocked) return "permissionsMicrophone";
  if (inputs.shortcutRegistered) return null;
  return "permissionsShortcut";
}

const CONSEQUENCE_KEYS = {
  accountRequired: "onboarding.skip.accountRequired",
  permissionsMicrophone: "onboarding.skip.permissionsWindowsMicrophone",
  permissionsShortcut: "onboarding.skip.permissionsWindowsShortcut",
  permissionsBoth: "onboarding.skip.permissionsWindowsBoth",
  microphoneTest: "onboarding.microphoneTest.skip",
  localModel: "onboarding.skip.localModel",
  firstDictation: "onboarding.skip.firstDictation",
  cloudOption: "onboarding.skip.cloudOption",
} as const;

const CONTINUE = "action.button.continue";

export function onboardingStepStatus(step: OnboardingStep, inputs: OnboardingInputs): OnboardingStepStatus {
  const status = (isSatisfied: boolean, satisfiedLabel: string, unsatisfiedLabel: string, consequence: keyof typeof CONSEQUENCE_KEYS | null) => ({
    step,
    isSatisfied,
    continueLabel: isSatisfied ? satisfiedLabel : unsatisfiedLabel,
    skipConsequence: isSatisfied || consequence === null ? null : CONSEQUENCE_KEYS[consequence],
    isFinal: nextOnboardingStep(step) === null,
  });
  switch (step) {
    case "promise":
      return status(true, "onboarding.action.begin", "onboarding.action.begin", null);
    case "account":
      return status(inputs.accountEmail !== null, CONTINUE, "onboarding.action.continueWithoutAccount", "accountRequired");
    case "permissions": {
      const issue = permissionsIssue(inputs);
      return status(issue === null, CONTINUE, "onboarding.action.continueWithoutPermissions", issue);
    }
    case "microphoneTest":
      return status(inputs.microphoneTestPassed, CONTINUE, "onboarding.action.continueWithoutMicrophoneTest", "microphoneTest");
    case "localModel":
      return status(
        inputs.localModelInstalled,
        CONTINUE,
        inputs.isInstallingLocalModel ? "onboarding.action.continueWhileDownloading" : "onboarding.action.continueWithoutLocalEngine",
        "localModel",
      );
    case "firstDictation":
      return status((inputs.trialTranscript ?? "").trim() !== "", CONTINUE, "onboarding.action.skipTrial", "firstDictation");
    case "cloudOption":
      return status(
        inputs.localModelInstalled || (inputs.cloudConsent && !inputs.cloudPolicyBlocked),
        "onboarding.action.finish",
        "onboarding.action.finish",
        "cloudOption",
      );
  }
}

export function countWords(text: string): number {
  const trimmed = text.trim();
  return trimmed === "" ? 0 : trimmed.split(/\s+/).length;
}

export function normalizeTypedSentence(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^\p{L}\p{N}\s]/gu, "")
    .split(/\s+/)
    .filter((piece) => piece !== "")
    .join(" ");
}

export function matchesSample(typed: string, sample: string): boolean {
  const wanted = normalizeTypedSentence(sample);
  return wanted !== "" && wanted === normalizeTypedSentence(typed);
}

export interface SpeedComparison {
  typingWordsPerMinute: number;
  dictationWordsPerMinute: number;
  ratio: number;
}

export function compareTypingAndDictation(m: {
  typedWords: number;
  typingSeconds: number;
  dictatedWords: number;
  dictationSeconds: number;
}): SpeedComparison | null {
  if (!(m.typedWords > 0 && m.typingSeconds > 0 && m.dictatedWords > 0 && m.dictationSeconds > 0) || m.typingSeconds < 0.5) return null;
  const typing = (m.typedWords / m.typingSeconds) * 60;
  const dictation = (m.dictatedWords / m.dictationSeconds) * 60;
  return {
    typingWordsPerMinute: Math.round(typing),
    dictationWordsPerMinute: Math.round(dictation),
    ratio: Math.round((dictation / typing) * 10) / 10,
  };
}

// The trial transcript: the newest history entry that is new since the
// step was first shown (the baseline) and is not blank.
export interface TrialEntry {
  key: string;
  text: string;
  durationSeconds: number | null;
}

export function acceptTrial(newest: TrialEntry | null, baseline: string | null, accepted: TrialEntry | null): TrialEntry | null {
  if (baseline === null || newest === null) return accepted;
  if (newest.key === baseline || newest.key === accepted?.key || newest.text.trim() === "") return accepted;
  return newest;
}
