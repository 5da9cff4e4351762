// The library's store file, library.json, and the one writer that keeps it.
import { type Library, storedForm } from "./library";

export type ReadOutcome =
  | { kind: "missing" }
  | { kind: "found"; value: unknown }
  // The file exists but could not be read or parsed.
  | { kind: "unreadable"; detail: string };

// The store file as the front end needs it; the adapter maps it onto the
// shell's JSON store facility.
export interface LibraryFile {
  read(): Promise<ReadOutcome>;
  // Sets "library" to the given value and saves the file.
  write(value: unknown): Promise<void>;
  // Moves the present file aside under `fileName`, in the same folder.
  setAside(fileName: string): Promise<void>;
}

// Each write starts after the previous one has settled. While one runs, only
// the newest waiting value is kept: the ones it replaced settle with it, since
// the file then holds a library at least as new as theirs.
export function createCoalescingWriter<T>(write: (value: T) => Promise<void>): (value: T) => Promise<void> {
  type Waiter = { resolve: () => void; reject: (error: unknown) => void };
  let running = false;
  let pending: { value: T; waiters: Waiter[] } | null = null;

  const pump = () => {
    if (running || !pending) return;
    const batch = pending;
    pending = null;
    running = true;
    let outcome: Promise<void>;
    try {
      outcome = write(batch.value);
    } catch (error) {
      outcome = Promise.reject(error);
    }
    outcome
      .then(
        () => batch.waiters.forEach((w) => w.resolve()),
        (error: unknown) => batch.waiters.forEach((w) => w.reject(error)),
      )
      .finally(() => {
        running = false;
        pump();
      });
  };

  return (value: T) =>
    new Promise<void>((resolve, reject) => {
      if (pending) {
        pending.value = value;
        pending.waiters.push({ resolve, reject });
      } else {
        pending = { value, waiters: [{ resolve, reject }] };
      }
      pump();
    });
}

// "library-illisible-2026-03-05-14-07-09.json" (UTC).
export function setAsideName(now: Date): string {
  const p = (n: number) => String(n).padStart(2, "0");
  const stamp = `${now.getUTCFullYear()}-${p(now.getUTCMonth() + 1)}-${p(now.getUTCDate())}-${p(now.getUTCHours())}-${p(now.getUTCMinutes())}-${p(now.getUTCSeconds())}`;
  return `library-illisible-${stamp}.json`;
}

export interface LibraryStoreEvents {
  // The unreadable file was kept under this name before anything replaced it.
  setAside?(fileName: string): void;
}

export class LibraryStore {
  private readonly file: LibraryFile;
  private readonly events: LibraryStoreEvents;
  private readonly now: () => Date;
  // Set while a file we could not read is still in place: nothing may replace
  // it before it has been moved aside.
  private mustSetAside = false;
  private readonly writeSerially: (library: Library) => Promise<void>;

  constructor(file: LibraryFile, events: LibraryStoreEvents = {}, now: () => Date = () => new Date()) {
    this.file = file;
    this.events = events;
    this.now = now;
    this.writeSerially = createCoalescingWriter((library) => this.writeNow(library));
  }

  // The stored "library" value, or undefined when there is none to use.
  async read(): Promise<unknown> {
    let outcome: ReadOutcome;
    try {
      outcome = await this.file.read();
    } catch (error) {
      // We cannot tell what the file holds: guard it like an unreadable one.
      this.mustSetAside = true;
      throw error;
    }
    if (outcome.kind === "found") return outcome.value;
    if (outcome.kind === "unreadable") this.mustSetAside = true;
    return undefined;
  }

  // `writeLibrary`: the session is never written.
  write(library: Library): Promise<void> {
    return this.writeSerially(library);
  }

  private async writeNow(library: Library): Promise<void> {
    if (this.mustSetAside) {
      const name = setAsideName(this.now());
      await this.file.setAside(name);
      this.mustSetAside = false;
      this.events.setAside?.(name);
    }
    await this.file.write(storedForm(library));
  }
}
