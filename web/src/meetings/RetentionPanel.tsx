// How long meetings and their audio are kept. A change that deletes meetings
// or audio already recorded asks first, saying how many.
import { useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { ConfirmDialog } from "../ui/ConfirmDialog";
import { Icon } from "../ui/Icon";
import type { RetentionPolicy } from "./record";

export interface RetentionPanelProps {
  policy: RetentionPolicy;
  disabled: boolean;
  onChange(policy: RetentionPolicy): Promise<void>;
  // How many meetings, and how many kept recordings, a policy deletes now.
  impact(policy: RetentionPolicy): { meetings: number; audio: number };
  status?: string | null;
}

const TRANSCRIPT_CHOICES: readonly (number | null)[] = [null, 90, 30, 7, 0];
const AUDIO_CHOICES: readonly (number | null)[] = [null, 90, 30, 7, 1];

const valueOf = (days: number | null) => (days === null ? "unlimited" : String(days));
const daysOf = (value: string) => (value === "unlimited" ? null : Number(value));

export function RetentionPanel({ policy, disabled, onChange, impact, status }: RetentionPanelProps) {
  const { t } = useLanguage();
  const [pending, setPending] = useState<{ policy: RetentionPolicy; meetings: number; audio: number } | null>(null);
  const label = (days: number | null, unlimitedKey: string) =>
    days === null ? t(unlimitedKey) : days === 0 ? t("meetings.retention.none") : t("meetings.retention.days", { count: days });
  const change = (patch: Partial<RetentionPolicy>) => {
    const next = { ...policy, ...patch };
    const { meetings, audio } = impact(next);
    if (meetings > 0 || audio > 0) setPending({ policy: next, meetings, audio });
    else void onChange(next);
  };
  const message = pending
    ? [
        pending.meetings > 0 ? t("meetings.retention.confirmMeetings", { count: pending.meetings }) : null,
        pending.audio > 0 ? t("meetings.retention.confirmAudio", { count: pending.audio }) : null,
      ]
        .filter(Boolean)
        .join(" ")
    : "";
  return (
    <section className="card meetings-retention" aria-labelledby="meetings-retention-title">
      <h3 id="meetings-retention-title">
        <Icon name="clock" /> {t("meetings.retention.title")}
      </h3>
      <p className="setting-hint">{t("meetings.retention.separateFromDictation")}</p>
      <label className="field">
        <input type="checkbox" role="switch" checked={policy.keepAudio} disabled={disabled} onChange={(e) => change({ keepAudio: e.target.checked })} />
        <span>{t("meetings.retention.keepAudio")}</span>
      </label>
      <label className="field">
        <span>{t("meetings.retention.transcript")}</span>
        <select
          value={valueOf(policy.transcriptRetentionDays)}
          disabled={disabled}
          onChange={(e) => change({ transcriptRetentionDays: daysOf(e.target.value) })}
        >
          {TRANSCRIPT_CHOICES.map((days) => (
            <option key={valueOf(days)} value={valueOf(days)}>
              {label(days, "meetings.retention.unlimited")}
            </option>
          ))}
        </select>
      </label>
      <label className="field">
        <span>{t("meetings.retention.audio")}</span>
        <select
          value={valueOf(policy.audioRetentionDays)}
          disabled={disabled || !policy.keepAudio}
          onChange={(e) => change({ audioRetentionDays: daysOf(e.target.value) })}
        >
          {AUDIO_CHOICES.map((days) => (
            <option key={valueOf(days)} value={valueOf(days)}>
              {label(days, "meetings.retention.sameAsTranscript")}
            </option>
          ))}
        </select>
      </label>
      {status && (
        <p role="status" className="setting-hint">
          {status}
        </p>
      )}
      <ConfirmDialog
        open={pending !== null}
        title={t("meetings.retention.confirmTitle")}
        message={message}
        onCancel={() => setPending(null)}
        onConfirm={() => {
          const next = pending?.policy;
          setPending(null);
          if (next) void onChange(next);
        }}
      />
    </section>
  );
}
