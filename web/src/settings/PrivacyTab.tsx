// The privacy category: how long dictation audio and history stay on this
// device, the meeting retention, product metrics, the processing log and the
// purge of the local data.
import type { ReactNode } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { DICTATION_AUDIO_RETENTIONS, LOCAL_RETENTIONS, type Settings } from "../library/settings";
import { ConfirmInline, SettingRow, SettingToggle, SettingsSection } from "../ui/blocks";
import type { AccountPolicy } from "./account-policy";
import { engineLabels } from "./GeneralTab";

export interface PrivacyTabProps {
  settings: Settings;
  update(patch: Partial<Settings>): void;
  recording: boolean;
  // The meeting subsystem's retention block, given its policy, busy and
  // unavailable states by whoever owns the meeting store.
  meetingRetention?: ReactNode;
  onPurgeLocalData(): void;
  onExportUsageJournal(): void;
  teamPolicy: AccountPolicy;
}

export function dictationAudioRetentionKey(value: string): string {
  switch (value) {
    case "never":
      return "settings.dictationAudio.never";
    case "twentyFourHours":
      return "settings.dictationAudio.twentyFourHours";
    case "sevenDays":
      return "settings.dictationAudio.sevenDays";
    case "thirtyDays":
      return "settings.dictationAudio.thirtyDays";
    default:
      return "settings.dictationAudio.forever";
  }
}

export function localRetentionKey(value: string): string {
  if (value === "forever") return "settings.localRetention.forever";
  if (value === "twentyFourHours") return "settings.localRetention.day";
  return "settings.localRetention.never";
}

export function PrivacyTab(props: PrivacyTabProps) {
  const { t, language } = useLanguage();
  const { settings: s, update, teamPolicy } = props;
  const historyAllowed = teamPolicy.localHistoryAllowed;
  const metricsAllowed = teamPolicy.aggregateMetricsAllowed;
  const [engineLabel] = engineLabels(s.asrEngine);
  const retention = t(dictationAudioRetentionKey(s.dictationAudioRetention)).toLocaleLowerCase(language);

  return (
    <>
      <SettingsSection anchor="settings-anchor-audio" icon="waveform" title={t("settings.privacy.audioTitle")} subtitle={t("settings.privacy.panelSubtitle")}>
        <p className="setting-hint" role="status">
          {s.dictationAudioRetention !== "never" ? t("settings.privacy.audioKept", { retention }) : t("settings.privacy.audioNotKept")}
        </p>
        <p className="setting-hint">{t("settings.privacy.engineNoteCurrent", { engine: t(engineLabel) })}</p>
        <SettingRow
          label={t("settings.dictationAudio.label")}
          hint={t("settings.dictationAudio.retentionDetailShort")}
          control={
            <select
              aria-label={t("settings.dictationAudio.label")}
              value={s.dictationAudioRetention}
              disabled={!historyAllowed || props.recording}
              onChange={(e) => update({ dictationAudioRetention: e.target.value as Settings["dictationAudioRetention"] })}
            >
              {DICTATION_AUDIO_RETENTIONS.map((value) => (
                <option key={value} value={value}>
                  {t(dictationAudioRetentionKey(value))}
                </option>
              ))}
            </select>
          }
        />
      </SettingsSection>

      {props.meetingRetention}

      <SettingsSection
        anchor="settings-anchor-metrics"
        icon="chart"
        title={t("settings.usageMetrics.titleShort")}
        subtitle={t("settings.usageMetrics.subtitle")}
      >
        <SettingRow
          label={t("settings.localRetention.label")}
          hint={t("settings.localRetention.detail")}
          control={
            <select
              aria-label={t("settings.localRetention.label")}
              value={s.localRetention}
              disabled={!historyAllowed}
              onChange={(e) => update({ localRetention: e.target.value as Settings["localRetention"] })}
            >
              {LOCAL_RETENTIONS.map((value) => (
                <option key={value} value={value}>
                  {t(localRetentionKey(value))}
                </option>
              ))}
            </select>
          }
        />
        <SettingToggle
          label={t("settings.metrics.uploadToggle")}
          hint={t("settings.metrics.upload.detail")}
          on={s.productMetricsSharingEnabled && metricsAllowed}
          disabled={!metricsAllowed}
          onChange={(on) => update({ productMetricsSharingEnabled: on })}
        />
        <SettingToggle
          label={t("settings.metrics.macAggregated")}
          hint={t("settings.metrics.aggregated.bothRequired")}
          on={s.aggregatedTelemetryEnabled && metricsAllowed}
          disabled={!metricsAllowed}
          onChange={(on) => update({ aggregatedTelemetryEnabled: on })}
        />
        <p className="setting-hint">{t("settings.metrics.processingLogDetail")}</p>
        <div className="settings-actions">
          <button type="button" className="secondary" onClick={props.onExportUsageJournal}>
            {t("settings.metrics.processingLog")}
          </button>
        </div>
        <ConfirmInline
          label={t("settings.data.purge.action")}
          title={t("settings.data.purge.confirmTitle")}
          message={t("settings.data.purge.confirmMessage")}
          confirmLabel={t("settings.data.purge.confirmAction")}
          cancelLabel={t("action.button.cancel")}
          onConfirm={props.onPurgeLocalData}
        />
      </SettingsSection>
    </>
  );
}
