// The selected meeting: its exports and its tabs (transcript, summary,
// question, privacy).
import { memo, useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { formatPositional } from "../i18n/translate";
import { Icon } from "../ui/Icon";
import { errorText } from "../ui/error-text";
import { EXPORT_FORMATS, exportMeeting, exportMeetingAudio } from "./exports";
import { type MeetingRecord, meetingDurationSeconds, plainTranscript, privacyWarnings } from "./record";
import { MAX_ATTENDEE_NAMES, nearestEvent, suggestEvent } from "./calendar";
import { MeetingPrivacy } from "./MeetingPrivacy";
import { QuestionTab, SlackSection } from "./MeetingSharing";
import { MeetingSummary } from "./MeetingSummary";
import { MeetingTranscript } from "./MeetingTranscript";
import { formatDate, formatDuration } from "./meetings-format";
import type { MeetingsPageProps } from "./meetings-page-props";

type Tab = "transcript" | "summary" | "question" | "privacy";
const TABS: readonly { id: Tab; label: string; explainer: string }[] = [
  { id: "transcript", label: "meetings.segments.title", explainer: "meetings.tab.transcript.explainer" },
  { id: "summary", label: "meetings.summary.title", explainer: "meetings.tab.summary.explainer" },
  { id: "question", label: "meetings.question.tab", explainer: "meetings.tab.question.explainer" },
  { id: "privacy", label: "meetings.privacy.title", explainer: "meetings.tab.privacy.explainer" },
];

// Kept from rendering again while only the list's search changes: an hour's
// thousand segments would be written anew on every keystroke.
export const MeetingDetail = memo(function MeetingDetail(
  props: { meeting: MeetingRecord } & Pick<
    MeetingsPageProps,
    "onRename" | "onDeleteAudio" | "onCopy" | "recording" | "finalizing" | "calendarSource" | "sharing"
  >,
) {
  const { t, language } = useLanguage();
  const { meeting } = props;
  const [tab, setTab] = useState<Tab>("transcript");
  const [status, setStatus] = useState<string | null>(null);
  const warnings = privacyWarnings(meeting);
  const duration = meetingDurationSeconds(meeting);
  // The attendees of the calendar event nearest to the meeting's start.
  const calendar = props.calendarSource ?? null;
  const suggestedNames =
    calendar && !suggestEvent(calendar, Date.now()).needsRefresh
      ? (nearestEvent(Date.parse(meeting.startedAt), calendar.events)?.attendeeNames.slice(0, MAX_ATTENDEE_NAMES) ?? [])
      : [];
  const run = (action: () => Promise<string | null>) => {
    setStatus(null);
    action().then(
      (text) => setStatus(text),
      (error: unknown) => setStatus(errorText(error, t)),
    );
  };
  return (
    <article className="meetings-detail" aria-label={meeting.title}>
      <h2>{meeting.title}</h2>
      <p className="setting-hint">
        {[
          formatDate(meeting.startedAt, language),
          duration === null ? t("meetings.duration.inProgress") : formatDuration(duration),
          t(`meetings.source.${meeting.source}`),
        ].join(" · ")}
      </p>
      {warnings.length > 0 && (
        <button type="button" className="link" onClick={() => setTab("privacy")}>
          {formatPositional(t, { key: "meetings.privacy.warningSubtitle", params: [String(warnings.length)] })}
        </button>
      )}
      {meeting.transcriptionError && (
        <p className="meetings-notice">{t("meetings.detail.transcriptionFailed", { reason: errorText(meeting.transcriptionError, t) })}</p>
      )}
      {meeting.systemAudioError && (
        <p className="meetings-notice">{t("meetings.detail.systemAudioFailed", { reason: errorText(meeting.systemAudioError, t) })}</p>
      )}
      <div role="group" aria-label={t("meetings.export.title")} className="meetings-exports">
        <button
          type="button"
          className="secondary"
          disabled={meeting.segments.length === 0}
          onClick={() =>
            run(async () => {
              await props.onCopy(plainTranscript(meeting));
              return t("file.message.copied");
            })
          }
        >
          <Icon name="copy" /> {t("file.row.copy")}
        </button>
        {EXPORT_FORMATS.map((format) => (
          <button
            key={format}
            type="button"
            className="secondary"
            onClick={() =>
              run(async () => {
                const saved = await exportMeeting(meeting, format, t);
                return saved === null ? null : t("file.message.saved", { file: saved });
              })
            }
          >
            {t(`meetings.export.${format}`)}
          </button>
        ))}
        {meeting.audio.state === "retained" && (
          <button
            type="button"
            className="secondary"
            onClick={() => run(async () => ((await exportMeetingAudio(meeting, t)) === null ? null : t("history.toast.audioExported")))}
          >
            {t("meetings.export.audio")}
          </button>
        )}
      </div>
      {status && (
        <p role="status" className="meetings-status">
          {status}
        </p>
      )}
      <div role="tablist" aria-label={t("meetings.detail.tabsAria")}>
        {TABS.map((entry) => (
          <button key={entry.id} type="button" role="tab" aria-selected={tab === entry.id} onClick={() => setTab(entry.id)}>
            {t(entry.label)}
          </button>
        ))}
      </div>
      <p className="setting-hint">{t(TABS.find((entry) => entry.id === tab)!.explainer)}</p>
      <div role="tabpanel">
        {tab === "transcript" && <MeetingTranscript meeting={meeting} onRename={props.onRename} suggestedNames={suggestedNames} />}
        {tab === "summary" && (
          <>
            <MeetingSummary meeting={meeting} />
            <SlackSection meeting={meeting} sharing={props.sharing} />
          </>
        )}
        {tab === "question" && <QuestionTab meeting={meeting} sharing={props.sharing} />}
        {tab === "privacy" && <MeetingPrivacy meeting={meeting} warnings={warnings} onDeleteAudio={props.onDeleteAudio} />}
      </div>
    </article>
  );
});
