// A meeting's transcript: its speakers, renamed here, and what each said.
import { useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { errorText } from "../ui/error-text";
import { type MeetingRecord, findParticipant, participantDisplayName } from "./record";
import { formatDuration } from "./meetings-format";
import type { MeetingsPageProps } from "./meetings-page-props";

function SpeakerRow({
  meeting,
  participantId,
  onRename,
  names,
}: {
  meeting: MeetingRecord;
  participantId: string;
  onRename: MeetingsPageProps["onRename"];
  names: readonly string[];
}) {
  const { t } = useLanguage();
  const participant = findParticipant(meeting, participantId)!;
  const [draft, setDraft] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const rename = (name: string) => {
    setFailure(null);
    onRename(meeting, participantId, name).then(
      () => setDraft(null),
      (error: unknown) => setFailure(errorText(error, t)),
    );
  };
  return (
    <li className="meetings-speaker">
      <span>{participant.label}</span>
      <input
        value={draft ?? participant.displayName ?? ""}
        placeholder={t("meetings.speakers.nameHint")}
        aria-label={t("meetings.speakers.nameAria", { speaker: participant.label })}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={() => {
          if (draft !== null && draft.trim() !== (participant.displayName ?? "")) rename(draft);
          else setDraft(null);
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter") rename(draft ?? participant.displayName ?? "");
        }}
      />
      {names.map((name) => (
        <button
          key={name}
          type="button"
          className="secondary"
          aria-label={t("meetings.speakers.suggestionAria", { speaker: participant.label, name })}
          onClick={() => rename(name)}
        >
          {name}
        </button>
      ))}
      {failure && (
        <p role="alert" className="meetings-alert">
          {failure}
        </p>
      )}
    </li>
  );
}

export function MeetingTranscript({
  meeting,
  onRename,
  suggestedNames,
}: {
  meeting: MeetingRecord;
  onRename: MeetingsPageProps["onRename"];
  suggestedNames: readonly string[];
}) {
  const { t } = useLanguage();
  return (
    <>
      {meeting.participants.length > 0 && (
        <section>
          <h3>{t("meetings.speakers.titlePlain")}</h3>
          <p className="setting-hint">{t("meetings.speakers.renameHint")}</p>
          <ul className="meetings-speakers">
            {meeting.participants.map((p) => (
              <SpeakerRow key={p.id} meeting={meeting} participantId={p.id} onRename={onRename} names={suggestedNames} />
            ))}
          </ul>
        </section>
      )}
      <section>
        <h3>{t("meetings.segments.whatWasSaid")}</h3>
        {meeting.segments.length === 0 ? (
          <div className="empty-state">
            <strong>{t("meetings.segments.pendingTitle")}</strong>
            <span>{t("meetings.segments.pendingDetail")}</span>
          </div>
        ) : (
          <ol className="meetings-segments">
            {meeting.segments.map((segment) => {
              const speaker = findParticipant(meeting, segment.speakerID);
              return (
                <li key={segment.id}>
                  <span className="meetings-time">{formatDuration(segment.startSeconds)}</span>{" "}
                  {speaker ? (
                    <strong>{participantDisplayName(speaker)}</strong>
                  ) : meeting.participants.length > 0 ? (
                    <strong className="muted">{t("meetings.segment.unknownSpeaker")}</strong>
                  ) : null}{" "}
                  <span>{segment.text}</span>
                </li>
              );
            })}
          </ol>
        )}
      </section>
    </>
  );
}
