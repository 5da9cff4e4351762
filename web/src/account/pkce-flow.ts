// Turns a sign-in link into a session: one pending verifier in the secret
// vault, consumed by the first callback that uses it.
import type { StoredSession } from "../shell";
import type { DeepLink, LinkRejection } from "./deep-links";
import { newPkceVerifier, pkceChallenge } from "./pkce";
import { type SecretVault, secretKeys } from "./secret-vault";

export type RefusalReason = LinkRejection | "vaultFailed" | "noVerifier" | "exchangeFailed";

export type LinkOutcome =
  | { kind: "signedIn"; session: StoredSession; recovery: boolean }
  | { kind: "refused"; reason: RefusalReason; cause?: unknown }
  | { kind: "invitation"; token: string; workspaceName: string | null; issuer: string | null }
  | { kind: "ignored" };

export interface PkceFlowDependencies {
  vault: SecretVault;
  exchangeCode(code: string, verifier: string): Promise<StoredSession>;
  acceptSession(session: StoredSession, recovery: boolean): Promise<void>;
  newVerifier?: () => string;
}

export interface PkceFlow {
  begin(): Promise<{ verifier: string; challenge: string }>;
  invalidate(): Promise<void>;
  // Rejects only when accepting the exchanged session failed.
  handle(link: DeepLink): Promise<LinkOutcome>;
}

export function createPkceFlow(deps: PkceFlowDependencies): PkceFlow {
  let generation = 0;
  let exchanging = false;
  const key = secretKeys.authPkceVerifier;

  return {
    async begin() {
      const verifier = (deps.newVerifier ?? newPkceVerifier)();
      await deps.vault.save(key, verifier);
      return { verifier, challenge: await pkceChallenge(verifier) };
    },
    async invalidate() {
      generation += 1;
      await deps.vault.remove(key).catch(() => undefined);
    },
    async handle(link) {
      if (link.kind === "rejected") return { kind: "refused", reason: link.reason };
      if (link.kind === "teamInvite") return { kind: "invitation", token: link.token, workspaceName: link.workspaceName, issuer: link.issuer };
      if (exchanging) return { kind: "ignored" };
      const started = generation;
      exchanging = true;
      try {
        let verifier: string | null;
        try {
          verifier = await deps.vault.load(key);
        } catch (cause) {
          return { kind: "refused", reason: "vaultFailed", cause };
        }
        if (!verifier) return { kind: "refused", reason: "noVerifier" };
        // A link is good once: the verifier goes before the exchange.
        try {
          await deps.vault.remove(key);
        } catch (cause) {
          return { kind: "refused", reason: "vaultFailed", cause };
        }
        let session: StoredSession;
        try {
          session = await deps.exchangeCode(link.code, verifier);
        } catch (cause) {
          return generation === started ? { kind: "refused", reason: "exchangeFailed", cause } : { kind: "ignored" };
        }
        if (generation !== started) return { kind: "ignored" };
        await deps.acceptSession(session, link.recovery);
        return { kind: "signedIn", session, recovery: link.recovery };
      } finally {
        exchanging = false;
      }
    },
  };
}
