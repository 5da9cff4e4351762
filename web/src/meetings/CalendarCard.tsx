// The local calendar: its import, the event it suggests now, and its removal.
import { useLanguage } from "../i18n/LanguageProvider";
import { suggestEvent } from "./calendar";
import { formatDate } from "./meetings-format";
import type { MeetingsPageProps } from "./meetings-page-props";

export function CalendarCard(props: Pick<MeetingsPageProps, "calendarSource" | "calendarMessage" | "onImportCalendar" | "onClearCalendar">) {
  const { t, language } = useLanguage();
  const source = props.calendarSource ?? null;
  const suggestion = suggestEvent(source, Date.now());
  const event = suggestion.event;
  let now: string;
  if (suggestion.needsRefresh) now = t("meetings.calendar.needsRefresh");
  else if (event)
    now = (event.title.trim() || t("meetings.calendar.untitledEvent")) + (event.attendeeNames.length > 0 ? ` · ${event.attendeeNames.join(", ")}` : "");
  else now = t("meetings.calendar.noEvent");
  return (
    <section className="meetings-calendar" aria-labelledby="meetings-calendar-title">
      <h3 id="meetings-calendar-title">{t("meetings.calendar.local")}</h3>
      <p className="setting-hint">{t("meetings.calendar.detail")}</p>
      {source && (
        <p className="setting-hint">{t("meetings.calendar.imported", { date: formatDate(source.importedAt, language), count: source.events.length })}</p>
      )}
      <p className="meetings-calendar-now">{now}</p>
      <button type="button" className="secondary" onClick={() => void props.onImportCalendar?.()}>
        {t(source ? "meetings.calendar.refresh" : "meetings.calendar.import")}
      </button>
      {source && (
        <button type="button" className="danger" onClick={() => void props.onClearCalendar?.()}>
          {t("meetings.calendar.clear")}
        </button>
      )}
      {props.calendarMessage && <p role="status">{props.calendarMessage}</p>}
    </section>
  );
}
