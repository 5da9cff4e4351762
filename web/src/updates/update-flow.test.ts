import { describe, expect, it, vi } from "vitest";
import { translate } from "../i18n/translate";
import { NativeError, type UpdateDownloadEvent, type UpdateHandle } from "../shell";
import { INITIAL_UPDATE_PROGRESS, UPDATE_TIMEOUT_MS, advanceUpdateProgress, checkForUpdates, updateErrorKind, type UpdaterPort } from "./update-flow";

const t = (key: string, params?: Record<string, string | number>) => translate(key, "fr", params, true);

function labelsFor(events: UpdateDownloadEvent[]): string[] {
  let state = INITIAL_UPDATE_PROGRESS;
  return events.map((event) => {
    state = advanceUpdateProgress(state, event);
    return t(state.labelCode, state.labelParams);
  });
}

describe("advanceUpdateProgress", () => {
  it.each([
    {
      name: "1,000 bytes in chunks of 333, 333, 334",
      events: [
        { event: "Started", data: { contentLength: 1000 } },
        ...[333, 333, 334].map((chunkLength) => ({ event: "Progress", data: { chunkLength } })),
        { event: "Finished" },
      ],
      labels: ["Téléchargement 0 %", "Téléchargement 33 %", "Téléchargement 67 %", "Téléchargement 100 %", "Installation…"],
    },
    {
      name: "no length",
      events: [{ event: "Started", data: {} }, ...[500, 700].map((chunkLength) => ({ event: "Progress", data: { chunkLength } })), { event: "Finished" }],
      labels: ["Téléchargement…", "Téléchargement…", "Téléchargement…", "Installation…"],
    },
    {
      name: "a length of zero",
      events: [
        { event: "Started", data: { contentLength: 0 } },
        { event: "Progress", data: { chunkLength: 10 } },
      ],
      labels: ["Téléchargement…", "Téléchargement…"],
    },
    {
      name: "more bytes than announced",
      events: [
        { event: "Started", data: { contentLength: 100 } },
        { event: "Progress", data: { chunkLength: 150 } },
      ],
      labels: ["Téléchargement 0 %", "Téléchargement 100 %"],
    },
  ] as { name: string; events: UpdateDownloadEvent[]; labels: string[] }[])("$name", ({ events, labels }) => {
    expect(labelsFor(events)).toEqual(labels);
  });

  it("keeps the byte counts once the download has finished", () => {
    const downloaded = advanceUpdateProgress(advanceUpdateProgress(INITIAL_UPDATE_PROGRESS, { event: "Started", data: { contentLength: 10 } }), {
      event: "Progress",
      data: { chunkLength: 4 },
    });
    expect(advanceUpdateProgress(downloaded, { event: "Finished" })).toEqual({ labelCode: "update.progress.installing", downloadedBytes: 4, totalBytes: 10 });
  });
});

describe("updateErrorKind", () => {
  it.each([
    ["Download request failed: operation timed out", "download"],
    ["signature verification failed", "signature"],
    ["Access is denied", "failed"],
    ["Could not decode the PUBLIC KEY", "signature"],
    ["update check failed: connection: Could not resolve host", "download"],
    ["DNS lookup failed", "download"],
    ["The request did time out", "download"],
    ["This copy of Tovrelin is managed by the system: the checked package was kept in the folder just shown; install it by hand.", "failed"],
  ])("%s → %s", (message, kind) => {
    expect(updateErrorKind(new NativeError({ code: "unknown", message }))).toBe(kind);
    expect(updateErrorKind(message)).toBe(kind);
  });
});

const HANDLE: UpdateHandle = { rid: 7, version: "1.4.0", currentVersion: "1.3.0", date: "2026-12-01", body: "" };

function flow(updater: Partial<UpdaterPort>, answer = true) {
  const labels: string[] = [];
  const toasts: string[] = [];
  const checking: boolean[] = [];
  const port: UpdaterPort = {
    check: vi.fn(async () => HANDLE),
    downloadAndInstall: vi.fn(async () => undefined),
    close: vi.fn(async () => null),
    restart: vi.fn(async () => undefined),
    ...updater,
  };
  const confirm = vi.fn((_message: string) => answer);
  const flushBeforeRestart = vi.fn(async () => undefined);
  const run = () =>
    checkForUpdates({
      updater: port,
      confirm,
      t,
      toast: (text) => toasts.push(text),
      setChecking: (value) => checking.push(value),
      setLabel: (label) => labels.push(label),
      flushBeforeRestart,
    });
  return { port, run, labels, toasts, checking, confirm, flushBeforeRestart };
}

describe("checkForUpdates", () => {
  it("downloads with the time limit, shows the progress, flushes the page and restarts", async () => {
    const order: string[] = [];
    const f = flow({
      downloadAndInstall: vi.fn(async (_handle, onEvent, options) => {
        expect(options).toEqual({ timeout: UPDATE_TIMEOUT_MS });
        onEvent({ event: "Started", data: { contentLength: 1000 } });
        onEvent({ event: "Progress", data: { chunkLength: 1000 } });
        onEvent({ event: "Finished" });
      }),
      restart: vi.fn(async () => void order.push("restart")),
      close: vi.fn(async () => void order.push("close")),
    });
    f.flushBeforeRestart.mockImplementation(async () => void order.push("flush"));
    await f.run();
    expect(f.confirm).toHaveBeenCalledWith("Tovrelin 1.4.0 est disponible. Télécharger et installer cette mise à jour maintenant ?");
    expect(f.labels).toEqual(["Vérification…", "Préparation…", "Téléchargement 0 %", "Téléchargement 100 %", "Installation…", "Mises à jour"]);
    expect(f.toasts).toEqual(["Mise à jour installée. Tovrelin va redémarrer."]);
    expect(order).toEqual(["flush", "restart", "close"]);
    expect(f.checking).toEqual([true, false]);
  });

  it("declining 1.4.0 postpones it and leaves the buttons enabled", async () => {
    const f = flow({}, false);
    await f.run();
    expect(f.toasts).toEqual(["Mise à jour 1.4.0 reportée."]);
    expect(f.port.downloadAndInstall).not.toHaveBeenCalled();
    expect(f.port.close).toHaveBeenCalledWith(HANDLE);
    expect(f.checking).toEqual([true, false]);
    expect(f.labels.at(-1)).toBe("Mises à jour");
  });

  it("says so when no update is offered, with no handle to close", async () => {
    const f = flow({ check: vi.fn(async () => null) });
    await f.run();
    expect(f.toasts).toEqual(["Tovrelin est à jour."]);
    expect(f.confirm).not.toHaveBeenCalled();
    expect(f.port.close).not.toHaveBeenCalled();
  });

  it.each([
    {
      step: "check",
      updater: { check: vi.fn(async () => Promise.reject(new NativeError({ code: "unknown", message: "update check failed: connection: refused" }))) },
      toast: "Le téléchargement a échoué. Vérifiez votre connexion puis réessayez.",
      closes: false,
    },
    {
      step: "download",
      updater: {
        downloadAndInstall: vi.fn(async () =>
          Promise.reject(new NativeError({ code: "unknown", message: "update signature verification failed: the package does not match its signature" })),
        ),
      },
      toast: "La signature de la mise à jour est invalide. L’installation a été annulée.",
      closes: true,
    },
    {
      step: "restart",
      updater: { restart: vi.fn(async () => Promise.reject(new NativeError({ code: "unknown", message: "execv: Permission denied" }))) },
      toast: "La mise à jour n’a pas pu être installée. Réessayez ou téléchargez la dernière version manuellement.",
      closes: true,
    },
  ])("a failure of the $step ends with its message and closes the handle", async ({ updater, toast, closes }) => {
    const f = flow({ ...updater, close: vi.fn(async () => Promise.reject(new Error("already closed"))) });
    await f.run();
    expect(f.toasts.at(-1)).toBe(toast);
    expect(f.port.close).toHaveBeenCalledTimes(closes ? 1 : 0);
    expect(f.checking).toEqual([true, false]);
    expect(f.labels.at(-1)).toBe("Mises à jour");
  });
});
