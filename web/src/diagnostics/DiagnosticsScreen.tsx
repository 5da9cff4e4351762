// The diagnostics page: five live checks, the short report's copy and the
// full report's download.
import { useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import type { WhisperModelStatus } from "../shell";
import { Icon } from "../ui/Icon";

export interface DiagnosticCheck {
  state: "ok" | "error" | "unknown";
  // A translation key (with its parameters); for "error", the failure's text.
  detail: string;
  params?: Record<string, string>;
  // Already in the interface's language: shown as it is.
  text?: string;
}

export interface DiagnosticsScreenProps {
  shortcutCheck: DiagnosticCheck;
  dictationCheck: DiagnosticCheck;
  sessionEmail: string | null;
  autoInsert: boolean;
  whisperModel: WhisperModelStatus | null;
  onManageWhisper(): void;
  onReport(): Promise<void>;
  onDownloadLogs(): Promise<void>;
}

const STATE_CLASS = { ok: "ok", error: "error", unknown: "warn" } as const;
const STATE_ICON = { ok: "dot", error: "warning", unknown: "spinner" } as const;

export function DiagnosticsScreen(props: DiagnosticsScreenProps) {
  const { t } = useLanguage();
  const [copying, setCopying] = useState(false);
  const [writing, setWriting] = useState(false);
  // The engine's own message is shown as it comes.
  const whisperText = props.whisperModel?.message;
  const detail = (check: DiagnosticCheck) => check.text ?? (check.state === "error" ? check.detail : t(check.detail, check.params));
  const whisper: DiagnosticCheck =
    whisperText !== undefined
      ? { state: props.whisperModel?.state === "ready" ? "ok" : "error", detail: whisperText, text: whisperText }
      : { state: "unknown", detail: "diagnostics.check.verifying" };
  const rows: Array<[string, DiagnosticCheck]> = [
    ["settings.shortcut.label", props.shortcutCheck],
    ["diagnostics.check.whisperModel", whisper],
    ["diagnostics.check.localDictation", props.dictationCheck],
    [
      "diagnostics.check.account",
      props.sessionEmail !== null
        ? { state: "ok", detail: "diagnostics.check.signedIn", params: { email: props.sessionEmail } }
        : { state: "unknown", detail: "diagnostics.check.signedOut" },
    ],
    [
      "diagnostics.check.autoInsert",
      props.autoInsert ? { state: "ok", detail: "diagnostics.check.enabled" } : { state: "unknown", detail: "diagnostics.check.disabledCopy" },
    ],
  ];
  const run = (set: (busy: boolean) => void, action: () => Promise<void>) => () => {
    set(true);
    const done = () => set(false);
    action().then(done, done);
  };
  return (
    <section className="settings-section diagnostics-panel" aria-labelledby="diagnostics-title">
      <header className="settings-section-header">
        <div>
          <h2 id="diagnostics-title">{t("diagnostics.panel.title")}</h2>
          <p className="setting-hint">{t("diagnostics.panel.subtitle")}</p>
        </div>
        <div className="header-actions">
          <button type="button" className="secondary" name="copy-report" disabled={copying} onClick={run(setCopying, props.onReport)}>
            {t(copying ? "diagnostics.action.copying" : "diagnostics.action.copyReport")}
          </button>
          <button type="button" className="secondary" name="download-logs" disabled={writing} onClick={run(setWriting, props.onDownloadLogs)}>
            {t(writing ? "diagnostics.action.writing" : "diagnostics.action.downloadLogs")}
          </button>
        </div>
      </header>
      <ul className="diagnostics-rows">
        {rows.map(([label, check]) => (
          <li key={label} className="setting-row" data-check={label}>
            <span>{t(label)}</span>
            <strong className={STATE_CLASS[check.state]}>
              <Icon name={STATE_ICON[check.state]} /> {detail(check)}
            </strong>
          </li>
        ))}
      </ul>
      <button type="button" className="primary" onClick={props.onManageWhisper}>
        {t("diagnostics.action.manageWhisper")}
      </button>
      <p className="setting-hint">{t("diagnostics.panel.hint")}</p>
    </section>
  );
}
