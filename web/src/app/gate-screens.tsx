// The screens shown before the frame: the library loading, the sign-in, the
// password recovery and the first-run tour.
import { Suspense } from "react";
import { PasswordRecoveryScreen } from "../account/PasswordRecoveryScreen";
import { SignInScreen } from "../account/SignInScreen";
import { deviceUsedBefore } from "../account/sign-in-model";
import { onboardingOutcome } from "../metrics/model";
import { shortcutDisplayText } from "../shortcuts/vocabulary";
import { LoadingScreen } from "../ui/screens";
import { OnboardingScreen } from "./lazy-screens";
import type { RootPorts } from "./ports";
import type { RootScope } from "./root-scope";
import { onboardingInputs, tourVariant } from "../onboarding/use-onboarding";

// The screen the root shows instead of the frame, or null for the frame.
export function gateScreen(scope: RootScope) {
  const { ports, lib, acct, dictation, host, services } = scope;
  const { library, loaded, showToast, t, language, updateSettings } = lib;
  const { account, recordMetric } = acct;
  const { onboarding } = services;
  const s = library.settings;
  if (!loaded) return <LoadingScreen port={ports.window} />;
  if (!library.session)
    return (
      <SignInScreen
        port={ports.window}
        theme={s.theme}
        onTheme={lib.onTheme}
        services={account.services}
        apiErrorText={lib.apiErrorText}
        linkRefused={account.linkRefused}
        dismissLinkRefused={account.dismissLinkRefused}
        pendingInvitation={account.pendingInvitation !== null}
        openUrl={(url) => void ports.account.openUrl(url).catch(() => showToast(t("app.error.openLinkShort")))}
        officialOrigin={account.serviceOrigin}
        onDownloadDiagnostics={dictation.diagnostics.downloadFromSignIn}
        deviceUsedBefore={deviceUsedBefore(library)}
      />
    );
  if (account.recoveryPending)
    return (
      <PasswordRecoveryScreen
        port={ports.window}
        completePasswordRecovery={account.completePasswordRecovery}
        cancelPasswordRecovery={account.cancelPasswordRecovery}
        apiErrorText={lib.apiErrorText}
      />
    );
  if (!onboarding.shows(s)) return null;
  const { whisperInstall, whisper, whisperFlow, controls } = dictation;
  const recording = dictation.driver.recording;
  const tour = onboardingInputs({ library, whisper: whisperInstall, inputDevices: host.inputDevices, readiness: host.readiness, recording, t });
  return (
    <Suspense fallback={<LoadingScreen port={ports.window} />}>
      <OnboardingScreen
        {...tour}
        port={ports.window}
        shortcut={shortcutDisplayText(s.shortcut, language)}
        shortcutRegistered={host.shortcutCheck.state === "ok"}
        email={library.session?.email ?? null}
        onSignOut={() => void account.signOut()}
        captureBusy={recording || services.meetingActive}
        microphoneBridge={host.microphoneTestBridge}
        onOpenMicrophoneSettings={() => void openMicrophoneSettings(host.platform === "linux", ports, showToast, lib.tRef.current)}
        engine={{ ...tour.engine, supported: host.capabilities?.localWhisper ?? false }}
        onInstallEngine={() => void whisperFlow.install(tourVariant(whisper?.variant))}
        trial={{
          label: t(recording ? "home.record.stop" : "home.record.start"),
          enabled: tour.trialEnabled,
          disabledReason: tour.trialDisabledReason,
          recording,
          toggle: () => controls.toggleDictation(),
        }}
        cloudConsent={s.cloudTranscriptionConsent}
        onCloudConsent={(cloudTranscriptionConsent) => updateSettings({ cloudTranscriptionConsent })}
        onStepReached={(step) => recordMetric("onboardingStep", { outcome: onboardingOutcome(step, "reached") }, true)}
        onFinish={() => {
          recordMetric("onboardingStep", { outcome: onboardingOutcome("cloudOption", "completed") }, true);
          onboarding.endReplay();
          void updateSettings({ onboardingCompletedVersion: 1 });
        }}
      />
    </Suspense>
  );
}

// The microphone's settings: the privacy page on the other desktop host; on
// Linux the desktop's sound settings, or where to find them when none is
// installed.
async function openMicrophoneSettings(linux: boolean, ports: RootPorts, showToast: (text: string) => void, t: (key: string) => string): Promise<void> {
  try {
    if (!linux) return await ports.account.openUrl("ms-settings:privacy-microphone");
    if ((await ports.native.openSoundSettings()) === "noHandler") showToast(t("onboarding.permissionRow.windows.openSettings.missing"));
  } catch (error) {
    ports.journal.error("open_sound_settings", error);
    showToast(t("app.error.openLinkShort"));
  }
}
