// The update flow both update buttons run: check, ask, download and install
// with the progress in the buttons' label, restart. Failures become one of
// three messages.
import type { Translate } from "../i18n/translate";
import type { UpdateDownloadEvent, UpdateHandle } from "../shell";

export interface UpdateProgress {
  labelCode: string;
  labelParams?: { percent: number };
  downloadedBytes: number;
  totalBytes: number | null;
}

export const INITIAL_UPDATE_PROGRESS: UpdateProgress = { labelCode: "update.progress.preparing", downloadedBytes: 0, totalBytes: null };

export const UPDATE_TIMEOUT_MS = 120_000;

export function advanceUpdateProgress(state: UpdateProgress, event: UpdateDownloadEvent): UpdateProgress {
  if (event.event === "Started") {
    const total = event.data.contentLength || null;
    return total
      ? { labelCode: "update.progress.downloading", labelParams: { percent: 0 }, downloadedBytes: 0, totalBytes: total }
      : { labelCode: "update.progress.downloadingUnknown", downloadedBytes: 0, totalBytes: null };
  }
  if (event.event === "Progress") {
    const downloadedBytes = state.downloadedBytes + event.data.chunkLength;
    if (state.totalBytes) {
      const percent = Math.min(100, Math.round((downloadedBytes / state.totalBytes) * 100));
      return { labelCode: "update.progress.downloading", labelParams: { percent }, downloadedBytes, totalBytes: state.totalBytes };
    }
    return { labelCode: "update.progress.downloadingUnknown", downloadedBytes, totalBytes: state.totalBytes };
  }
  return { labelCode: "update.progress.installing", downloadedBytes: state.downloadedBytes, totalBytes: state.totalBytes };
}

export type UpdateErrorKind = "signature" | "download" | "failed";

const SIGNATURE_WORDS = ["signature", "verify", "verification", "public key"];
const DOWNLOAD_WORDS = ["network", "fetch", "download", "timed out", "time out", "dns", "connection"];

export function updateErrorKind(failure: unknown): UpdateErrorKind {
  const message = (failure instanceof Error ? failure.message : String(failure)).toLowerCase();
  if (SIGNATURE_WORDS.some((word) => message.includes(word))) return "signature";
  if (DOWNLOAD_WORDS.some((word) => message.includes(word))) return "download";
  return "failed";
}

// What the flow needs of the shell.
export interface UpdaterPort {
  check(): Promise<UpdateHandle | null>;
  downloadAndInstall(handle: UpdateHandle, onEvent: (event: UpdateDownloadEvent) => void, options: { timeout: number }): Promise<void>;
  close(handle: UpdateHandle): Promise<unknown>;
  restart(): Promise<void>;
}

export interface UpdateFlowDeps {
  updater: UpdaterPort;
  // The webview's blocking yes-or-no question.
  confirm(message: string): boolean;
  t: Translate;
  toast(text: string): void;
  setChecking(checking: boolean): void;
  setLabel(label: string): void;
  // Writes what the page still holds before the program restarts.
  flushBeforeRestart(): Promise<void>;
}

export async function checkForUpdates(deps: UpdateFlowDeps): Promise<void> {
  const { t } = deps;
  deps.setChecking(true);
  deps.setLabel(t("update.action.checking"));
  let handle: UpdateHandle | null = null;
  try {
    handle = await deps.updater.check();
    if (!handle) {
      deps.toast(t("update.toast.upToDate"));
      return;
    }
    const version = handle.version;
    if (!deps.confirm(t("update.confirm.install", { version }))) {
      deps.toast(t("update.toast.postponed", { version }));
      return;
    }
    let progress = INITIAL_UPDATE_PROGRESS;
    deps.setLabel(t(progress.labelCode));
    await deps.updater.downloadAndInstall(
      handle,
      (event) => {
        progress = advanceUpdateProgress(progress, event);
        deps.setLabel(t(progress.labelCode, progress.labelParams));
      },
      { timeout: UPDATE_TIMEOUT_MS },
    );
    deps.toast(t("update.toast.installed"));
    await deps.flushBeforeRestart();
    await deps.updater.restart();
  } catch (failure) {
    deps.toast(t(`update.error.${updateErrorKind(failure)}`));
  } finally {
    if (handle) await deps.updater.close(handle).catch(() => undefined);
    deps.setChecking(false);
    deps.setLabel(t("action.button.checkUpdates"));
  }
}
