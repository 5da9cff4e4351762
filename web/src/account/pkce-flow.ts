// Turns a sign-in link into a session: one pending verifier in the secret
// vault, consumed by the first callback whose code the service accepts. The
// same link delivered again (a browser that opens it twice, a second launch)
// is ignored while the session it gave stands.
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
  // The code being exchanged, or the one that signed in, until a sign-out.
  let heldCode: string | null = null;
  const key = secretKeys.authPkceVerifier;

  return {
    async begin() {
      const verifier = (deps.newVerifier ?? newPkceVerifier)();
      await deps.vault.save(key, verifier);
      return { verifier, challenge: await pkceChallenge(verifier) };
    },
    async invalidate() {
      generation += 1;
      heldCode = null;
      await deps.vault.remove(key).catch(() => undefined);
    },
    async handle(link) {
      if (link.kind === "rejected") return { kind: "refused", reason: link.reason };
      if (link.kind === "teamInvite") return { kind: "invitation", token: link.token, workspaceName: link.workspaceName, issuer: link.issuer };
      if (exchanging || link.code === heldCode) return { kind: "ignored" };
      const started = generation;
      exchanging = true;
      let spent = false;
      heldCode = link.code;
      try {
        let verifier: string | null;
        try {
          verifier = await deps.vault.load(key);
        } catch (cause) {
          return { kind: "refused", reason: "vaultFailed", cause };
        }
        if (!verifier) return { kind: "refused", reason: "noVerifier" };
        let session: StoredSession;
        try {
          session = await deps.exchangeCode(link.code, verifier);
        } catch (cause) {
          // Any page can open a callback link: a code the service refuses
          // leaves the verifier to the user's own link.
          return generation === started ? { kind: "refused", reason: "exchangeFailed", cause } : { kind: "ignored" };
        }
        if (generation !== started) return { kind: "ignored" };
        // The service spent the code; the verifier goes with it, unless a newer
        // request has put its own in its place. One left behind by a vault
        // failure can serve no other code.
        await deps.vault
          .load(key)
          .then((stored) => (stored === verifier ? deps.vault.remove(key) : undefined))
          .catch(() => undefined);
        spent = true;
        await deps.acceptSession(session, link.recovery);
        return { kind: "signedIn", session, recovery: link.recovery };
      } finally {
        exchanging = false;
        if (!spent && generation === started) heldCode = null;
      }
    },
  };
}
