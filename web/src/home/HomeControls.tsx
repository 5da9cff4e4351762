// The home page's dictation controls (record, cancel, the dictation options
// and their translation target) and its system status.
import { Icon } from "../ui/Icon";
import { useLanguage } from "../i18n/LanguageProvider";
import { whisperStatusText } from "../local-engine/install-flow";
import { LANGUAGE_CHOICES, LANGUAGES, languageDisplayName, languageLabelKey, primarySubtag } from "../library/languages";
import { type Settings, WRITING_STYLES, WRITING_STYLE_KEYS } from "../library/settings";
import type { HomePageProps } from "./page-props";

const TRANSLATION_TARGETS = ["fr-FR", "en-US", "es-ES", "de-DE", "it-IT", "pt-BR"] as const;

export function Controls(props: HomePageProps & { optionsOpen: boolean; onOptions(): void }) {
  const { t } = useLanguage();
  const s = props.library.settings;
  const optionsOpen = props.optionsOpen;
  return (
    <>
      <div className="home-controls">
        <label className="home-select">
          {s.language === "system" || s.language === "auto" ? (
            <Icon name="globe" />
          ) : (
            <span className="home-badge">{primarySubtag(s.language).toUpperCase()}</span>
          )}
          <select aria-label={t("settings.language.label")} value={s.language} onChange={(e) => props.onSettings({ language: e.target.value })}>
            {LANGUAGE_CHOICES.map((c) => (
              <option key={c.value} value={c.value}>
                {languageLabelKey(c.value) ? t(languageLabelKey(c.value)!) : c.name}
              </option>
            ))}
          </select>
        </label>
        <select
          aria-label={t("modes.field.style")}
          value={s.preferredStyle}
          onChange={(e) => props.onSettings({ preferredStyle: e.target.value as Settings["preferredStyle"] })}
        >
          {WRITING_STYLES.map((style, i) => (
            <option key={style} value={style}>
              {t(WRITING_STYLE_KEYS[i]!)}
            </option>
          ))}
        </select>
        <select
          aria-label={t("home.insertion.label")}
          title={t(s.autoInsert ? "home.insertion.hintInsert" : "home.insertion.hintCopy")}
          value={s.autoInsert ? "direct" : "copie"}
          onChange={(e) => props.onSettings({ autoInsert: e.target.value === "direct" })}
        >
          <option value="direct">{t("home.insertion.direct")}</option>
          <option value="copie">{t("action.button.copy")}</option>
        </select>
        <button type="button" className="secondary" aria-expanded={optionsOpen} onClick={props.onOptions}>
          {t("home.action.options")}
        </button>
      </div>
      {optionsOpen && (
        <div className="content-card home-options">
          <label className="toggle-line">
            <input type="checkbox" checked={s.saveToNotes} onChange={(e) => props.onSettings({ saveToNotes: e.target.checked })} />{" "}
            {t("home.option.saveToScratchpad")}
          </label>
          <label className="toggle-line">
            <input type="checkbox" checked={s.liveTranslation} onChange={(e) => props.onSettings({ liveTranslation: e.target.checked })} />{" "}
            {t("settings.translation.live")}
          </label>
          {s.liveTranslation && (
            <select
              aria-label={t("home.option.translationLanguage")}
              value={s.translationLanguage}
              onChange={(e) => props.onSettings({ translationLanguage: e.target.value as Settings["translationLanguage"] })}
            >
              {TRANSLATION_TARGETS.map((code) => (
                <option key={code} value={code}>{`${t("home.option.translateTo")} ${translationName(code)}`}</option>
              ))}
            </select>
          )}
        </div>
      )}
    </>
  );
}

function translationName(code: string): string {
  return (
    LANGUAGES.find((l) => l.code === code)?.name ??
    LANGUAGES.find((l) => primarySubtag(l.code) === primarySubtag(code))?.name ??
    languageDisplayName(code) ??
    code
  );
}

export function SystemStatus({ library, readiness, whisper, whisperSupported }: HomePageProps) {
  const { t } = useLanguage();
  const engine = library.settings.asrEngine;
  const engineKey = engine === "local" ? "settings.engine.local" : engine === "cloud" ? "settings.engine.cloud" : "settings.engine.cloudThenLocal";
  const microphone =
    readiness.state === "checking"
      ? t("home.readiness.checking")
      : readiness.blocker === "microphone"
        ? t("home.readiness.microphoneUnavailable")
        : t("home.presence.ready");
  const model =
    engine === "cloud" ? "hidden" : whisper === null ? "unknown" : whisper.state === "ready" ? "ready" : engine === "local" ? "blocking" : "degraded";
  return (
    <section className="home-system" aria-label={t("home.system.title")}>
      <span className="home-status-chip">
        <strong>{t("home.system.engine")}</strong> {t(engineKey)}
      </span>
      <span className="home-status-chip" data-alert={readiness.blocker === "microphone" ? "true" : undefined}>
        <strong>{t("settings.summary.microphone")}</strong> {microphone}
      </span>
      {whisperSupported && model !== "hidden" && (
        <span className="home-status-chip" data-state={model}>
          <Icon name={model === "ready" ? "dot" : model === "blocking" ? "warning" : "spinner"} />
          <strong>{t("home.system.model")}</strong>{" "}
          {whisper === null
            ? t("whisper.status.checking")
            : whisper.state === "ready"
              ? t("home.system.modelReady")
              : whisper.state === "missing"
                ? t("home.system.modelMissing")
                : whisperStatusText(whisper, t)}
          {model === "blocking" && <span className="home-status-line">{t("home.system.modelBlocking")}</span>}
          {model === "degraded" && <span className="home-status-line">{t("home.system.modelDegraded")}</span>}
        </span>
      )}
    </section>
  );
}
