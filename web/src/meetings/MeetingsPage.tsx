// The meetings page: the live banner while a meeting is recorded, the list
// with its search, the selected meeting's detail, and the capture sheet.
import { useEffect, useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { errorText } from "../ui/error-text";
import { meetingsMatching, warmMeetingsSearch } from "./search";
import { CalendarCard } from "./CalendarCard";
import { type CaptureForm, CaptureSheet } from "./CaptureSheet";
import { LiveBanner } from "./LiveBanner";
import { MeetingDetail } from "./MeetingDetail";
import { MeetingsList } from "./MeetingsList";
import { SlackAddressForm } from "./MeetingSharing";
import type { MeetingsPageProps } from "./meetings-page-props";
import "./meetings.css";

export { type CaptureBlocker, type CaptureForm, captureBlocker } from "./CaptureSheet";
export { formatDuration } from "./meetings-format";
export type { MeetingsPageProps, SharingPort } from "./meetings-page-props";

export function MeetingsPage(props: MeetingsPageProps) {
  const { t } = useLanguage();
  const [form, setForm] = useState<CaptureForm>({ title: "", source: "microphone", basis: "", informed: 0 });
  const [query, setQuery] = useState("");
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const shown = query.trim() === "" ? props.meetings : meetingsMatching(props.meetings, query);
  const selected = props.meetings.find((m) => m.id === selectedId) ?? shown[0] ?? null;
  useEffect(() => {
    if (selectedId !== null && !props.meetings.some((m) => m.id === selectedId)) setSelectedId(null);
  }, [props.meetings, selectedId]);
  useEffect(() => warmMeetingsSearch(props.meetings), [props.meetings]);

  return (
    <div className="meetings-page">
      <LiveBanner {...props} />
      {props.message && (
        <p role="status" className="meetings-status">
          {props.message}
        </p>
      )}
      {props.diarizationError && <p className="meetings-notice">{t("meetings.diarization.unavailable", { reason: errorText(props.diarizationError, t) })}</p>}
      <div className="meetings-browser">
        <MeetingsList
          meetings={props.meetings}
          onSheetOpen={props.onSheetOpen}
          shown={shown}
          selected={selected}
          query={query}
          setQuery={setQuery}
          setSelectedId={setSelectedId}
        />
        {selected && (
          <MeetingDetail
            key={selected.id}
            meeting={selected}
            onRename={props.onRename}
            onDeleteAudio={props.onDeleteAudio}
            onCopy={props.onCopy}
            recording={props.recording}
            finalizing={props.finalizing}
            calendarSource={props.calendarSource}
            sharing={props.sharing}
          />
        )}
      </div>
      <section className="card meetings-integrations">
        <h2>{t("meetings.integrations.title")}</h2>
        <p className="setting-hint">{t("meetings.integrations.subtitle")}</p>
        <CalendarCard {...props} />
        <SlackAddressForm sharing={props.sharing} />
      </section>
      <CaptureSheet {...props} form={form} setForm={setForm} />
    </div>
  );
}
