// The notice at the top of the main region; the feed's texts are shown as
// text, never as markup.
import { useLanguage } from "../i18n/LanguageProvider";
import { Icon } from "../ui/Icon";
import type { Announcement } from "./feed";

export function AnnouncementNotice({
  announcement,
  onOpen,
  onDismiss,
}: {
  announcement: Announcement | null;
  onOpen(url: string): void;
  onDismiss(id: string): void;
}) {
  const { t } = useLanguage();
  if (!announcement) return null;
  const { url } = announcement;
  return (
    <div className="notice" role="status">
      <p>
        <strong>{announcement.title}</strong> {announcement.body}
      </p>
      <div className="header-actions">
        {url !== null && (
          <button type="button" className="primary" onClick={() => onOpen(url)}>
            <Icon name="globe" /> {t("announce.action.open")}
          </button>
        )}
        <button type="button" className="secondary" onClick={() => onDismiss(announcement.id)}>
          <Icon name="check" /> {t("announce.action.dismiss")}
        </button>
      </div>
    </div>
  );
}
