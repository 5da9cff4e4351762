// The recorded meetings with their search; a click selects one for the detail.
import { useLanguage } from "../i18n/LanguageProvider";
import { Icon } from "../ui/Icon";
import { type MeetingRecord, privacyWarnings } from "./record";
import { formatDate } from "./meetings-format";
import type { MeetingsPageProps } from "./meetings-page-props";

export function MeetingsList(
  props: Pick<MeetingsPageProps, "meetings" | "onSheetOpen"> & {
    shown: readonly MeetingRecord[];
    selected: MeetingRecord | null;
    query: string;
    setQuery(query: string): void;
    setSelectedId(id: string): void;
  },
) {
  const { t, language } = useLanguage();
  const { shown, selected, query, setQuery, setSelectedId } = props;
  return (
    <section className="meetings-list card">
      <h2>{t("meetings.list.title")}</h2>
      <p className="setting-hint">{t("meetings.list.countRecorded", { count: props.meetings.length })}</p>
      <input
        type="search"
        value={query}
        placeholder={t("meetings.list.searchPrompt")}
        aria-label={t("meetings.list.searchPrompt")}
        onChange={(e) => setQuery(e.target.value)}
      />
      {props.meetings.length === 0 ? (
        <div className="empty-state">
          <strong>{t("meetings.list.emptyTitle")}</strong>
          <span>{t("meetings.list.emptyDetail")}</span>
          <button type="button" className="primary" onClick={() => props.onSheetOpen(true)}>
            {t("meetings.list.emptyAction")}
          </button>
        </div>
      ) : shown.length === 0 ? (
        <div className="empty-state">
          <strong>{t("meetings.list.noResultTitle")}</strong>
          <span>{t("meetings.list.noResultDetail")}</span>
          <button type="button" className="secondary" onClick={() => setQuery("")}>
            {t("meetings.list.clearSearch")}
          </button>
        </div>
      ) : (
        <ul>
          {shown.map((meeting) => {
            const count = privacyWarnings(meeting).length;
            return (
              <li key={meeting.id}>
                <button type="button" aria-pressed={selected?.id === meeting.id} title={t("meetings.list.openHint")} onClick={() => setSelectedId(meeting.id)}>
                  <strong>{meeting.title}</strong>
                  <span>
                    {formatDate(meeting.startedAt, language)} · {t(`meetings.source.${meeting.source}`)}
                  </span>
                  {count > 0 && (
                    <span className="meetings-badge" aria-label={t("meetings.warning.count", { count })}>
                      <Icon name="warning" /> {count}
                    </span>
                  )}
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
