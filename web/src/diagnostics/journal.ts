// The page's journal: what went wrong and every request sent to the web
// services, kept in memory for the life of the page and read by the full
// diagnostic report. Nothing of it is stored.

export type JournalKind = "app" | "erreur" | "réseau" | "console";

export interface JournalEntry {
  at: string;
  kind: JournalKind;
  message: string;
  detail?: string;
}

export const JOURNAL_LIMIT = 300;
const PLAIN_DETAIL_LIMIT = 300;
const CONSOLE_DETAIL_LIMIT = 400;
export const EMPTY_JOURNAL_LINE = "Journal vide : aucune requête ni erreur depuis le lancement.";

function userAgent(): string {
  return typeof navigator === "undefined" ? "inconnu" : navigator.userAgent;
}

export const appJournal: JournalEntry[] = [];

export function journalAdd(kind: JournalKind, message: string, detail?: string): void {
  if (appJournal.length >= JOURNAL_LIMIT) appJournal.splice(0, appJournal.length - JOURNAL_LIMIT + 1);
  const entry: JournalEntry = { at: new Date().toISOString().slice(11, 23), kind, message };
  if (detail !== undefined) entry.detail = detail;
  appJournal.push(entry);
}

export function summarizeError(error: unknown): string {
  if (!(error instanceof Error)) return String(error).slice(0, PLAIN_DETAIL_LIMIT);
  const head = `${error.name}: ${error.message}`;
  const frames = (error.stack ?? "")
    .split("\n")
    .slice(1, 5)
    .map((line) => line.trim())
    .filter((line) => line !== "");
  return frames.length > 0 ? `${head} ⟵ ${frames.join(" ⟵ ")}` : head;
}

export function journalError(label: string, error: unknown): void {
  journalAdd("erreur", label, summarizeError(error));
}

const KIND_LABEL: Record<JournalKind, string> = { app: "APP", erreur: "ERREUR", réseau: "RÉSEAU", console: "CONSOLE" };

export function journalLines(entries: readonly JournalEntry[] = appJournal): string[] {
  if (entries.length === 0) return [EMPTY_JOURNAL_LINE];
  return entries.map((e) => `[${e.at}] ${KIND_LABEL[e.kind]} — ${e.message}${e.detail !== undefined ? `\n    ↳ ${e.detail}` : ""}`);
}

// The address as journaled: query and fragment may hold codes and are cut.
function journaledAddress(input: RequestInfo | URL): string {
  const address = typeof input === "string" ? input : input instanceof URL ? input.toString() : input.url;
  return address.split(/[?#]/, 1)[0] ?? "";
}

function monotonicNow(): number {
  return typeof performance === "undefined" ? Date.now() : performance.now();
}

// A fetch that journals each request: method, address without query or
// fragment, status or failure, and the time it took. Headers and bodies
// never reach the journal.
export function createJournaledFetch(fetcher: typeof fetch): typeof fetch {
  return async (input: RequestInfo | URL, init?: RequestInit) => {
    const method = (init?.method ?? (typeof input === "object" && "method" in input ? input.method : "GET")).toUpperCase();
    const address = journaledAddress(input);
    const started = monotonicNow();
    try {
      const response = await fetcher(input, init);
      journalAdd("réseau", `${method} ${address} → HTTP ${response.status} en ${Math.round(monotonicNow() - started)} ms`);
      return response;
    } catch (error) {
      journalAdd("réseau", `${method} ${address} → ÉCHEC en ${Math.round(monotonicNow() - started)} ms`, summarizeError(error));
      throw error;
    }
  };
}

export const journaledFetch: typeof fetch = createJournaledFetch((input, init) => globalThis.fetch(input, init));

function consoleDetail(args: unknown[]): string {
  return args
    .map((a) => (a instanceof Error ? summarizeError(a) : String(a)))
    .join(" ")
    .slice(0, CONSOLE_DETAIL_LIMIT);
}

let hooksInstalled = false;

// Window errors, unhandled rejections and console errors and warnings go to
// the journal; a second call does nothing. The start entry follows.
export function installJournalHooks(): void {
  if (hooksInstalled) return;
  hooksInstalled = true;
  if (typeof window !== "undefined") {
    window.addEventListener("error", (event) => {
      journalAdd("erreur", `Erreur JavaScript : ${event.message}`, `${event.filename}:${event.lineno}:${event.colno}`);
    });
    window.addEventListener("unhandledrejection", (event) => {
      journalAdd("erreur", "Promesse rejetée", summarizeError(event.reason));
    });
  }
  for (const level of ["error", "warn"] as const) {
    const wrapped = console[level].bind(console);
    console[level] = (...args: unknown[]) => {
      journalAdd("console", `console.${level}`, consoleDetail(args));
      wrapped(...args);
    };
  }
  journalAdd("app", `Application démarrée (${userAgent()})`);
}
