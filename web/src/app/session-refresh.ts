// Renewal of the account session's tokens, one at a time.
import type { StoredSession } from "../library/library";

// How a renewal failed. Only a refusal by the authentication service itself
// ends the session; a server fault or an unreachable network leaves it.
export class SessionRefreshError extends Error {
  readonly status: number | null;
  readonly authenticationRefused: boolean;

  constructor(message: string, status: number | null, authenticationRefused: boolean) {
    super(message);
    this.name = "SessionRefreshError";
    this.status = status;
    this.authenticationRefused = authenticationRefused;
  }
}

export function isAuthenticationRefusal(error: unknown): boolean {
  if (error instanceof SessionRefreshError) return error.authenticationRefused;
  if (typeof error !== "object" || error === null) return false;
  const status = (error as { status?: unknown }).status;
  return status === 401 || status === 400 || status === 403;
}

export interface SessionRefreshPorts {
  currentSession(): StoredSession | null;
  authConfigured(): boolean;
  renew(session: StoredSession): Promise<StoredSession>;
  storeSession(session: StoredSession): Promise<void>;
  clearSession(): Promise<void>;
  // Makes this the live library's session and writes the library (no sync).
  adoptSession(session: StoredSession | null): Promise<void>;
}

export function createSessionRefresher(ports: SessionRefreshPorts): () => Promise<string | null> {
  let inFlight: Promise<string | null> | null = null;

  const run = async (): Promise<string | null> => {
    const session = ports.currentSession();
    if (!session || !ports.authConfigured()) return null;
    let renewed: StoredSession;
    try {
      renewed = await ports.renew(session);
    } catch (error) {
      if (isAuthenticationRefusal(error)) {
        await ports.clearSession().catch(() => undefined);
        await ports.adoptSession(null).catch(() => undefined);
      }
      throw error;
    }
    await ports.storeSession(renewed);
    await ports.adoptSession(renewed);
    return renewed.accessToken;
  };

  return () => {
    if (!inFlight) {
      inFlight = run().finally(() => {
        inFlight = null;
      });
    }
    return inFlight;
  };
}
