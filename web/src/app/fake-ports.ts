// A fake native side for the root's tests: records every command and store
// operation in order, answers from a table, and can push events.
import { createCommands } from "../shell";
import type { StoredSession } from "../library/library";
import type { ReadOutcome } from "../library/library-store";
import type { AccountPort, RootPorts } from "./ports";

export const NOT_AVAILABLE = (command: string) => ({
  code: "unknown",
  message: "Cette fonction n’est pas encore disponible dans Tovrelin pour Linux.",
  detail: command,
});

export interface FakeNative {
  ports: RootPorts;
  log: string[];
  calls: Array<{ command: string; args: Record<string, unknown> }>;
  file: { outcome: ReadOutcome; written: unknown[]; setAside: string[]; failWrites: boolean };
  journal: Array<[string, unknown]>;
  emit(event: string, payload: unknown): void;
  listeners: Map<string, (payload: unknown) => void>;
  // What the next dialogs answer, in order; null (dismissed) once empty.
  dialogAnswers: { open: Array<string | string[] | null>; save: Array<string | null> };
}

export function fakeNative(
  options: {
    stored?: unknown;
    unreadable?: boolean;
    session?: StoredSession | null;
    answers?: Record<string, unknown | ((args: Record<string, unknown>) => unknown)>;
    account?: Partial<AccountPort>;
  } = {},
): FakeNative {
  const log: string[] = [];
  const calls: FakeNative["calls"] = [];
  const journal: FakeNative["journal"] = [];
  const listeners = new Map<string, (payload: unknown) => void>();
  const file: FakeNative["file"] = {
    outcome: options.unreadable
      ? { kind: "unreadable", detail: "Unexpected token" }
      : options.stored === undefined
        ? { kind: "missing" }
        : { kind: "found", value: options.stored },
    written: [],
    setAside: [],
    failWrites: false,
  };
  const answers = options.answers ?? {};
  const dialogAnswers: FakeNative["dialogAnswers"] = { open: [], save: [] };
  const ports: RootPorts = {
    native: createCommands(async (command, args) => {
      log.push(command);
      calls.push({ command, args });
      if (!(command in answers)) throw NOT_AVAILABLE(command);
      const answer = answers[command];
      return typeof answer === "function" ? (answer as (a: Record<string, unknown>) => unknown)(args) : answer;
    }),
    events: {
      async listen(event, handler) {
        log.push(`listen:${event}`);
        listeners.set(event, handler as (payload: unknown) => void);
        return () => listeners.delete(event);
      },
    },
    window: {
      insideShell: true,
      minimize: async () => void log.push("window:minimize"),
      toggleMaximize: async () => void log.push("window:toggleMaximize"),
      close: async () => void log.push("window:close"),
      isMaximized: async () => false,
    },
    dialogs: {
      async open() {
        log.push("dialog:open");
        return dialogAnswers.open.shift() ?? null;
      },
      async save() {
        log.push("dialog:save");
        return dialogAnswers.save.shift() ?? null;
      },
    },
    libraryFile: {
      async read() {
        log.push("store:read");
        return file.outcome;
      },
      async write(value) {
        log.push("store:write");
        if (file.failWrites) throw { code: "fileReplaceFailed", message: "Impossible de remplacer le fichier", detail: "disque plein" };
        file.written.push(value);
      },
      async setAside(name) {
        log.push("store:setAside");
        file.setAside.push(name);
      },
    },
    sessions: {
      async load() {
        log.push("load_session");
        return options.session ?? null;
      },
      async store(session) {
        log.push("store_session");
        void session;
      },
      async clear() {
        log.push("clear_session");
      },
    },
    // The web service is out of reach unless a test gives a fetch.
    account: {
      serviceOrigin: async () => "https://service.test",
      fetch: async () => Promise.reject(new TypeError("Load failed")),
      vault: { load: async () => null, save: async () => undefined, remove: async () => undefined },
      deepLinks: { getCurrent: async () => null, onOpenUrl: async () => () => undefined },
      openUrl: async () => undefined,
      ...options.account,
    },
    storeFolder: async () => "/data/Halvenor",
    journal: { error: (context, failure) => void journal.push([context, failure]) },
  };
  return {
    ports,
    log,
    calls,
    file,
    journal,
    listeners,
    dialogAnswers,
    emit(event, payload) {
      listeners.get(event)?.(payload);
    },
  };
}
