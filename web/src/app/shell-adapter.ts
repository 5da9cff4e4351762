// Maps the root's interfaces onto the page-side shell (web/src/shell).
import { secretVault } from "../account/secret-vault";
import { journalAdd, journalError, journaledFetch } from "../diagnostics/journal";
import { Store, app, commands, deepLink, dialog, getCurrentWindow, isInsideShell, listen, opener, path, processControl, updater } from "../shell";
import type { LibraryFile, ReadOutcome } from "../library/library-store";
import type { SessionVault } from "../library/library-load";
import type { Journal, NativeEvents, WindowControlsPort } from "../shell/ports";
import type { AccountPort, RootPorts } from "./ports";
import { openMeetingStoreFiles } from "../meetings/store";
import { openCalendarSourceStore } from "../meetings/calendar";
import type { MetricFile } from "../metrics/store";

const STORE_FOLDER = "Halvenor";
const STORE_FILE = "library.json";

async function storeFolder(): Promise<string> {
  return `${(await path.appDataDir()).replace(/\/+$/, "")}/${STORE_FOLDER}`;
}

function isMissingFile(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { code?: unknown }).code === "fileNotFound";
}

// library.json through the shell's JSON store (saved only when asked); the
// set-aside copy goes through the text-file commands, which keep the bytes.
export function shellLibraryFile(): LibraryFile {
  let opened: Promise<Store> | null = null;
  const open = () => {
    opened ??= storeFolder().then((folder) => Store.load(`${folder}/${STORE_FILE}`, { autoSave: false, defaults: {} }));
    opened.catch(() => (opened = null));
    return opened;
  };
  return {
    async read(): Promise<ReadOutcome> {
      let store: Store;
      try {
        store = await open();
      } catch (error) {
        return { kind: "unreadable", detail: error instanceof Error ? error.message : String(error) };
      }
      const value = await store.get("library");
      return value === undefined ? { kind: "missing" } : { kind: "found", value };
    },
    async write(value: unknown): Promise<void> {
      const store = await open();
      await store.set("library", value);
      await store.save();
    },
    async setAside(fileName: string): Promise<void> {
      const folder = await storeFolder();
      let contents: string;
      try {
        contents = await commands.readTextFile({ path: `${folder}/${STORE_FILE}` });
      } catch (error) {
        if (isMissingFile(error)) return;
        throw error;
      }
      await commands.writeTextFile({ path: `${folder}/${fileName}`, contents });
      // The store refuses to open a file it cannot parse: start it empty.
      await commands.writeTextFile({ path: `${folder}/${STORE_FILE}`, contents: "{}" });
      opened = null;
    },
  };
}

// usage-events.json through the same store facility, under its "usage" key.
export async function openMetricFile(): Promise<MetricFile> {
  const store = await Store.load(`${await storeFolder()}/usage-events.json`, {
    autoSave: false,
    defaults: { usage: { installationId: "", events: [] } },
  });
  return {
    read: () => store.get("usage"),
    async write(value) {
      await store.set("usage", value);
      await store.save();
    },
  };
}

export function shellSessionVault(): SessionVault {
  return {
    load: () => commands.loadSession(),
    async store(session) {
      await commands.storeSession({ session });
    },
    async clear() {
      await commands.clearSession();
    },
  };
}

export const shellEvents: NativeEvents = {
  listen: (event, handler) => listen(event, (received) => handler(received.payload)),
};

export function shellWindow(): WindowControlsPort {
  const current = () => getCurrentWindow();
  return {
    insideShell: isInsideShell(),
    minimize: () => current().minimize(),
    toggleMaximize: () => current().toggleMaximize(),
    // The close button puts the window away to the tray: the program and its
    // page keep running, so the shortcuts still dictate.
    close: () => current().hide(),
    isMaximized: () => current().isMaximized(),
    setWidgetTheme: (theme) => current().setTheme(theme),
  };
}

// The page's own journal: a failure is journaled once, never again through
// the console hook.
export const consoleJournal: Journal = {
  error(context, failure) {
    journalError(context, failure);
  },
  info(context, line) {
    journalAdd("app", `${context} : ${line}`);
  },
};

export function shellAccount(): AccountPort {
  return {
    serviceOrigin: () => app.getServiceOrigin(),
    fetch: (url, init) => journaledFetch(url, init),
    vault: secretVault,
    deepLinks: { getCurrent: () => deepLink.getCurrent(), onOpenUrl: (handler) => deepLink.onOpenUrl(handler) },
    openUrl: (url) => opener.openUrl(url),
  };
}

export function shellPorts(): RootPorts {
  return {
    native: commands,
    events: shellEvents,
    window: shellWindow(),
    dialogs: { open: (options) => dialog.open(options), save: (options) => dialog.save(options) },
    libraryFile: shellLibraryFile(),
    sessions: shellSessionVault(),
    account: shellAccount(),
    storeFolder,
    journal: consoleJournal,
    meetings: { open: openMeetingStoreFiles, openCalendar: openCalendarSourceStore },
    metrics: openMetricFile,
    updater: {
      check: () => updater.check(),
      downloadAndInstall: (handle, onEvent, options) => updater.downloadAndInstall(handle, onEvent, options),
      close: (handle) => updater.close(handle),
      restart: () => processControl.restart(),
    },
  };
}
