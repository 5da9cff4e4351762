// The home page's transcript card and the voice command's preview card.
import type { CommandPreview } from "../dictation/controls";
import { useLanguage } from "../i18n/LanguageProvider";
import type { HomePageProps } from "./page-props";

export function CommandPreviewCard({ preview, onChoice }: { preview: CommandPreview; onChoice(choice: "insert" | "cancel"): void }) {
  const { t } = useLanguage();
  return (
    <section className="content-card home-command-preview" aria-labelledby="home-command-preview-title">
      <h2 id="home-command-preview-title" className="section-title">
        {t("home.commandPreview.title")}
      </h2>
      <p className="setting-hint">{t("home.commandPreview.before")}</p>
      <p data-testid="command-preview-original">{preview.original}</p>
      <p className="setting-hint">{t("home.commandPreview.after")}</p>
      <p data-testid="command-preview-transformed">{preview.transformed}</p>
      <div className="button-row">
        <button type="button" className="primary" onClick={() => onChoice("insert")}>
          {t("action.button.insert")}
        </button>
        <button type="button" className="secondary" onClick={() => onChoice("cancel")}>
          {t("action.button.cancel")}
        </button>
      </div>
    </section>
  );
}

export function TranscriptCard(props: HomePageProps & { finalizing: boolean; shortcut: string; onBack(): void }) {
  const { t } = useLanguage();
  const { view, finalizing } = props;
  const busy = view.recording || finalizing;
  const seconds = Math.floor(view.elapsed);
  return (
    <section className="content-card home-transcript" aria-labelledby="home-transcript-title">
      <div className="home-panel-head">
        <h2 id="home-transcript-title" className="section-title">
          {t(finalizing ? "home.presence.finalizing" : view.recording ? "home.presence.listening" : "home.transcript.result")}
        </h2>
        {view.recording && (
          <span className="home-timer">{`${String(Math.floor(seconds / 60)).padStart(2, "0")}:${String(seconds % 60).padStart(2, "0")}`}</span>
        )}
      </div>
      <textarea
        value={view.transcript}
        readOnly={busy}
        aria-label={t("home.transcript.result")}
        placeholder={t(finalizing ? "home.transcript.waitingFinal" : "home.transcript.waitingSpeech")}
        onChange={(e) => props.onTranscript(e.target.value)}
      />
      <div className="settings-actions">
        {view.recording && (
          <button type="button" className="primary" onClick={props.onToggleDictation}>
            {t("home.transcript.stop")}
          </button>
        )}
        {!busy && (
          <>
            <button type="button" className="secondary" disabled={view.transcript === ""} onClick={() => props.onCopy(view.transcript)}>
              {t("action.button.copy")}
            </button>
            <button type="button" className="secondary" onClick={props.onBack}>
              {t("home.transcript.back")}
            </button>
          </>
        )}
        {busy && (
          <button type="button" className="link-button" title={t("home.action.cancelHint")} onClick={props.onCancelDictation}>
            {t("action.button.cancel")} <kbd>{t("shortcut.key.escape")}</kbd>
          </button>
        )}
        <kbd>{props.shortcut}</kbd>
      </div>
    </section>
  );
}
