// The start-up load of the library: read, restore, bring the session back from
// the credential store, prune, and write the migrated form back.
import { type Library, type StoredSession, applyHistoryRetention, defaultLibrary, isStoredSession, normalizeLibrary } from "./library";
import type { LibraryStore } from "./library-store";

export interface SessionVault {
  load(): Promise<StoredSession | null>;
  store(session: StoredSession): Promise<void>;
  clear(): Promise<void>;
}

export interface LibraryLoadPorts {
  store: Pick<LibraryStore, "read" | "write">;
  sessions: SessionVault;
  // The developer-resources merge of the text features; identity until built.
  mergeDeveloperResources?: (library: Library) => Library;
  now?: () => number;
}

export interface LibraryLoadResult {
  library: Library;
  // The step that failed, when one did; the library is still usable.
  failure: unknown;
  // Why a session found in the file could not move into the vault; it was
  // removed from the file all the same and lives only for this run.
  sessionNotKept?: unknown;
}

export async function loadLibrary(ports: LibraryLoadPorts): Promise<LibraryLoadResult> {
  const now = ports.now ?? Date.now;
  // Made only once the read has ended: its settings' defaults may depend on
  // what the caller learned meanwhile.
  let obtained: Library | undefined;
  try {
    obtained = normalizeLibrary(await ports.store.read(), new Date(now()).toISOString());

    // An older format kept the session in the file: move it to the vault. It
    // never stays in the file in the clear: when the vault cannot take it,
    // the file is rewritten without it all the same.
    const inFile = obtained.session;
    obtained = { ...obtained, session: null };
    let sessionNotKept: unknown;
    let session: StoredSession | null = null;
    try {
      session = await ports.sessions.load();
      if (!isStoredSession(session)) session = null;
    } catch (error) {
      if (inFile === null) throw error;
    }
    if (session === null && inFile !== null) {
      try {
        await ports.sessions.store(inFile);
      } catch (error) {
        sessionNotKept = error;
      }
      session = inFile;
    }

    const merge = ports.mergeDeveloperResources ?? ((l: Library) => l);
    obtained = applyHistoryRetention(merge({ ...obtained, session }), now());
    await ports.store.write(obtained);
    return sessionNotKept === undefined ? { library: obtained, failure: null } : { library: obtained, failure: null, sessionNotKept };
  } catch (failure) {
    return { library: applyHistoryRetention(obtained ?? defaultLibrary(), now()), failure };
  }
}
