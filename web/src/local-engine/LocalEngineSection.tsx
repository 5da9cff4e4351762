// The settings' local speech engine section: the status line, the quality
// choice, the last failure, the download's progress and the three actions.
import { useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { SettingsSection } from "../ui/blocks";
import type { WhisperModelStatus } from "../shell";
import { WHISPER_VARIANTS, type WhisperDownloadProgress, type WhisperVariant, whisperStatusText } from "./install-flow";

export interface LocalEngineSectionProps {
  whisperModel: WhisperModelStatus | null;
  installingWhisper: boolean;
  whisperProgress: WhisperDownloadProgress | null;
  whisperInstallError: string;
  whisperInstallFailures?: number;
  whisperVariant: WhisperVariant;
  onWhisperVariant(variant: WhisperVariant): void;
  canInstallModel: boolean;
  onInstallWhisper(variant: WhisperVariant): void;
  onRemoveWhisper(): void;
  onOpenWhisperManager(): void;
}

export function LocalEngineSection(props: LocalEngineSectionProps) {
  const { t } = useLanguage();
  const { whisperModel, installingWhisper, whisperProgress } = props;
  const ready = whisperModel?.state === "ready";
  let primaryLabel: string;
  if (installingWhisper) primaryLabel = t(whisperProgress?.artifact === "model" ? "whisper.action.installingModel" : "whisper.action.installingRuntime");
  else primaryLabel = t(ready ? "whisper.action.reinstall" : "whisper.action.install");
  const percent = whisperProgress && whisperProgress.totalBytes > 0 ? Math.floor((whisperProgress.receivedBytes / whisperProgress.totalBytes) * 100) : 0;

  return (
    <SettingsSection anchor="settings-anchor-local-model" icon="download" title={t("whisper.panel.title")} subtitle={t("settings.panel.localModel.subtitle")}>
      <div className="setting whisper-manager">
        <p role="status" className="whisper-status">
          {whisperModel ? whisperStatusText(whisperModel, t) : t("whisper.status.checking")}
        </p>
        <label className="setting">
          <span>{t("whisper.field.quality")}</span>
          <select
            name="whisper-quality"
            value={props.whisperVariant}
            disabled={installingWhisper}
            onChange={(e) => props.onWhisperVariant(e.target.value as WhisperVariant)}
          >
            {WHISPER_VARIANTS.map((v) => (
              <option key={v} value={v}>
                {t(`whisper.quality.${v}`)}
              </option>
            ))}
          </select>
        </label>
        {props.whisperInstallError !== "" && (
          <p role="alert" className="auth-error whisper-error">
            {props.whisperInstallError}
          </p>
        )}
        {whisperProgress && (
          <progress
            className="whisper-progress"
            aria-label={t(`whisper.progress.${whisperProgress.artifact}`, { percent: String(percent) })}
            max={whisperProgress.totalBytes}
            value={whisperProgress.receivedBytes}
          />
        )}
        <div className="setting-actions">
          <button
            type="button"
            className="primary"
            disabled={installingWhisper || (!ready && !props.canInstallModel)}
            onClick={() => props.onInstallWhisper(props.whisperVariant)}
          >
            {primaryLabel}
          </button>
          {ready && (
            <button type="button" className="secondary danger" disabled={installingWhisper} onClick={props.onRemoveWhisper}>
              {t("action.button.delete")}
            </button>
          )}
          <button type="button" className="secondary" disabled={installingWhisper} onClick={props.onOpenWhisperManager}>
            {t("whisper.action.openFolder")}
          </button>
        </div>
      </div>
    </SettingsSection>
  );
}

// The section with its own quality choice, which starts at "balanced" each
// time it is shown and is never stored. Another choice puts the last failure
// away: it was about the quality left.
export function LocalEngineSettings(props: Omit<LocalEngineSectionProps, "whisperVariant" | "onWhisperVariant">) {
  const [variant, setVariant] = useState<WhisperVariant>("balanced");
  const failures = props.whisperInstallFailures ?? 0;
  const [putAway, setPutAway] = useState(0);
  const choose = (next: WhisperVariant) => {
    setVariant(next);
    setPutAway(failures);
  };
  const error = failures > putAway ? props.whisperInstallError : "";
  return <LocalEngineSection {...props} whisperInstallError={error} whisperVariant={variant} onWhisperVariant={choose} />;
}
