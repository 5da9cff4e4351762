// The general category: dictation, microphone and transcription, the app,
// writing, how dictation starts, and the screen context.
import { useLanguage } from "../i18n/LanguageProvider";
import { SettingRow, SettingToggle, SettingsSection } from "../ui/blocks";
import { type Device, moveToFront, orderDevices } from "./devices";
import { LANGUAGE_CHOICES, languageDisplayName, languageLabelKey } from "../library/languages";
import { type AsrEngine, TRANSLATION_TARGETS, type Theme } from "../library/settings";
import { OverlayStyleGallery } from "./OverlayStyleGallery";
import { DictationShortcutField, type ShortcutEditing, TriggerSection } from "./ShortcutFields";
import type { SettingsOverrides } from "../team/policy";

export interface GeneralTabProps extends ShortcutEditing {
  inputDevices: readonly Device[];
  recording: boolean;
  // What the selected workspace's policy locks.
  overrides: SettingsOverrides;
  onMicrophoneOrder(ids: string[]): void;
  onRefreshMicrophones(): void;
  onSetLaunchAtLogin(on: boolean): void;
  onSetMouseTrigger(enabled: boolean, button: number): void;
  onResetOverlayPosition(): void;
}

const ENGINE_LABELS: Readonly<Record<AsrEngine, [label: string, detail: string]>> = {
  local: ["settings.engine.macLocalOnly", "settings.engine.macDetail.localOnly"],
  "cloud-then-local": ["settings.engine.macAutomatic", "settings.engine.macDetail.automatic"],
  cloud: ["settings.engine.macCloudOnly", "settings.engine.macDetail.cloudOnly"],
};

export function engineLabels(engine: string): [string, string] {
  return engine === "local" || engine === "cloud" ? ENGINE_LABELS[engine] : ENGINE_LABELS["cloud-then-local"];
}

export function GeneralTab(props: GeneralTabProps) {
  const { t } = useLanguage();
  const { settings: s, update, recording } = props;
  const ordered = orderDevices(props.inputDevices, s.microphoneOrder);
  const autoInsertBlocked = s.liveInsertionEnabled || s.liveTranslation || recording;
  const engines: AsrEngine[] = props.overrides.cloudTranscription === null ? ["local", "cloud-then-local", "cloud"] : ["local", "cloud-then-local"];
  const [, engineDetail] = engineLabels(s.asrEngine);
  const autoInsertHint = s.liveInsertionEnabled
    ? t("settings.dictation.autoInsertEnd.disabledLive")
    : s.liveTranslation
      ? t("settings.dictation.autoInsertEnd.disabledTranslation")
      : t("settings.dictation.autoInsertEnd.detail");

  return (
    <>
      <SettingsSection
        anchor="settings-anchor-dictation"
        icon="waveform"
        title={t("settings.section.dictation")}
        subtitle={t("settings.general.dictation.subtitle")}
      >
        <SettingRow
          label={t("settings.spokenLanguage.label")}
          hint={t("settings.spokenLanguage.detail.windows")}
          control={
            <select aria-label={t("settings.spokenLanguage.label")} value={s.language} onChange={(e) => update({ language: e.target.value })}>
              {LANGUAGE_CHOICES.map((choice) => {
                const key = languageLabelKey(choice.value);
                return (
                  <option key={choice.value} value={choice.value}>
                    {key ? t(key) : choice.name}
                  </option>
                );
              })}
            </select>
          }
        />
        <DictationShortcutField {...props} />
      </SettingsSection>

      <SettingsSection
        anchor="settings-anchor-transcription"
        icon="insert"
        title={t("settings.general.transcription.title")}
        subtitle={t("settings.general.transcription.subtitle")}
      >
        <SettingRow
          label={t("settings.general.microphone.label")}
          hint={t("settings.general.microphone.detail")}
          control={
            ordered.length === 0 ? (
              <button type="button" className="secondary" onClick={props.onRefreshMicrophones}>
                {t("settings.microphones.refresh")}
              </button>
            ) : (
              <select
                aria-label={t("settings.general.microphone.label")}
                value={ordered[0]!.id}
                onChange={(e) => {
                  const order = moveToFront(
                    e.target.value,
                    ordered.map((d) => d.id),
                  );
                  if (!order) return;
                  update({ microphoneOrder: order });
                  props.onMicrophoneOrder(order);
                }}
              >
                {ordered.map((d) => (
                  <option key={d.id} value={d.id}>
                    {d.name}
                  </option>
                ))}
              </select>
            )
          }
        />
        <SettingRow
          label={t("settings.engine.label")}
          hint={t(engineDetail)}
          control={
            <select aria-label={t("settings.engine.label")} value={s.asrEngine} onChange={(e) => update({ asrEngine: e.target.value as AsrEngine })}>
              {engines.map((engine) => (
                <option key={engine} value={engine}>
                  {t(engineLabels(engine)[0])}
                </option>
              ))}
            </select>
          }
        />
        <SettingToggle
          label={t("settings.dictation.autoInsertEnd")}
          hint={autoInsertHint}
          on={s.autoInsert}
          disabled={autoInsertBlocked}
          onChange={(on) => update({ autoInsert: on })}
        />
      </SettingsSection>

      <SettingsSection anchor="settings-anchor-app" icon="sliders" title={t("settings.general.app.title")} subtitle={t("settings.general.app.subtitle")}>
        <SettingRow
          label={t("settings.section.appearance")}
          hint={t("settings.section.appearance.detail")}
          control={
            <select aria-label={t("settings.theme.label")} value={s.theme} onChange={(e) => update({ theme: e.target.value as Theme })}>
              <option value="auto">{t("settings.theme.auto")}</option>
              <option value="light">{t("settings.theme.light")}</option>
              <option value="dark">{t("settings.theme.dark")}</option>
            </select>
          }
        />
        <OverlayStyleGallery settings={s} update={update} onResetOverlayPosition={props.onResetOverlayPosition} />
        <SettingToggle
          label={t("settings.startup.launchAtLogin")}
          hint={t("settings.startup.launchAtLogin.detail")}
          on={s.launchAtLogin}
          onChange={(on) => props.onSetLaunchAtLogin(on)}
        />
      </SettingsSection>

      <SettingsSection anchor="settings-anchor-output" icon="textcase" title={t("settings.writing.title")} subtitle={t("settings.writing.subtitle")}>
        <SettingToggle
          label={t("settings.dictation.autoFormat")}
          hint={t("settings.dictation.autoFormat.detail")}
          on={s.autoFormat}
          onChange={(on) => update({ autoFormat: on })}
        />
        <SettingToggle
          label={t("settings.liveInsertion.label")}
          hint={t("settings.liveInsertion.detailShort")}
          on={s.liveInsertionEnabled}
          disabled={recording || s.liveTranslation}
          onChange={(on) => update({ liveInsertionEnabled: on })}
        />
        <SettingToggle
          label={t("settings.dictation.pressEnter")}
          hint={t("settings.dictation.pressEnterDetailShort")}
          on={s.pressEnterEnabled}
          disabled={recording}
          onChange={(on) => update({ pressEnterEnabled: on })}
        />
        <SettingToggle
          label={t("settings.output.restoreClipboard")}
          hint={t("settings.output.restoreClipboard.detail")}
          on={s.restoreClipboard}
          onChange={(on) => update({ restoreClipboard: on })}
        />
        <SettingToggle label={t("settings.output.saveToScratchpad")} on={s.saveToNotes} onChange={(on) => update({ saveToNotes: on })} />
        <SettingToggle
          label={t("settings.output.muteOutput.windows")}
          hint={t("settings.output.muteOutput.detail")}
          on={s.muteOutputDuringDictation}
          onChange={(on) => update({ muteOutputDuringDictation: on })}
        />
        <SettingToggle
          label={t("settings.translation.live")}
          hint={t("settings.translation.auto.detail")}
          on={s.liveTranslation}
          disabled={recording}
          onChange={(on) => update(on ? { liveTranslation: true, liveInsertionEnabled: false } : { liveTranslation: false })}
        />
        {s.liveTranslation && (
          <SettingRow
            label={t("settings.translation.target")}
            hint={t("settings.translation.detail")}
            control={
              <select
                aria-label={t("settings.translation.target")}
                value={s.translationLanguage}
                onChange={(e) => update({ translationLanguage: e.target.value })}
              >
                {TRANSLATION_TARGETS.map((code) => (
                  <option key={code} value={code}>
                    {languageDisplayName(code)}
                  </option>
                ))}
              </select>
            }
          />
        )}
      </SettingsSection>

      <TriggerSection settings={s} update={update} onSetMouseTrigger={props.onSetMouseTrigger} />

      <SettingsSection anchor="settings-anchor-deep-context" icon="grid" title={t("settings.deepContext.label")} subtitle={t("settings.deepContext.detail")}>
        <SettingToggle label={t("settings.deepContext.label")} hint={t("settings.deepContext.unavailable")} on={false} disabled onChange={() => undefined} />
      </SettingsSection>
    </>
  );
}
