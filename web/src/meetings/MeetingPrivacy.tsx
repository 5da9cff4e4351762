// A meeting's privacy: its warnings, the consent given, and its audio, which
// can be deleted while the transcript stays.
import { useLanguage } from "../i18n/LanguageProvider";
import { type Translate, formatPositional } from "../i18n/translate";
import { Icon } from "../ui/Icon";
import type { MeetingRecord, PrivacyWarning } from "./record";
import { formatDate } from "./meetings-format";
import type { MeetingsPageProps } from "./meetings-page-props";

const warningText = (t: Translate, code: string) =>
  ["indicatorNotShown", "consentAfterRecordingStart", "audioMissing", "summaryLeftTheMachine"].includes(code)
    ? t(`meetings.warning.${code}`)
    : t("meetings.warning.unknown");

export function MeetingPrivacy({
  meeting,
  warnings,
  onDeleteAudio,
}: {
  meeting: MeetingRecord;
  warnings: readonly PrivacyWarning[];
  onDeleteAudio: MeetingsPageProps["onDeleteAudio"];
}) {
  const { t, language } = useLanguage();
  return (
    <section>
      <h3>{t("meetings.privacy.title")}</h3>
      <p>{t(`meetings.audio.${meeting.audio.state}.detail`)}</p>
      {warnings.length === 0 ? (
        <p>
          <Icon name="check" /> {t("meetings.privacy.clear")}
        </p>
      ) : (
        <ul>
          {warnings.map((warning) => (
            <li key={warning.code}>
              <Icon name="warning" /> {warningText(t, warning.code)}
            </li>
          ))}
        </ul>
      )}
      <p>
        {formatPositional(t, { key: "meetings.privacy.consentObtained", params: [formatDate(meeting.consent.obtainedAt, language)] })}{" "}
        {formatPositional(t, { key: "meetings.privacy.consentInformed", params: [String(meeting.consent.informedParticipantCount)] })}
      </p>
      <p>{t(meeting.consent.persistentIndicatorShown ? "meetings.privacy.indicatorShown" : "meetings.privacy.indicatorMissing")}</p>
      <h3>{t("meetings.audio.title")}</h3>
      {meeting.audio.state === "retained" && (
        <>
          <button
            type="button"
            className="danger"
            aria-label={t("meetings.audio.deleteAria", { title: meeting.title })}
            onClick={() => void onDeleteAudio(meeting)}
          >
            {t("meetings.audio.delete")}
          </button>
          <p className="setting-hint">{t("meetings.audio.transcriptSurvives")}</p>
        </>
      )}
    </section>
  );
}
