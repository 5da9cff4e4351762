// The advanced category: consents, the local model, the microphone test,
// backup microphones, developer mode, notifications and sounds, tools.
import type { ReactNode } from "react";
import { Icon } from "../ui/Icon";
import type { Page } from "../ui/navigation";
import { useLanguage } from "../i18n/LanguageProvider";
import { SettingRow, SettingToggle, SettingsFold, SettingsSection, StatusPill } from "../ui/blocks";
import { type Device, moveFallback, orderDevices } from "./devices";
import type { SettingsOverrides } from "../team/policy";
import type { MicrophoneTestBridge } from "./microphone-test";
import { MicrophoneTest } from "./MicrophoneTest";
import { NOTIFICATION_CATEGORIES, type NotificationCategory, type Settings } from "../library/settings";

export const notificationCategoryLabels: Readonly<Record<NotificationCategory, string>> = {
  dictationFailure: "settings.notifications.failures",
  crashRecovery: "settings.notifications.category.crashRecovery",
  dictionaryLearning: "settings.notifications.category.dictionaryLearning",
  syncFinished: "settings.notifications.category.syncFinished",
  teamDigest: "settings.notifications.category.teamDigest",
};

export interface AdvancedTabProps {
  settings: Settings;
  update(patch: Partial<Settings>): void;
  recording: boolean;
  inputDevices: readonly Device[];
  onMicrophoneOrder(ids: string[]): void;
  // The local engine's section, built by its own feature; shown only where
  // the platform runs the local engine.
  localModelSection?: ReactNode;
  whisperSupported: boolean;
  microphoneTestBridge: MicrophoneTestBridge;
  onInstallDeveloperPack?(): void;
  onCopyDeveloperInstallHint?(): void;
  developerBridgeLabel: string;
  developerBridgeFresh: boolean;
  onOpenSection(page: Page): void;
  canAdministerTeam?: boolean;
  overrides: SettingsOverrides;
}

export function AdvancedTab(props: AdvancedTabProps) {
  const { t } = useLanguage();
  const { settings: s, update } = props;
  const ordered = orderDevices(props.inputDevices, s.microphoneOrder);
  const ids = ordered.map((d) => d.id);
  const move = (id: string, delta: 1 | -1) => {
    const order = moveFallback(id, delta, ids);
    if (!order) return;
    update({ microphoneOrder: order });
    props.onMicrophoneOrder(order);
  };
  const categories = NOTIFICATION_CATEGORIES.filter((c) => c !== "teamDigest" || props.canAdministerTeam || s.notificationCategoriesEnabled.teamDigest);
  const developer = s.developerMode;

  return (
    <>
      <SettingsSection anchor="settings-anchor-recognition" icon="globe" title={t("settings.recognition.title")} subtitle={t("settings.recognition.subtitle")}>
        <SettingToggle
          label={t("settings.contextAwareness.macLabel")}
          hint={t("settings.contextAwareness.detailShort")}
          on={s.contextAwarenessEnabled}
          disabled={props.overrides.contextAwareness !== null}
          onChange={(on) => update({ contextAwarenessEnabled: on })}
        />
        <SettingToggle
          label={t("settings.cloudConsent.macLabel")}
          hint={t("settings.cloudConsent.detailShort")}
          on={s.cloudTranscriptionConsent}
          disabled={props.overrides.cloudTranscription !== null}
          onChange={(on) => update({ cloudTranscriptionConsent: on })}
        />
      </SettingsSection>

      {props.whisperSupported && (
        <div className="settings-slot" data-slot="local-model">
          {props.localModelSection ?? null}
        </div>
      )}

      <MicrophoneTest deviceName={ordered[0]?.name ?? null} busy={props.recording} bridge={props.microphoneTestBridge} />

      <SettingsSection
        anchor="settings-anchor-microphones"
        icon="mic"
        title={t("settings.microphones.backupTitle")}
        subtitle={t("settings.microphones.backupSubtitle")}
      >
        {ordered.length === 0 ? (
          <div className="empty-state">
            <Icon name="mic" />
            <strong>{t("settings.microphones.emptyTitle")}</strong>
            <span>{t("settings.microphones.emptyDetail")}</span>
          </div>
        ) : ordered.length === 1 ? (
          <p className="setting-hint">{t("settings.microphones.fallbackNone")}</p>
        ) : (
          <ol className="microphone-order">
            {ordered.slice(1).map((device, i, fallbacks) => (
              <li key={device.id}>
                <div>
                  <strong>{device.name}</strong>
                  <span className="setting-hint">{t("settings.microphones.fallback", { position: i + 1, index: i + 1 })}</span>
                </div>
                <button
                  type="button"
                  className="icon-button"
                  disabled={i === 0}
                  aria-label={t("settings.microphones.moveUpDevice", { device: device.name })}
                  onClick={() => move(device.id, -1)}
                >
                  <Icon name="arrowUp" />
                </button>
                <button
                  type="button"
                  className="icon-button"
                  disabled={i === fallbacks.length - 1}
                  aria-label={t("settings.microphones.moveDownDevice", { device: device.name })}
                  onClick={() => move(device.id, 1)}
                >
                  <Icon name="arrowDown" />
                </button>
              </li>
            ))}
          </ol>
        )}
      </SettingsSection>

      <SettingsSection
        anchor="settings-anchor-developer"
        icon="document"
        title={t("settings.developer.title", { developerBridgeLabel: props.developerBridgeLabel })}
        subtitle={t("settings.developer.subtitle")}
      >
        <SettingToggle
          label={t("settings.developer.vocabulary")}
          hint={t("settings.developer.vocabulary.detail")}
          on={developer}
          onChange={(on) => update({ developerMode: on })}
        />
        <SettingsFold label={t("settings.developer.advanced")} hint={t("settings.developer.pack")}>
          <button type="button" className="secondary" disabled={!developer || !props.onInstallDeveloperPack} onClick={() => props.onInstallDeveloperPack?.()}>
            {t("settings.developer.packInstall")}
          </button>
          <SettingToggle
            label={t("settings.developer.context")}
            on={s.developerContextEnabled}
            disabled={!developer}
            onChange={(on) => update({ developerContextEnabled: on })}
          />
          <SettingToggle
            label={t("settings.developer.cloudConsent")}
            on={s.developerCloudContextConsent}
            disabled={!developer || !s.developerContextEnabled}
            onChange={(on) => update({ developerCloudContextConsent: on })}
          />
          <p className="setting-hint">{t("settings.developer.help")}</p>
          <StatusPill
            label={t("settings.developer.title", { developerBridgeLabel: props.developerBridgeLabel })}
            text={props.developerBridgeLabel}
            positive={props.developerBridgeFresh}
          />
          <button type="button" className="secondary" disabled={!props.onCopyDeveloperInstallHint} onClick={() => props.onCopyDeveloperInstallHint?.()}>
            {t("settings.developer.copyInstall")}
          </button>
        </SettingsFold>
      </SettingsSection>

      <SettingsSection
        anchor="settings-anchor-notifications"
        icon="warning"
        title={t("settings.section.notificationsAndSounds")}
        subtitle={t("settings.notifications.subtitle.windows")}
      >
        {categories.map((category) => (
          <SettingToggle
            key={category}
            label={t(notificationCategoryLabels[category])}
            hint={category === "dictationFailure" ? t("settings.notifications.failures.detail") : undefined}
            on={s.notificationCategoriesEnabled[category]}
            onChange={(on) => update({ notificationCategoriesEnabled: { ...s.notificationCategoriesEnabled, [category]: on } })}
          />
        ))}
        <SettingToggle
          label={t("settings.sounds.enabled")}
          hint={t("settings.sounds.enabled.detail")}
          on={s.dictationSoundsEnabled}
          onChange={(on) => update({ dictationSoundsEnabled: on })}
        />
      </SettingsSection>

      <SettingsSection anchor="settings-anchor-tools" icon="stethoscope" title={t("settings.tools.title")} subtitle={t("settings.tab.advanced.intro")}>
        <SettingRow
          label={t("nav.section.diagnostics")}
          control={
            <button type="button" className="secondary" onClick={() => props.onOpenSection("diagnostics")}>
              {t("settings.tools.open")}
            </button>
          }
        />
        <SettingRow
          label={t("nav.section.transcribeFile")}
          control={
            <button type="button" className="secondary" onClick={() => props.onOpenSection("transcribeFile")}>
              {t("settings.tools.open")}
            </button>
          }
        />
      </SettingsSection>
    </>
  );
}
