import { describe, expect, it } from "vitest";
import { adoptServiceOrigin } from "./settings";
import type { StoredSession } from "./library";
import { type SessionVault, loadLibrary } from "./library-load";
import { type LibraryFile, LibraryStore, type ReadOutcome } from "./library-store";

const SESSION: StoredSession = { accessToken: "a", refreshToken: "r", email: "e@x.fr" };
const NOW = Date.parse("2026-03-05T14:07:09Z");

function setup(outcome: ReadOutcome, vaultSession: StoredSession | null, failLoad = false, failStore = false) {
  const written: unknown[] = [];
  const file: LibraryFile = {
    read: async () => outcome,
    write: async (v) => void written.push(v),
    setAside: async () => undefined,
  };
  const stored: StoredSession[] = [];
  const sessions: SessionVault = {
    load: async () => {
      if (failLoad) throw { code: "unknown", message: "Cette fonction n’est pas encore disponible.", detail: "load_session" };
      return vaultSession;
    },
    store: async (s) => {
      if (failStore) throw { code: "unknown", message: "Impossible d’enregistrer la session", detail: "the keyring is locked" };
      stored.push(s);
    },
    clear: async () => undefined,
  };
  return { written, stored, ports: { store: new LibraryStore(file), sessions, now: () => NOW } };
}

describe("loadLibrary", () => {
  it("moves a session kept in an old file into the vault and writes the file without it", async () => {
    const { written, stored, ports } = setup({ kind: "found", value: { session: SESSION } }, null);
    const { library, failure } = await loadLibrary(ports);
    expect(failure).toBeNull();
    expect(library.session).toEqual(SESSION);
    expect(stored).toEqual([SESSION]);
    expect(written).toHaveLength(1);
    expect((written[0] as { session: unknown }).session).toBeNull();
  });

  it("never leaves a session in the file when the vault cannot take it, and says why", async () => {
    const { written, stored, ports } = setup({ kind: "found", value: { session: SESSION, settings: { theme: "light" } } }, null, false, true);
    const result = await loadLibrary(ports);
    expect(result.failure).toBeNull();
    expect(result.sessionNotKept).toMatchObject({ detail: "the keyring is locked" });
    // Kept for this run only.
    expect(result.library.session).toEqual(SESSION);
    expect(stored).toEqual([]);
    expect(written).toHaveLength(1);
    expect(written[0] as { session: unknown; settings: { theme: string } }).toMatchObject({ session: null, settings: { theme: "light" } });
  });

  it("makes the library of a failed read only after the read, with what the caller learned meanwhile", async () => {
    const ports = {
      store: {
        read: async () => {
          adoptServiceOrigin("https://service.example");
          throw new Error("the disk is gone");
        },
        write: async () => undefined,
      },
      sessions: setup({ kind: "missing" }, null).ports.sessions,
      now: () => NOW,
    };
    try {
      const { library, failure } = await loadLibrary(ports);
      expect(failure).toMatchObject({ message: "the disk is gone" });
      expect(library.settings.backendUrl).toBe("https://service.example");
    } finally {
      adoptServiceOrigin("");
    }
  });

  it("prunes the history by retention at start-up", async () => {
    const { written, ports } = setup(
      {
        kind: "found",
        value: {
          settings: { localRetention: "twentyFourHours" },
          history: [
            { id: "new", date: "2026-03-05T10:00:00Z", text: "a", duration: 1 },
            { id: "old", date: "2026-03-04T14:07:08.999Z", text: "b", duration: 1 },
          ],
        },
      },
      SESSION,
    );
    const { library } = await loadLibrary(ports);
    expect(library.history.map((e) => e.id)).toEqual(["new"]);
    expect((written[0] as { history: unknown[] }).history).toHaveLength(1);
  });

  it("runs on what it obtained and writes nothing when a step fails", async () => {
    const { written, ports } = setup({ kind: "found", value: { settings: { theme: "light" } } }, null, true);
    const { library, failure } = await loadLibrary(ports);
    expect(failure).toMatchObject({ detail: "load_session" });
    expect(library.settings.theme).toBe("light");
    expect(library.session).toBeNull();
    expect(written).toEqual([]);
  });
});
