// The diagnostics page's checks and actions, and the sign-in screen's
// download of the full report.
import { useCallback, useMemo, useState } from "react";
import type { DiagnosticCheck } from "./DiagnosticsScreen";
import { journalError } from "./journal";
import type { Translate } from "../i18n/translate";
import type { NativeCommands } from "../shell";
import { errorText } from "../ui/error-text";

// The report's code arrives with its first use, like the page's.
async function downloadReport(backendUrl: string): Promise<string> {
  const { downloadFullDiagnosticReport } = await import("../diagnostics/download-report");
  return downloadFullDiagnosticReport(backendUrl);
}

const UNTESTED: DiagnosticCheck = { state: "unknown", detail: "diagnostics.check.dictationUntested" };

export interface DiagnosticsActions {
  dictationCheck: DiagnosticCheck;
  setDictationCheck(state: "ok" | "error", text: string): void;
  onReport(): Promise<void>;
  onDownloadLogs(): Promise<void>;
  // The sign-in screen's download: journaled, then passed on to the screen.
  downloadFromSignIn(): Promise<void>;
}

export function useDiagnostics({
  native,
  backendUrl,
  showToast,
  t,
  download = downloadReport,
}: {
  native: Pick<NativeCommands, "diagnostics">;
  backendUrl(): string;
  showToast(text: string): void;
  t(): Translate;
  download?: (backendUrl: string) => Promise<string>;
}): DiagnosticsActions {
  const [dictationCheck, setCheck] = useState<DiagnosticCheck>(UNTESTED);
  const setDictationCheck = useCallback((state: "ok" | "error", text: string) => setCheck({ state, detail: text, text }), []);
  return useMemo(
    () => ({
      dictationCheck,
      setDictationCheck,
      async onReport() {
        try {
          showToast(await native.diagnostics());
        } catch (error) {
          journalError("Copie du rapport de diagnostic", error);
          showToast(errorText(error, t()));
        }
      },
      async onDownloadLogs() {
        try {
          await download(backendUrl());
          showToast(t()("diagnostics.toast.logsSaved"));
        } catch (error) {
          journalError("Téléchargement du journal complet", error);
          showToast(errorText(error, t()));
        }
      },
      async downloadFromSignIn() {
        try {
          await download(backendUrl());
        } catch (error) {
          journalError("Génération du rapport de diagnostic", error);
          throw error;
        }
      },
    }),
    [dictationCheck, setDictationCheck, native, backendUrl, showToast, t, download],
  );
}
