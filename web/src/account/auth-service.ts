// The hosted authentication service's REST calls, made directly (not through
// the web-service client), with its own failure mapping.
import type { StoredSession } from "../shell";
import { type ErrorMapping, TovrelinApiError, apiError, describeCause, errorFromMapping, networkError } from "./api-error";
import { type Fetcher, parseJsonBody, sendBounded } from "./backend-client";

export interface AuthConfiguration {
  supabaseUrl: string;
  supabaseAnonKey: string;
}

const SIGN_IN_NETWORK: [string, string] = ["error.backend.signInNetwork", "Connexion impossible. Vérifiez votre réseau puis réessayez."];
const SIGN_UP_NETWORK: [string, string] = ["error.backend.signUpNetwork", "Création du compte impossible. Vérifiez votre réseau puis réessayez."];
const REFRESH_NETWORK: [string, string] = ["error.backend.refreshNetwork", "Impossible de renouveler la session. Vérifiez votre réseau."];
export const APP_CALLBACK = "halvenor://auth/callback";

const CREDENTIALS_REQUIRED = () => apiError("error.account.credentialsRequired", "Saisissez votre e-mail et votre mot de passe.");
const SESSION_EXPIRED = () => apiError("error.account.sessionExpired", "Votre session a expiré. Reconnectez-vous.", 401);
const INVALID_CALLBACK = () => apiError("auth.error.invalidCallback", "Le lien de connexion est incomplet ou a expiré.");

function systemOnline(): boolean {
  return typeof navigator === "undefined" || navigator.onLine !== false;
}

function notAnswering(base: string, cause: unknown): TovrelinApiError {
  const address = new URL(base).host;
  const detail = describeCause(cause);
  return apiError("error.backend.authNotAnswering", `Le service de connexion à l’adresse ${address} ne répond pas. (détail : ${detail})`, undefined, {
    address,
    detail,
  });
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function normalizeEmail(email: string): string {
  return email.trim().toLowerCase();
}

export function authErrorMapping(status: number, body: unknown): ErrorMapping {
  const record = isRecord(body) ? body : {};
  const text = typeof record.error_description === "string" ? record.error_description : typeof record.msg === "string" ? record.msg : "";
  const lower = text.toLowerCase();
  if (lower.includes("email not confirmed"))
    return { key: "error.account.emailNotConfirmed", message: "Votre adresse e-mail n’est pas confirmée. Ouvrez le lien reçu par e-mail puis réessayez." };
  if (lower.includes("invalid login credentials")) return { key: "error.account.invalidCredentials", message: "E-mail ou mot de passe incorrect." };
  if (lower.includes("user already registered") || lower.includes("already been registered"))
    return { key: "error.account.alreadyRegistered", message: "Ce compte existe déjà. Utilisez Se connecter." };
  if (status === 429) return { key: "error.account.tooManyAttempts", message: "Trop de tentatives rapprochées. Patientez quelques minutes puis réessayez." };
  if (text !== "") return { message: text };
  return { key: "error.account.invalidCredentials", message: "E-mail ou mot de passe incorrect." };
}

// The address of the authentication service: https, no user, query or fragment.
export function authServiceBase(address: string): string {
  const refused = () => apiError("error.config.supabaseNotHttps", "L’adresse Supabase doit utiliser HTTPS.");
  let url: URL;
  try {
    url = new URL(address.trim());
  } catch {
    throw refused();
  }
  if (url.protocol !== "https:" || url.username !== "" || url.password !== "" || url.search !== "" || url.hash !== "" || /[?#]/.test(address.trim()))
    throw refused();
  return url.toString().replace(/\/+$/, "");
}

// A token longer than this is no token of the service: the keyring and the
// library would keep it as it came.
export const TOKEN_MAX_LENGTH = 16_384;

const isToken = (value: unknown): value is string => typeof value === "string" && value !== "" && value.length <= TOKEN_MAX_LENGTH;

// The shape every token answer must have: an access token, and a refresh
// token that, when present, is one too.
function hasSessionShape(body: Record<string, unknown>): boolean {
  return isToken(body.access_token) && (body.refresh_token === undefined || isToken(body.refresh_token));
}

function sessionFrom(body: Record<string, unknown>, fallbackEmail: string, fallbackRefresh: string | null): StoredSession {
  const user = isRecord(body.user) ? body.user : {};
  return {
    accessToken: body.access_token as string,
    refreshToken: typeof body.refresh_token === "string" ? body.refresh_token : fallbackRefresh,
    email: typeof user.email === "string" ? user.email : fallbackEmail,
  };
}

interface Call {
  path: string;
  method?: string;
  body: Record<string, unknown>;
  network: [string, string];
  bearer?: string;
}

export interface AuthService {
  signInWithPassword(email: string, password: string): Promise<StoredSession>;
  signUp(email: string, password: string): Promise<StoredSession | null>;
  requestPasswordReset(email: string, challenge?: string): Promise<void>;
  requestMagicLink(email: string, challenge: string): Promise<void>;
  startSso(domain: string, challenge: string): Promise<string>;
  exchangePkceCode(code: string, verifier: string): Promise<StoredSession>;
  updatePassword(accessToken: string, password: string): Promise<void>;
  resendSignupConfirmation(email: string): Promise<void>;
  refreshTokens(session: StoredSession): Promise<StoredSession>;
}

// `webCallback` is the official service origin followed by "/auth/callback".
export function createAuthService(configuration: AuthConfiguration, fetcher: Fetcher, webCallback: string): AuthService {
  const base = authServiceBase(configuration.supabaseUrl);

  async function call({ path, method = "POST", body, network, bearer }: Call): Promise<Record<string, unknown>> {
    const headers: Record<string, string> = { apikey: configuration.supabaseAnonKey, "Content-Type": "application/json", Accept: "application/json" };
    if (bearer) headers.Authorization = `Bearer ${bearer}`;
    let answer: { response: Response; text: string };
    try {
      answer = await sendBounded(fetcher, base + path, { method, headers, body: JSON.stringify(body) });
    } catch (cause) {
      // While the system says it is online, a sign-in that gets no answer
      // points at the service's address, not at the network.
      if (network !== REFRESH_NETWORK && systemOnline()) throw notAnswering(base, cause);
      throw networkError(network[0], network[1], cause);
    }
    const parsed = parseJsonBody(answer.text);
    const status = answer.response.status;
    if (status < 200 || status > 299) throw errorFromMapping(authErrorMapping(status, parsed), status);
    return isRecord(parsed) ? parsed : {};
  }

  return {
    async signInWithPassword(email, password) {
      const address = normalizeEmail(email);
      if (address === "" || password === "") throw CREDENTIALS_REQUIRED();
      const body = await call({ path: "/auth/v1/token?grant_type=password", body: { email: address, password }, network: SIGN_IN_NETWORK });
      if (!hasSessionShape(body)) throw errorFromMapping(authErrorMapping(400, body), 400);
      return sessionFrom(body, address, null);
    },
    async signUp(email, password) {
      const address = normalizeEmail(email);
      if (address === "" || password.length < 8)
        throw apiError("error.account.signUpInvalid", "Saisissez un e-mail valide et un mot de passe d’au moins 8 caractères.");
      const body = await call({ path: "/auth/v1/signup", body: { email: address, password }, network: SIGN_UP_NETWORK });
      return hasSessionShape(body) ? sessionFrom(body, address, null) : null;
    },
    async requestPasswordReset(email, challenge) {
      const address = normalizeEmail(email);
      if (!address.includes("@")) throw CREDENTIALS_REQUIRED();
      const body: Record<string, unknown> = { email: address, redirect_to: webCallback };
      if (challenge) Object.assign(body, { code_challenge: challenge, code_challenge_method: "s256" });
      await call({ path: "/auth/v1/recover", body, network: SIGN_IN_NETWORK });
    },
    async requestMagicLink(email, challenge) {
      const address = normalizeEmail(email);
      if (!address.includes("@")) throw apiError("account.error.invalidEmailMagicLink", "Saisissez une adresse e-mail valide pour recevoir le lien.");
      await call({
        path: "/auth/v1/otp",
        body: { email: address, create_user: true, redirect_to: webCallback, code_challenge: challenge, code_challenge_method: "s256" },
        network: SIGN_IN_NETWORK,
      });
    },
    async startSso(domain, challenge) {
      const body = await call({
        path: "/auth/v1/sso",
        body: { domain, redirect_to: APP_CALLBACK, skip_http_redirect: true, code_challenge: challenge, code_challenge_method: "s256" },
        network: SIGN_IN_NETWORK,
      });
      if (typeof body.url !== "string") throw INVALID_CALLBACK();
      try {
        if (new URL(body.url).protocol === "https:") return body.url;
      } catch {
        // refused below
      }
      throw INVALID_CALLBACK();
    },
    async exchangePkceCode(code, verifier) {
      const body = await call({ path: "/auth/v1/token?grant_type=pkce", body: { auth_code: code, code_verifier: verifier }, network: SIGN_IN_NETWORK });
      if (!hasSessionShape(body)) throw INVALID_CALLBACK();
      return sessionFrom(body, "", null);
    },
    async updatePassword(accessToken, password) {
      if (password.length < 8) throw apiError("auth.error.passwordTooShort", "Au moins 8 caractères.");
      await call({ path: "/auth/v1/user", method: "PUT", body: { password }, network: SIGN_IN_NETWORK, bearer: accessToken });
    },
    async resendSignupConfirmation(email) {
      const address = normalizeEmail(email);
      if (!address.includes("@")) throw apiError("account.error.missingEmail", "Saisissez votre e-mail pour recevoir le lien de réinitialisation.");
      await call({
        path: `/auth/v1/resend?redirect_to=${encodeURIComponent(webCallback)}`,
        body: { type: "signup", email: address },
        network: SIGN_IN_NETWORK,
      });
    },
    async refreshTokens(session) {
      if (!session.refreshToken) throw SESSION_EXPIRED();
      let body: Record<string, unknown>;
      try {
        body = await call({ path: "/auth/v1/token?grant_type=refresh_token", body: { refresh_token: session.refreshToken }, network: REFRESH_NETWORK });
      } catch (error) {
        // Only a refusal (400, 401, 403) ends the session; a server fault,
        // a 429 or the network keeps it.
        if (error instanceof TovrelinApiError && (error.status === 400 || error.status === 401 || error.status === 403)) throw SESSION_EXPIRED();
        // Not a wrong password: say that the service is down.
        if (error instanceof TovrelinApiError && error.status !== undefined && error.status >= 500)
          throw apiError("error.backend.unavailable", "Le service Tovrelin est temporairement indisponible.", error.status);
        throw error;
      }
      // A success that carries no usable tokens is the service's fault, not a
      // refusal: the session it would replace stays.
      if (!hasSessionShape(body)) throw apiError("error.account.invalidResponse", "Le service Tovrelin a renvoyé une réponse de compte invalide.");
      return sessionFrom(body, session.email, session.refreshToken);
    },
  };
}

// Whether the address's domain must sign in through SSO (asked of the web service).
export async function isSsoRequired(email: string, serviceOrigin: string, fetcher: Fetcher): Promise<boolean> {
  let answer: { response: Response; text: string };
  try {
    answer = await sendBounded(fetcher, `${serviceOrigin}/api/auth-policy`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Accept: "application/json" },
      body: JSON.stringify({ email: normalizeEmail(email) }),
    });
  } catch (cause) {
    throw networkError("error.backend.unreachable", "Tovrelin est inaccessible. Vérifiez votre connexion Internet.", cause);
  }
  const body = parseJsonBody(answer.text);
  const ok = answer.response.status >= 200 && answer.response.status <= 299;
  if (!ok || !isRecord(body) || typeof body.sso_required !== "boolean")
    throw apiError("error.backend.unavailable", "Le service Tovrelin est temporairement indisponible.", answer.response.status);
  return body.sso_required;
}
