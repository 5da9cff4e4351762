// A meeting's summary, action items and decisions.
import { useLanguage } from "../i18n/LanguageProvider";
import { Icon } from "../ui/Icon";
import { type MeetingRecord, findParticipant, participantDisplayName } from "./record";
import { formatDate, formatDuration } from "./meetings-format";

export function MeetingSummary({ meeting }: { meeting: MeetingRecord }) {
  const { t, language } = useLanguage();
  if (meeting.summary === null && meeting.decisions.length === 0 && meeting.actionItems.length === 0)
    return (
      <div className="empty-state">
        <strong>{t("meetings.summary.emptyTitle")}</strong>
        <span>{t("meetings.summary.emptyDetail")}</span>
      </div>
    );
  return (
    <>
      {meeting.summary && (
        <section>
          <h3>{t("meetings.summary.inShort")}</h3>
          {meeting.summary.origin === "cloud" && <p className="meetings-notice">{t("meetings.summary.cloudNotice")}</p>}
          <p>{meeting.summary.overview}</p>
          <ul>
            {meeting.summary.keyPoints.map((point, n) => (
              <li key={n}>{point}</li>
            ))}
          </ul>
          <p className="setting-hint">{t("meetings.summary.generatedAt", { date: formatDate(meeting.summary.generatedAt, language) })}</p>
        </section>
      )}
      {meeting.actionItems.length > 0 && (
        <section>
          <h3>{t("meetings.actions.title")}</h3>
          <ul>
            {meeting.actionItems.map((item) => {
              const assignee = findParticipant(meeting, item.assigneeSpeakerID);
              const line = [
                assignee ? t("meetings.actions.assignee", { name: participantDisplayName(assignee) }) : null,
                item.dueDate ? t("meetings.actions.dueDate", { date: new Date(item.dueDate).toLocaleDateString(language) }) : null,
              ].filter(Boolean);
              return (
                <li key={item.id}>
                  <Icon name={item.isDone ? "check" : "clock"} /> {item.text}
                  {line.length > 0 && <small> {line.join(" · ")}</small>}
                </li>
              );
            })}
          </ul>
        </section>
      )}
      {meeting.decisions.length > 0 && (
        <section>
          <h3>{t("meetings.decisions.title")}</h3>
          <ul>
            {meeting.decisions.map((decision) => {
              const by = findParticipant(meeting, decision.decidedBySpeakerID);
              const line = [
                by ? t("meetings.decisions.decidedBy", { name: participantDisplayName(by) }) : null,
                decision.atSeconds === null ? null : formatDuration(decision.atSeconds),
              ].filter(Boolean);
              return (
                <li key={decision.id}>
                  {decision.text}
                  {line.length > 0 && <small> {line.join(" · ")}</small>}
                </li>
              );
            })}
          </ul>
        </section>
      )}
    </>
  );
}
