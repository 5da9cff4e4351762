// The file transcription screen: the queue's buttons, the status line and
// one row per file.
import { Icon } from "../ui/Icon";
import { useLanguage } from "../i18n/LanguageProvider";
import { countWords, type FileJob, hasActiveJob, jobStateLabel, parentFolder } from "./model";

export interface FileTranscriptionPanelProps {
  items: FileJob[];
  message: string;
  onPick(): void;
  onRemove(path: string): void;
  onStart(): void;
  onCancel(): void;
  onCopy(path: string): void;
  onExport(path: string): void;
}

export function FileTranscriptionPanel(props: FileTranscriptionPanelProps) {
  const { t } = useLanguage();
  const active = hasActiveJob(props.items);
  return (
    // The page header above already carries the title and what the page is
    // for; the panel adds only the formats and the queue's order, once.
    <section className="file-transcription" aria-label={t("nav.section.transcribeFile")}>
      <p className="section-hint">{t("file.panel.hint")}</p>
      {props.items.length > 0 && (
        <div className="file-actions">
          <button type="button" className="secondary" onClick={props.onPick}>
            <Icon name="plus" /> {t("file.action.pick")}
          </button>
          <button type="button" className="primary" title={t("file.action.startHint")} disabled={!active} onClick={props.onStart}>
            <Icon name="waveform" /> {t("file.action.start")}
          </button>
          <button type="button" className="secondary" title={t("file.action.cancelHint")} disabled={!active} onClick={props.onCancel}>
            {t("file.action.cancel")}
          </button>
        </div>
      )}
      {props.message !== "" && (
        <p className="file-message" role="status">
          {props.message}
        </p>
      )}
      {props.items.length === 0 ? (
        <div className="empty-state">
          <Icon name="document" />
          <p className="empty-title">{t("file.empty.title")}</p>
          <p className="empty-detail">{t("file.empty.hint")}</p>
          <button type="button" className="primary" onClick={props.onPick}>
            <Icon name="plus" /> {t("file.action.pick")}
          </button>
        </div>
      ) : (
        <ul className="file-rows">
          {props.items.map((item) => (
            <FileJobRow key={item.path} item={item} onRemove={props.onRemove} onCopy={props.onCopy} onExport={props.onExport} />
          ))}
        </ul>
      )}
    </section>
  );
}

const TONES: Partial<Record<FileJob["state"]["kind"], string>> = { done: "success", failed: "error", cancelled: "warning" };

export function FileJobRow({
  item,
  onRemove,
  onCopy,
  onExport,
}: {
  item: FileJob;
  onRemove(path: string): void;
  onCopy(path: string): void;
  onExport(path: string): void;
}) {
  const { t } = useLanguage();
  const label = jobStateLabel(item.state);
  const folder = parentFolder(item.path);
  return (
    <li className="file-row" data-state={item.state.kind}>
      <div className="file-row-head">
        <span className="file-row-name">{item.name}</span>
        {folder !== "" && <span className="file-row-folder">{folder}</span>}
        <span className="file-row-state" data-tone={TONES[item.state.kind]}>
          {t(label.key, label.params)}
        </span>
        <button
          type="button"
          className="icon-button"
          aria-label={t("file.row.remove", { nom: item.name })}
          title={t("file.row.removeHint")}
          onClick={() => onRemove(item.path)}
        >
          <Icon name="trash" />
        </button>
      </div>
      {item.state.kind === "running" && (
        <progress
          className="file-row-progress"
          max={100}
          value={Math.round(item.state.progress * 100)}
          aria-label={t("file.row.progress", { nom: item.name })}
        />
      )}
      {item.state.kind === "done" && (
        <div className="file-row-result">
          <p className="file-row-text">{item.state.text}</p>
          <div className="file-row-actions">
            <button type="button" className="secondary" title={t("file.row.copyHint")} onClick={() => onCopy(item.path)}>
              <Icon name="copy" /> {t("file.row.copy")}
            </button>
            <button type="button" className="secondary" title={t("file.row.exportHint")} onClick={() => onExport(item.path)}>
              <Icon name="download" /> {t("file.row.export")}
            </button>
            <span className="file-row-words">{t("file.row.wordCount", { nombre: countWords(item.state.text) })}</span>
          </div>
        </div>
      )}
    </li>
  );
}
