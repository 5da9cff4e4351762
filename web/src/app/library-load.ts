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
}

export async function loadLibrary(ports: LibraryLoadPorts): Promise<LibraryLoadResult> {
  const now = ports.now ?? Date.now;
  let obtained = defaultLibrary();
  try {
    obtained = normalizeLibrary(await ports.store.read(), new Date(now()).toISOString());

    let session = await ports.sessions.load();
    if (!isStoredSession(session)) session = null;
    // An older format kept the session in the file: move it to the vault.
    if (session === null && obtained.session !== null) {
      await ports.sessions.store(obtained.session);
      session = obtained.session;
    }
    obtained = { ...obtained, session };

    const merge = ports.mergeDeveloperResources ?? ((l: Library) => l);
    obtained = applyHistoryRetention(merge(obtained), now());
    await ports.store.write(obtained);
    return { library: obtained, failure: null };
  } catch (failure) {
    return { library: applyHistoryRetention(obtained, now()), failure };
  }
}
