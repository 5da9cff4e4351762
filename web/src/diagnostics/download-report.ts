// Writes the full diagnostic report into the user's downloads: the page
// hands the webview a text blob and, inside the program, waits for the
// shell to say the file is whole before anyone says it is saved.
import { app, commands, isInsideShell, listen } from "../shell";
import { type FullReportInputs, buildFullDiagnosticReport, diagnosticFileName, machineOf } from "./full-report";
import { journalLines } from "./journal";

export interface DownloadOutcome {
  name: string;
  path: string | null;
  error?: string;
}

export interface ReportDownloadPorts {
  appVersion(): Promise<string>;
  nativeReport(): Promise<string>;
  fetch: typeof fetch;
  now(): Date;
  // Offers the blob and settles once the file is written (or not).
  save(blob: Blob, name: string): Promise<void>;
}

// The shell answers each download of our page with this event; outside the
// program (a plain browser) there is nobody to wait for.
function waitForSaved(name: string): { done: Promise<void>; cancel(): void } {
  let stop: (() => void) | null = null;
  let cancelled = false;
  const done = new Promise<void>((resolve, reject) => {
    listen("download-finished", (event) => {
      const outcome = event.payload;
      if (outcome.name !== name) return;
      stop?.();
      if (outcome.path === null) reject(new Error(outcome.error ?? "Le fichier n’a pas pu être écrit."));
      else resolve();
    }).then((unlisten) => (cancelled ? unlisten() : (stop = unlisten)), reject);
  });
  return {
    done,
    cancel: () => {
      cancelled = true;
      stop?.();
    },
  };
}

export async function saveBlobAsDownload(blob: Blob, name: string): Promise<void> {
  const waiting = isInsideShell() ? waitForSaved(name) : null;
  // The listener is registered before the click: the answer cannot be missed.
  const address = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = address;
  link.download = name;
  link.style.display = "none";
  document.body.append(link);
  try {
    link.click();
  } finally {
    link.remove();
    setTimeout(() => URL.revokeObjectURL(address), 10_000);
  }
  if (waiting) await waiting.done;
}

export const shellReportPorts: ReportDownloadPorts = {
  appVersion: () => app.getVersion(),
  nativeReport: () => commands.diagnosticsText(),
  fetch: (input, init) => globalThis.fetch(input, init),
  now: () => new Date(),
  save: saveBlobAsDownload,
};

export async function downloadFullDiagnosticReport(backendUrl: string, ports: ReportDownloadPorts = shellReportPorts): Promise<string> {
  const [version, nativeReport] = await Promise.all([ports.appVersion().catch(() => null), ports.nativeReport().catch(() => null)]);
  const now = ports.now();
  const inputs: FullReportInputs = {
    appVersion: version,
    nativeReport,
    backendUrl,
    journal: journalLines(),
    arch: machineOf(typeof navigator === "undefined" ? "" : navigator.userAgent),
  };
  const report = await buildFullDiagnosticReport(inputs, ports.fetch, now);
  await ports.save(new Blob([report], { type: "text/plain;charset=utf-8" }), diagnosticFileName(now));
  return report;
}
