// The welcome tour: seven steps, each with its live state, a primary button
// that always goes on, and what skipping costs.
import "./onboarding.css";
import { type ReactNode, useEffect, useRef, useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { useWindowSize } from "../layout/use-window-size";
import { MicrophoneTest } from "../settings/MicrophoneTest";
import type { MicrophoneTestBridge, MicrophoneTestOutcome } from "../settings/microphone-test";
import type { WindowControlsPort } from "../shell/ports";
import { BrandMark } from "../ui/BrandMark";
import { Icon, type IconName } from "../ui/Icon";
import { TitlebarStrip } from "../ui/WindowControls";
import {
  stepTitleKey,
  type OnboardingStep,
  type TrialEntry,
  acceptTrial,
  compareTypingAndDictation,
  countWords,
  matchesSample,
  nextOnboardingStep,
  onboardingStepNumber,
  onboardingStepStatus,
  onboardingSteps,
  previousOnboardingStep,
} from "./model";

export interface TrialDictation {
  label: string;
  enabled: boolean;
  disabledReason: string | null;
  recording: boolean;
  toggle(): void;
}

export interface OnboardingFlowProps {
  port: WindowControlsPort;
  shortcut: string;
  shortcutRegistered: boolean;
  email: string | null;
  onSignOut(): void;
  deviceName: string | null;
  captureBusy: boolean;
  microphoneBridge: MicrophoneTestBridge;
  onOpenMicrophoneSettings(): void;
  engine: { installed: boolean; installing: boolean; progress: number | null; supported: boolean };
  onInstallEngine(): void;
  trial: TrialDictation;
  trialBlockedByEngine: boolean;
  newestEntry: TrialEntry | null;
  insertionSummary: string | null;
  cloudConsent: boolean;
  cloudPolicyBlocked?: boolean;
  onCloudConsent(consent: boolean): void;
  onStepReached(step: OnboardingStep): void;
  onFinish(): void;
}

type Tone = "done" | "action" | "neutral";
const TONE_ICON: Record<Tone, IconName> = { done: "check", action: "warning", neutral: "dot" };
const TONE_SPOKEN: Record<Tone, string> = { done: "onboarding.card.done", action: "onboarding.card.actionAvailable", neutral: "onboarding.state.inProgress" };

function Card({ tone, title, detail, children }: { tone: Tone; title: string; detail?: string; children?: ReactNode }) {
  const { t } = useLanguage();
  return (
    <div className="onboarding-card" data-tone={tone}>
      <Icon name={TONE_ICON[tone]} />
      <span className="sr-only">{t(TONE_SPOKEN[tone])}</span>
      <div>
        <strong>{title}</strong>
        {detail !== undefined && <small>{detail}</small>}
        {children}
      </div>
    </div>
  );
}

function stepSubtitleKey(step: OnboardingStep): string {
  if (step === "permissions") return "onboarding.step.permissions.windows.subtitle";
  return `onboarding.step.${step}.subtitle`;
}

const now = () => performance.now();

export function OnboardingFlow(props: OnboardingFlowProps) {
  const { t } = useLanguage();
  const size = useWindowSize();
  const compact = size.width < 1120 || size.height < 760;
  const [step, setStep] = useState<OnboardingStep>("promise");
  const [microphone, setMicrophone] = useState<"untested" | MicrophoneTestOutcome>("untested");
  const [typed, setTyped] = useState("");
  const [typingStart, setTypingStart] = useState<number | null>(null);
  const [typing, setTyping] = useState<{ words: number; seconds: number } | null>(null);
  const [baseline, setBaseline] = useState<string | null>(null);
  const [accepted, setAccepted] = useState<TrialEntry | null>(null);
  const heading = useRef<HTMLHeadingElement>(null);
  const reached = useRef(props.onStepReached);
  reached.current = props.onStepReached;

  useEffect(() => {
    reached.current(step);
    heading.current?.focus();
    if (step === "firstDictation") setBaseline((current) => current ?? props.newestEntry?.key ?? "");
    // The baseline is taken once, at the first showing of the trial step.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [step]);

  const candidate = acceptTrial(props.newestEntry, baseline, accepted);
  if (candidate !== accepted) setAccepted(candidate);

  const inputs = {
    accountEmail: props.email,
    shortcutRegistered: props.shortcutRegistered,
    microphoneBlocked: microphone === "failed",
    microphoneTestPassed: microphone === "passed",
    localModelInstalled: props.engine.installed,
    isInstallingLocalModel: props.engine.installing,
    trialTranscript: accepted?.text ?? null,
    cloudConsent: props.cloudConsent,
    cloudPolicyBlocked: props.cloudPolicyBlocked ?? false,
  };
  const status = onboardingStepStatus(step, inputs);
  const number = onboardingStepNumber(step);
  const total = onboardingSteps.length;
  const previous = previousOnboardingStep(step);
  const progressText = t("onboarding.progress.step", { step: String(number), total: String(total) });
  const sample = t("onboarding.firstDictation.sample");

  const onTyped = (value: string) => {
    setTyped(value);
    const started = typingStart ?? (value !== "" ? now() : null);
    if (typingStart === null && started !== null) setTypingStart(started);
    if (started !== null && typing === null && matchesSample(value, sample)) setTyping({ words: countWords(sample), seconds: (now() - started) / 1000 });
  };

  const speed =
    accepted && accepted.durationSeconds !== null && typing
      ? compareTypingAndDictation({
          typedWords: typing.words,
          typingSeconds: typing.seconds,
          dictatedWords: countWords(accepted.text),
          dictationSeconds: accepted.durationSeconds,
        })
      : null;

  const body = () => {
    switch (step) {
      case "promise":
        return (["shortcut", "insertion", "engine"] as const).map((item, i) => (
          <div key={item} className="onboarding-card" data-tone="neutral">
            <Icon name={(["command", "insert", "sparkle"] as const)[i]!} />
            <div>
              <strong>{t(`onboarding.promise.${item}.title`)}</strong>
              <small>{t(`onboarding.promise.${item}.detail`)}</small>
            </div>
          </div>
        ));
      case "account":
        return props.email !== null ? (
          <Card tone="done" title={t("onboarding.account.signedInAs", { email: props.email })} detail={t("onboarding.account.signedIn.detail")}>
            <button type="button" className="secondary" onClick={props.onSignOut}>
              {t("account.action.signOut")}
            </button>
          </Card>
        ) : null;
      case "permissions":
        return (
          <>
            <Card
              tone={microphone === "passed" ? "done" : microphone === "failed" ? "action" : "neutral"}
              title={t("permission.microphone.title")}
              detail={t(
                microphone === "passed"
                  ? "onboarding.permissionRow.windows.microphoneWorking"
                  : microphone === "failed"
                    ? "onboarding.microphoneTest.permission.detail"
                    : "onboarding.permissionRow.windows.microphoneUnchecked",
              )}
            >
              <button type="button" className="secondary" onClick={props.onOpenMicrophoneSettings}>
                {t("onboarding.permissionRow.windows.openSettings")}
              </button>
            </Card>
            <Card
              tone={props.shortcutRegistered ? "done" : "action"}
              title={t("onboarding.step.shortcut.title")}
              detail={t(props.shortcutRegistered ? "onboarding.step.shortcut.done" : "onboarding.step.shortcut.todo", { shortcut: props.shortcut })}
            />
            <p className="setting-hint">{t("onboarding.permissions.windows.footnote")}</p>
          </>
        );
      case "microphoneTest":
        return <MicrophoneTest deviceName={props.deviceName} busy={props.captureBusy} bridge={props.microphoneBridge} onResult={setMicrophone} />;
      case "localModel":
        if (props.engine.installed)
          return <Card tone="done" title={t("onboarding.localModel.installed.title")} detail={t("onboarding.localModel.installed.detail")} />;
        if (props.engine.installing)
          return (
            <Card tone="neutral" title={t("onboarding.localModel.downloading.title")} detail={t("onboarding.localModel.downloading.detail")}>
              {props.engine.progress === null ? <progress max={1} /> : <progress max={1} value={props.engine.progress} />}
            </Card>
          );
        return (
          <Card
            tone="action"
            title={t("onboarding.localModel.install.title")}
            detail={t(props.engine.supported ? "onboarding.localModel.install.detail" : "onboarding.localModel.unsupported")}
          >
            <button type="button" className="primary" disabled={!props.engine.supported} onClick={props.onInstallEngine}>
              {t("onboarding.localModel.install.action")}
            </button>
            <p className="setting-hint">{t("onboarding.localModel.install.hint.windows")}</p>
          </Card>
        );
      case "firstDictation":
        return (
          <>
            {typing ? (
              <Card tone="done" title={t("onboarding.firstDictation.typing.done")}>
                <button
                  type="button"
                  className="secondary"
                  onClick={() => {
                    setTyped("");
                    setTypingStart(null);
                    setTyping(null);
                  }}
                >
                  {t("onboarding.firstDictation.typing.redo")}
                </button>
              </Card>
            ) : (
              <Card tone="neutral" title={t("onboarding.firstDictation.typing.title")} detail={sample}>
                <input
                  type="text"
                  name="typing-trial"
                  value={typed}
                  placeholder={t("onboarding.firstDictation.typing.placeholder")}
                  autoComplete="off"
                  spellCheck={false}
                  onChange={(e) => onTyped(e.target.value)}
                />
              </Card>
            )}
            <Card tone="neutral" title={t("onboarding.firstDictation.prompt.title")} detail={t("onboarding.firstDictation.prompt.detail")}>
              <button type="button" className="primary" name="trial" disabled={!props.trial.enabled} onClick={props.trial.toggle}>
                {props.trial.label}
              </button>
              <small role="status">
                {props.trial.recording ? t("onboarding.firstDictation.listening") : (props.trial.disabledReason ?? t("onboarding.firstDictation.trialHint"))}
              </small>
              {props.trialBlockedByEngine && (
                <button type="button" className="link-button" onClick={() => setStep("localModel")}>
                  {t("onboarding.firstDictation.backToEngine")}
                </button>
              )}
            </Card>
            {accepted && (
              <Card tone="done" title={t("onboarding.firstDictation.result.title")} detail={accepted.text}>
                {props.insertionSummary !== null && <small>{props.insertionSummary}</small>}
              </Card>
            )}
            {speed && (
              <Card
                tone="done"
                title={t("onboarding.firstDictation.speed.title")}
                detail={
                  speed.ratio >= 1
                    ? t("onboarding.firstDictation.speedResult.faster", {
                        dictation: String(speed.dictationWordsPerMinute),
                        typing: String(speed.typingWordsPerMinute),
                        ratio: speed.ratio.toFixed(1),
                      })
                    : t("onboarding.firstDictation.speedResult.slower", {
                        dictation: String(speed.dictationWordsPerMinute),
                        typing: String(speed.typingWordsPerMinute),
                      })
                }
              />
            )}
          </>
        );
      case "cloudOption":
        if (props.cloudPolicyBlocked)
          return <Card tone="neutral" title={t("onboarding.cloudOption.blocked.title")} detail={t("onboarding.cloudOption.blocked.detail")} />;
        if (props.cloudConsent)
          return (
            <Card tone="done" title={t("onboarding.cloudOption.allowed.title")} detail={t("onboarding.cloudOption.allowed.detail")}>
              <button type="button" className="secondary" onClick={() => props.onCloudConsent(false)}>
                {t("onboarding.cloudOption.allowed.action")}
              </button>
            </Card>
          );
        return (
          <Card tone="action" title={t("onboarding.cloudOption.declined.title")} detail={t("onboarding.cloudOption.declined.detail")}>
            <button type="button" className="primary" onClick={() => props.onCloudConsent(true)}>
              {t("onboarding.cloudOption.declined.action")}
            </button>
            {!props.engine.installed && <p className="setting-hint">{t("onboarding.cloudOption.declined.warning")}</p>}
          </Card>
        );
    }
  };

  const onPrimary = () => {
    const next = nextOnboardingStep(step);
    if (next === null) props.onFinish();
    else setStep(next);
  };

  return (
    <main className="screen onboarding-flow" aria-label={t("onboarding.panel.title")} data-compact={compact ? "true" : "false"}>
      <TitlebarStrip port={props.port} />
      {!compact ? (
        <aside className="onboarding-side" aria-hidden="true">
          <BrandMark size={36} />
          <strong>Tovrelin</strong>
          <Icon name="waveform" />
        </aside>
      ) : (
        <div className="onboarding-brand">
          <BrandMark size={24} />
          <strong>Tovrelin</strong>
        </div>
      )}
      <section className="onboarding-column">
        <header>
          <p>
            {t(stepTitleKey(step))} · <span className={status.isSatisfied ? "ok" : undefined}>{progressText}</span>
          </p>
          <div role="progressbar" aria-valuemin={0} aria-valuemax={total} aria-valuenow={number} aria-valuetext={progressText} className="onboarding-progress">
            <span style={{ width: `${(number / total) * 100}%` }} />
          </div>
          <h1 ref={heading} tabIndex={-1}>
            {t(step === "promise" ? "onboarding.promise.headline" : stepTitleKey(step))}
          </h1>
          <p className="setting-hint">{t(step === "promise" ? "onboarding.step.promise.subtitle" : stepSubtitleKey(step))}</p>
        </header>
        <div className="onboarding-body" data-step={step}>
          {body()}
        </div>
        <footer>
          <button type="button" className="primary" name="onboarding-continue" onClick={onPrimary}>
            {t(status.continueLabel)}
          </button>
          {status.skipConsequence !== null && <p className="onboarding-consequence">{t(status.skipConsequence)}</p>}
          {previous !== null && (
            <button type="button" className="link-button" onClick={() => setStep(previous)}>
              {t("onboarding.navigation.backTo", { step: t(stepTitleKey(previous)) })}
            </button>
          )}
        </footer>
      </section>
    </main>
  );
}
