// The settings page: built here over the providers that own what it changes,
// with the sections whose code loads with it.
import { RetentionPanel } from "../meetings/RetentionPanel";
import type { CommandKey } from "../shell";
import { canAdministerTeam } from "../team/policy";
import { accountTabPorts } from "./account-tabs";
import { AccountDataCard, AccountSection, BackupCard, LocalEngineSettings, SettingsScreen } from "./lazy-screens";
import type { RootScope } from "./root-scope";

export function settingsPage({ ports, lib, acct, dictation, host, services, settingsRequest, navigateTo }: RootScope) {
  const { native, journal } = ports;
  const { library, libraryRef, commitLibrary, updateSettings, showToast, callQuietly, tRef, t, personalSync } = lib;
  const { account, workspace, backup } = acct;
  const { whisperInstall, whisperFlow, controller } = dictation;
  const { capabilities, readiness, developerBridge } = host;
  const { updates, onCheckUpdate, meetings } = services;
  const s = library.settings;
  const accountTabs = accountTabPorts({
    native,
    journal,
    dialogs: ports.dialogs,
    account,
    openUrl: (url) => ports.account.openUrl(url),
    libraryRef,
    commitLibrary,
    updateSettings,
    showToast,
    clearTranscript: () => controller.showTranscript(""),
    tRef,
    usage: acct.productMetrics.usage,
  });
  const pushQuietly = (command: CommandKey, call: () => Promise<unknown>) => void callQuietly(command, call, true);
  return (
    <SettingsScreen
      openRequest={settingsRequest}
      settings={s}
      customTransforms={library.customTransforms}
      update={updateSettings}
      updateStatus={showToast}
      platform={host.platform}
      recording={dictation.driver.recording}
      inputDevices={host.inputDevices}
      onRegisterShortcuts={host.trialRegisterShortcuts}
      onMicrophoneOrder={(ids) => pushQuietly("setMicrophoneOrder", () => native.setMicrophoneOrder({ ids }))}
      onRefreshMicrophones={host.listDevices}
      onSetMouseTrigger={(enabled, button) => pushQuietly("setMouseTrigger", () => native.setMouseTrigger({ enabled, button }))}
      onResetOverlayPosition={() => pushQuietly("resetOverlayPosition", () => native.resetOverlayPosition())}
      onSetLaunchAtLogin={(on) => void host.setLaunchAtLogin(on)}
      microphoneTestBridge={host.microphoneTestBridge}
      whisperSupported={capabilities?.localWhisper ?? false}
      localModelSection={
        <LocalEngineSettings
          {...whisperInstall}
          canInstallModel={readiness.canInstallModel}
          onInstallWhisper={(variant) => void whisperFlow.install(variant)}
          onRemoveWhisper={() => void whisperFlow.remove()}
          onOpenWhisperManager={() => void whisperFlow.openFolder()}
        />
      }
      developerBridgeLabel={developerBridge.label ?? t("settings.developer.bridgeInactive")}
      developerBridgeFresh={developerBridge.fresh}
      onOpenSection={navigateTo}
      overrides={workspace.overrides}
      canAdministerTeam={canAdministerTeam(workspace.view.role)}
      connectors={services.connectors}
      accountPolicy={workspace.accountPolicy}
      accountTab={{
        ...accountTabs.account,
        onCheckUpdate,
        checkingUpdate: updates.checking,
        ...(updates.checking ? { updateLabel: updates.label } : {}),
        onReplayOnboarding: services.onboarding.replay,
        syncing: personalSync.syncing,
        onSetPersonalSync: (on) => void acct.setPersonalSyncEnabled(on),
        onSyncNow: () => void personalSync.engine.syncNow(),
        accountData: <AccountDataCard busy={account.busy} exportAccount={() => void account.exportAccount()} removeAccount={account.removeAccount} />,
        backup: <BackupCard backup={backup} />,
      }}
      privacyTab={{
        ...accountTabs.privacy,
        meetingRetention: (
          <RetentionPanel
            policy={meetings.retentionPolicy}
            disabled={meetings.unavailable || !meetings.opened || meetings.recording || meetings.finalizing}
            onChange={meetings.changeRetention}
            impact={meetings.retentionImpact}
            status={meetings.message}
          />
        ),
      }}
      accountSection={
        <AccountSection
          email={library.session?.email ?? ""}
          busy={account.busy}
          onSignOut={() => void account.signOut()}
          exportAccount={() => void account.exportAccount()}
          removeAccount={account.removeAccount}
          backup={backup}
        />
      }
    />
  );
}
