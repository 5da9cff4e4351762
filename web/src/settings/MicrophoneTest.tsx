// The microphone test block of the advanced tab.
import { useEffect, useMemo, useRef, useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { SettingsSection } from "../ui/blocks";
import { errorText } from "../ui/error-text";
import {
  type MicrophoneTestBridge,
  type MicrophoneTestClock,
  type MicrophoneTestOutcome,
  type MicrophoneTestPhase,
  MicrophoneTestRun,
  realClock,
} from "./microphone-test";

export interface MicrophoneTestProps {
  deviceName: string | null;
  busy: boolean;
  bridge: MicrophoneTestBridge;
  clock?: MicrophoneTestClock;
  onResult?(outcome: MicrophoneTestOutcome): void;
}

const VERDICT_KEYS: Readonly<Record<"tooQuiet" | "silent" | "dead" | "passed", string>> = {
  passed: "onboarding.microphoneTest.passed.detail",
  tooQuiet: "onboarding.microphoneTest.tooQuiet",
  silent: "onboarding.microphoneTest.silent",
  dead: "onboarding.microphoneTest.dead",
};

export function MicrophoneTest({ deviceName, busy, bridge, clock = realClock, onResult }: MicrophoneTestProps) {
  const { t } = useLanguage();
  const [phase, setPhase] = useState<MicrophoneTestPhase>({ kind: "idle" });
  const tRef = useRef(t);
  tRef.current = t;
  const resultRef = useRef(onResult);
  resultRef.current = onResult;
  const run = useMemo(
    () =>
      new MicrophoneTestRun({
        bridge,
        clock,
        onPhase: setPhase,
        onResult: (outcome) => resultRef.current?.(outcome),
        errorText: (error) => errorText(error, tRef.current),
      }),
    [bridge, clock],
  );
  // Leaving the page during a test closes the native test.
  useEffect(() => () => run.dispose(), [run]);

  const running = phase.kind === "running";
  const peak = phase.kind === "running" || phase.kind === "done" ? Math.min(1, Math.max(0, phase.peak)) : 0;
  const hint =
    deviceName === null
      ? `${t("onboarding.microphoneTest.noDevice")} ${t("onboarding.microphoneTest.noDevice.detail")}`
      : t("settings.microphones.active", { name: deviceName });

  let status = null;
  if (busy && !running) status = <span>{t("onboarding.microphoneTest.busy")}</span>;
  else if (running) status = <span>{t("onboarding.microphoneTest.listening")}</span>;
  else if (phase.kind === "done" && phase.verdict === "passed")
    status = (
      <>
        <strong>{t("onboarding.microphoneTest.passed")}</strong> <span>{t("onboarding.microphoneTest.passed.detail")}</span>
      </>
    );
  else if (phase.kind === "done")
    status = (
      <>
        <strong>{t("onboarding.microphoneTest.problem.title")}</strong> <span>{t(VERDICT_KEYS[phase.verdict])}</span>
      </>
    );
  else if (phase.kind === "failed") status = <span className="auth-error">{phase.message}</span>;

  return (
    <SettingsSection
      anchor="settings-anchor-microphone-test"
      icon="mic"
      title={t("onboarding.step.microphoneTest.title")}
      subtitle={t("onboarding.step.microphoneTest.subtitle")}
    >
      <div className="setting microphone-test" data-phase={phase.kind} data-verdict={phase.kind === "done" ? phase.verdict : undefined}>
        <p className="setting-hint">{hint}</p>
        {(running || phase.kind === "done") && (
          <meter className="microphone-test-level" min={0} max={1} value={peak} aria-label={t("onboarding.step.microphoneTest.title")} />
        )}
        <p className="microphone-test-result" role="status">
          {status}
        </p>
        <button type="button" className="secondary" disabled={busy || running || deviceName === null} onClick={() => void run.run()}>
          {phase.kind === "done" || phase.kind === "failed" ? t("onboarding.microphoneTest.action.retry") : t("onboarding.microphoneTest.action.test")}
        </button>
      </div>
    </SettingsSection>
  );
}
