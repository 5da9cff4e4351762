// The account in the root: the web-service client, the session's acceptance,
// renewal and sign-out, the sign-in services and links, and the account data.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { TovrelinApiError, apiError } from "../account/api-error";
import { type AuthConfiguration, type AuthService, createAuthService, isSsoRequired } from "../account/auth-service";
import { type BackendClient, type Membership, createBackendClient } from "../account/backend-client";
import { type DeepLink, watchDeepLinks } from "../account/deep-links";
import type { FormServices } from "../account/sign-in-model";
import { type LinkOutcome, createPkceFlow } from "../account/pkce-flow";
import { ssoDomain } from "../account/pkce";
import type { Translate } from "../i18n/translate";
import { errorText } from "../ui/error-text";
import type { Library, StoredSession } from "../library/library";
import type { RootPorts } from "./ports";
import { createSessionRefresher, isAuthenticationRefusal } from "./session-refresh";

// What the sign-in screen asks of the account.
export type SignInServices = FormServices;

export interface PendingInvitation {
  token: string;
  workspaceName: string | null;
  issuer: string | null;
}

export interface AccountDependencies {
  ports: RootPorts;
  library(): Library;
  // The library update: replaces the state and writes the store file.
  updateLibrary(next: Library, withSync?: boolean): Promise<void>;
  t(): Translate;
  showToast(text: string): void;
  onInvitation(): void;
  // The selected team workspace and whether its policy forbids the cloud.
  workspace?: { workspaceId(): string | null; cloudBlocked(): boolean };
}

export interface Account {
  client: BackendClient | null;
  serviceOrigin: string | null;
  services: SignInServices;
  linkRefused: boolean;
  dismissLinkRefused(): void;
  pendingInvitation: PendingInvitation | null;
  resolveInvitation(): void;
  recoveryPending: boolean;
  completePasswordRecovery(password: string): Promise<void>;
  cancelPasswordRecovery(): void;
  signOut(): Promise<void>;
  memberships: Membership[] | null;
  // Asks the account's memberships again (after joining a workspace).
  refreshMemberships(): Promise<Membership[] | null>;
  busy: boolean;
  exportAccount(): Promise<void>;
  removeAccount(confirmation: string): Promise<boolean>;
}

const UNREACHABLE_ORIGIN = () => apiError("error.config.backendInvalid", "L’adresse du service Tovrelin est invalide.");

export function accountFileName(now: Date): string {
  return `tovrelin-compte-${now.toISOString().slice(0, 10)}.json`;
}

export function useAccount(deps: AccountDependencies): Account {
  const { ports } = deps;
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const { journal } = ports;

  const [serviceOrigin, setServiceOrigin] = useState<string | null>(null);
  const [linkRefused, setLinkRefused] = useState(false);
  const [pendingInvitation, setPendingInvitation] = useState<PendingInvitation | null>(null);
  const [recoveryPending, setRecoveryPending] = useState(false);
  const [memberships, setMemberships] = useState<Membership[] | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    ports.account.serviceOrigin().then(setServiceOrigin, (error: unknown) => journal.error("service_origin", error));
  }, [ports.account, journal]);

  // The account's fetch journals every request itself.
  const fetcher = ports.account.fetch;

  const currentSession = () => depsRef.current.library().session;
  const storedConfiguration = (): AuthConfiguration | null => {
    const s = depsRef.current.library().settings;
    return s.supabaseUrl !== "" && s.supabaseAnonKey !== "" ? { supabaseUrl: s.supabaseUrl, supabaseAnonKey: s.supabaseAnonKey } : null;
  };
  const webCallback = () => `${serviceOrigin ?? ""}/auth/callback`;

  // Makes the session the live one and writes the library (no sync).
  const adoptSession = useCallback(async (session: StoredSession | null) => {
    const current = depsRef.current.library();
    await depsRef.current.updateLibrary({ ...current, session }, false);
  }, []);

  const refreshSession = useMemo(
    () =>
      createSessionRefresher({
        currentSession,
        authConfigured: () => storedConfiguration() !== null,
        renew: (session) => createAuthService(storedConfiguration()!, fetcher, webCallback()).refreshTokens(session),
        storeSession: (session) => ports.sessions.store(session),
        clearSession: () => ports.sessions.clear(),
        adoptSession,
      }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [fetcher, ports.sessions, adoptSession, serviceOrigin],
  );

  const client = useMemo(() => {
    if (!serviceOrigin) return null;
    try {
      return createBackendClient({
        baseUrl: serviceOrigin,
        officialOrigin: serviceOrigin,
        getAccessToken: () => currentSession()?.accessToken ?? null,
        // A renewal that failed without ending the session says so in passing,
        // and the journal keeps why.
        refreshAccessToken: () =>
          refreshSession().catch((error: unknown) => {
            if (!isAuthenticationRefusal(error)) {
              journal.error("renouvellement de session refusé", error);
              depsRef.current.showToast(errorText(error, depsRef.current.t()));
            }
            throw error;
          }),
        fetcher,
        getWorkspaceId: () => depsRef.current.workspace?.workspaceId() ?? null,
        isCloudBlocked: () => depsRef.current.workspace?.cloudBlocked() ?? false,
      });
    } catch (error) {
      journal.error("backendClient", error);
      return null;
    }
  }, [serviceOrigin, refreshSession, fetcher, journal]);
  const clientRef = useRef(client);
  clientRef.current = client;

  const needClient = (): BackendClient => {
    if (!clientRef.current) throw UNREACHABLE_ORIGIN();
    return clientRef.current;
  };
  // The sign-in address and key are asked of the service once per start, so
  // that one that moved (a development run's stand-in on a new port) is
  // followed; the stored pair stands in while the service cannot answer.
  const startConfiguration = useRef<Promise<AuthConfiguration | null>>(Promise.resolve(null));
  useEffect(() => {
    if (!client) return;
    startConfiguration.current = client.configuration().then(
      async (fresh) => {
        const stored = storedConfiguration();
        if (stored && (stored.supabaseUrl !== fresh.supabaseUrl || stored.supabaseAnonKey !== fresh.supabaseAnonKey)) {
          const current = depsRef.current.library();
          await depsRef.current.updateLibrary({ ...current, settings: { ...current.settings, ...fresh } }, false);
        }
        return fresh;
      },
      (error: unknown) => {
        journal.error("configuration du service", error);
        return null;
      },
    );
  }, [client, journal]);
  const configuration = async (): Promise<AuthConfiguration> =>
    (await startConfiguration.current) ?? storedConfiguration() ?? (await needClient().configuration());
  const authService = async (): Promise<{ config: AuthConfiguration; service: AuthService }> => {
    const config = await configuration();
    return { config, service: createAuthService(config, fetcher, webCallback()) };
  };

  // The root's acceptance: the vault first, then the library.
  const acceptSession = async (config: AuthConfiguration, session: StoredSession) => {
    try {
      await ports.sessions.store(session);
    } catch (error) {
      throw apiError("error.native.sessionVaultRequiresWindows", errorText(error, depsRef.current.t()));
    }
    const current = depsRef.current.library();
    await depsRef.current.updateLibrary({
      ...current,
      settings: { ...current.settings, supabaseUrl: config.supabaseUrl, supabaseAnonKey: config.supabaseAnonKey },
      session,
    });
  };

  const flow = useMemo(
    () =>
      createPkceFlow({
        vault: ports.account.vault,
        exchangeCode: async (code, verifier) => (await authService()).service.exchangePkceCode(code, verifier),
        acceptSession: async (session, recovery) => {
          if (recovery) setRecoveryPending(true);
          try {
            await acceptSession(await configuration(), session);
            depsRef.current.showToast(depsRef.current.t()("account.toast.signedIn", { email: session.email }));
          } catch (error) {
            setRecoveryPending(false);
            throw error;
          }
        },
      }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [ports.account.vault, fetcher, serviceOrigin],
  );

  const invalidate = useCallback(async () => {
    setRecoveryPending(false);
    setLinkRefused(false);
    await flow.invalidate();
  }, [flow]);

  const applyOutcome = useCallback(
    (outcome: LinkOutcome) => {
      if (outcome.kind === "signedIn") setLinkRefused(false);
      else if (outcome.kind === "refused") {
        journal.error("lien de connexion refusé", { reason: outcome.reason, cause: outcome.cause });
        setLinkRefused(true);
      } else if (outcome.kind === "invitation") {
        setPendingInvitation({ token: outcome.token, workspaceName: outcome.workspaceName, issuer: outcome.issuer });
        depsRef.current.onInvitation();
      }
    },
    [journal],
  );

  // Links, at start and from later launches, for the main window's life. The
  // client must be there for an exchange: wait for the service origin.
  const linkQueue = useRef<Promise<void>>(Promise.resolve());
  useEffect(() => {
    if (!serviceOrigin) return;
    let stop: (() => void) | null = null;
    let live = true;
    const onLink = (link: DeepLink) => {
      linkQueue.current = linkQueue.current.then(() =>
        flow.handle(link).then(applyOutcome, (error: unknown) => journal.error("acceptation de la session du lien", error)),
      );
    };
    void watchDeepLinks(ports.account.deepLinks, onLink).then((s) => (live ? (stop = s) : s()));
    return () => {
      live = false;
      stop?.();
    };
  }, [serviceOrigin, flow, applyOutcome, ports.account.deepLinks, journal]);

  const t = () => depsRef.current.t();
  const services: SignInServices = {
    ssoRequired: (email) => isSsoRequired(email, needClient().origin, fetcher),
    async signIn(email, password) {
      const { config, service } = await authService();
      const session = await service.signInWithPassword(email, password);
      await acceptSession(config, session);
      depsRef.current.showToast(t()("account.toast.signedIn", { email: session.email }));
    },
    async create(email, password) {
      const { config, service } = await authService();
      const session = await service.signUp(email, password);
      if (!session) return t()("account.message.confirmEmail");
      await acceptSession(config, session);
      depsRef.current.showToast(t()("account.toast.created", { email: session.email }));
      return null;
    },
    async sendMagicLink(email) {
      const { service } = await authService();
      const { challenge } = await flow.begin();
      await service.requestMagicLink(email, challenge);
    },
    async requestReset(email) {
      const { service } = await authService();
      const { challenge } = await flow.begin();
      await service.requestPasswordReset(email, challenge);
    },
    async continueWithSSO(email) {
      const domain = ssoDomain(email);
      if (!domain) throw apiError("auth.error.emailInvalid", "Indiquez une adresse professionnelle correspondant au domaine SSO de votre organisation.");
      const { service } = await authService();
      const { challenge } = await flow.begin();
      const url = await service.startSso(domain, challenge);
      await ports.account.openUrl(url);
    },
    async resendConfirmation(email) {
      const { service } = await authService();
      await service.resendSignupConfirmation(email);
    },
  };

  const completePasswordRecovery = async (password: string) => {
    const session = currentSession();
    if (!session) throw apiError("error.account.sessionExpired", "Votre session a expiré. Reconnectez-vous.", 401);
    const { service } = await authService();
    await service.updatePassword(session.accessToken, password);
    setRecoveryPending(false);
    depsRef.current.showToast(t()("auth.notice.passwordUpdated"));
  };

  const signOut = async () => {
    try {
      await invalidate();
      await ports.sessions.clear();
      await depsRef.current.updateLibrary({ ...depsRef.current.library(), session: null });
      depsRef.current.showToast(t()("account.toast.signedOut"));
    } catch (error) {
      depsRef.current.showToast(t()("account.toast.signOutFailed", { detail: errorText(error, t()) }));
    }
  };

  // The account data follows the signed-in e-mail; a late answer for an
  // earlier e-mail is dropped.
  const email = deps.library().session?.email ?? null;
  useEffect(() => {
    if (!email || !client) {
      setMemberships(null);
      return;
    }
    let current = true;
    client.account().then(
      (answer) => current && setMemberships(answer.memberships),
      (error: unknown) => {
        if (!current) return;
        setMemberships(null);
        journal.error("Chargement du compte", error);
      },
    );
    return () => {
      current = false;
    };
  }, [email, client, journal]);

  const refreshMemberships = async (): Promise<Membership[] | null> => {
    if (!clientRef.current || !currentSession()) return null;
    try {
      const answer = await clientRef.current.account();
      setMemberships(answer.memberships);
      return answer.memberships;
    } catch (error) {
      journal.error("Chargement du compte", error);
      return null;
    }
  };

  const exportAccount = async () => {
    setBusy(true);
    try {
      const data = await needClient().exportAccountData();
      const chosen = await ports.dialogs.save({
        defaultPath: accountFileName(new Date()),
        filters: [{ name: t()("backup.dialog.file"), extensions: ["json"] }],
      });
      if (chosen === null) return;
      await ports.native.writeTextFile({ path: chosen, contents: JSON.stringify(data, null, 2) });
      depsRef.current.showToast(t()("account.toast.exported", { file: chosen.split("/").pop() ?? chosen }));
    } catch (error) {
      depsRef.current.showToast(errorText(error, t()));
    } finally {
      setBusy(false);
    }
  };

  const removeAccount = async (confirmation: string): Promise<boolean> => {
    setBusy(true);
    try {
      await needClient().deleteAccount(confirmation);
      await ports.sessions.clear();
      await invalidate();
      await depsRef.current.updateLibrary({ ...depsRef.current.library(), session: null });
      depsRef.current.showToast(t()("account.toast.deleted"));
      return true;
    } catch (error) {
      depsRef.current.showToast(t()("account.toast.deleteFailed", { detail: errorText(error, t()) }));
      return false;
    } finally {
      setBusy(false);
    }
  };

  return {
    client,
    serviceOrigin,
    services,
    linkRefused,
    dismissLinkRefused: () => setLinkRefused(false),
    pendingInvitation,
    resolveInvitation: () => setPendingInvitation(null),
    recoveryPending,
    completePasswordRecovery,
    cancelPasswordRecovery: () => setRecoveryPending(false),
    signOut,
    memberships,
    refreshMemberships,
    busy,
    exportAccount,
    removeAccount,
  };
}

export { TovrelinApiError };
