// The client of every call to the maker's web service: the official origin,
// the common headers and bearer token, a 20 s bound, one renewal on a 401,
// and every failure as a TovrelinApiError.
import type { Translate } from "../i18n/translate";
import { type TranscriptSource, plainTranscript } from "../meetings/record";
import { TovrelinApiError, apiError, apiErrorMapping, errorFromMapping, networkError, serviceCode } from "./api-error";

export const REQUEST_TIMEOUT_MS = 20_000;

export type Fetcher = (url: string, init: RequestInit) => Promise<Response>;

export interface BackendClientOptions {
  // The configured address; must be the official origin.
  baseUrl: string;
  // The official origin of this run, handed over by the native side.
  officialOrigin: string;
  getAccessToken(): string | null;
  refreshAccessToken?: () => Promise<string | null>;
  fetcher: Fetcher;
  getWorkspaceId?: () => string | null;
  isCloudBlocked?: () => boolean;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// The address reduced to the official origin, or the error that refuses it.
export function officialServiceOrigin(address: string, official: string): string {
  const invalid = () => apiError("error.config.backendInvalid", "L’adresse du service Tovrelin est invalide.");
  let url: URL;
  try {
    url = new URL(address.trim());
  } catch {
    throw invalid();
  }
  if (url.protocol !== "https:" || url.username !== "" || url.password !== "" || url.search !== "" || url.hash !== "") throw invalid();
  // A bare "?" or "#" leaves search and hash empty but is still a query or fragment.
  if (/[?#]/.test(address.trim())) throw invalid();
  if (url.origin !== official || (url.pathname !== "" && url.pathname !== "/"))
    throw apiError("error.config.backendNotOfficial", `Seul le service officiel ${official} est accepté.`);
  return url.origin;
}

// Sends one request within its own time-out and reads the whole body in it.
export async function sendBounded(fetcher: Fetcher, url: string, init: RequestInit): Promise<{ response: Response; text: string }> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(new DOMException("The operation timed out.", "TimeoutError")), REQUEST_TIMEOUT_MS);
  try {
    const response = await fetcher(url, { ...init, signal: controller.signal });
    const text = await response.text();
    return { response, text };
  } finally {
    clearTimeout(timer);
  }
}

export function parseJsonBody(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

export interface Membership {
  workspaceId: string;
  role: string;
  name: string;
}

export interface PolishRequest {
  text: string;
  action?: string;
  style?: string;
  instruction?: string;
  targetLanguage?: string;
  writingSamples?: unknown;
}

// The meeting a question is about: its plain transcript, with the speakers'
// names, is what the service reads.
export type MeetingForQuestion = TranscriptSource & { title: string };

const UNREACHABLE: [string, string] = ["error.backend.unreachable", "Tovrelin est inaccessible. Vérifiez votre connexion Internet."];
const AI_INVALID = () => apiError("error.ai.invalidResponse", "Le service IA a renvoyé une réponse invalide.");
const ACCOUNT_INVALID = () => apiError("error.account.invalidResponse", "Le service Tovrelin a renvoyé une réponse de compte invalide.");

function cut(text: string, limit: number): string {
  return [...text].slice(0, limit).join("");
}

export type BackendClient = ReturnType<typeof createBackendClient>;

export function createBackendClient(options: BackendClientOptions) {
  const origin = officialServiceOrigin(options.baseUrl, options.officialOrigin);

  async function request<T = unknown>(path: string, init: RequestInit = {}, authenticated = true, kind: "json" | "text" = "json"): Promise<T> {
    const headers = new Headers(init.headers);
    headers.set("Accept", "application/json");
    if (authenticated) {
      const token = options.getAccessToken();
      if (!token) throw apiError("error.account.signInRequired", "Connectez-vous pour continuer.", 401);
      headers.set("Authorization", `Bearer ${token}`);
    }
    const send = async () => {
      try {
        return await sendBounded(options.fetcher, origin + path, { ...init, headers });
      } catch (cause) {
        throw networkError(UNREACHABLE[0], UNREACHABLE[1], cause);
      }
    };
    let answer = await send();
    if (authenticated && answer.response.status === 401 && options.refreshAccessToken) {
      const renewed = await options.refreshAccessToken();
      if (!renewed) throw apiError("error.account.sessionExpired", "Votre session a expiré. Reconnectez-vous.", 401);
      headers.set("Authorization", `Bearer ${renewed}`);
      answer = await send();
    }
    const { response, text } = answer;
    const ok = response.status >= 200 && response.status <= 299;
    if (kind === "text" && ok) return text as T;
    const body = parseJsonBody(text);
    if (!ok) throw errorFromMapping(apiErrorMapping(response.status, body), response.status, serviceCode(body));
    return body as T;
  }

  const jsonInit = (method: string, body: Record<string, unknown>): RequestInit => ({
    method,
    headers: { "Content-Type": "application/json" },
    // Absent optional fields are left out rather than sent as null.
    body: JSON.stringify(body, (_key, value: unknown) => (value === undefined ? undefined : value)),
  });

  async function configuration(): Promise<{ supabaseUrl: string; supabaseAnonKey: string }> {
    const body = await request("/api/config", { method: "GET" }, false);
    if (!isRecord(body)) throw apiError("error.config.invalidResponse", "La configuration Tovrelin est invalide.");
    if (typeof body.supabase_url !== "string" || typeof body.supabase_anon_key !== "string")
      throw apiError("error.config.incompleteResponse", "La configuration Tovrelin est incomplète.");
    return { supabaseUrl: body.supabase_url, supabaseAnonKey: body.supabase_anon_key };
  }

  async function polish(req: PolishRequest): Promise<string> {
    const text = req.text.trim();
    const action = req.action ?? "polish";
    const length = [...text].length;
    if ((length === 0 && action !== "generate") || length > 12_000)
      throw apiError("error.ai.textLength", "Le texte doit contenir entre 1 et 12 000 caractères.");
    const instruction = req.instruction?.trim();
    if ((action === "translate" && !req.targetLanguage) || ((action === "custom" || action === "generate") && !instruction))
      throw apiError("error.ai.missingInstruction", "Cette action nécessite une langue ou une instruction.");
    if (options.isCloudBlocked?.()) throw apiError("settings.asr.cloudBlocked", "La politique de votre espace de travail interdit les services cloud.");
    const body = await request(
      "/api/polish",
      jsonInit("POST", {
        text,
        action,
        style: req.style ?? "Clair",
        instruction,
        target_language: req.targetLanguage,
        writingSamples: req.writingSamples,
        workspace_id: options.getWorkspaceId?.() ?? undefined,
      }),
    );
    if (!isRecord(body) || typeof body.text !== "string") throw AI_INVALID();
    return body.text.trim();
  }

  async function answerMeeting(question: string, meeting: MeetingForQuestion, workspaceId?: string): Promise<string> {
    const asked = cut(question.trim(), 500);
    if (asked === "") throw apiError("meetings.question.empty", "Écrivez une question avant de l’envoyer.");
    const transcript = cut(plainTranscript(meeting), 40_000);
    if (transcript.trim() === "") throw apiError("meetings.question.noTranscript", "Cette réunion n’a pas encore de transcription.");
    if (options.isCloudBlocked?.())
      throw apiError("meetings.question.blockedByOrganization", "La politique de votre organisation interdit d’envoyer un compte rendu à un service distant.");
    const body = await request(
      "/api/meeting-answer",
      jsonInit("POST", { transcript, question: asked, title: cut(meeting.title, 200), workspace_id: workspaceId ?? options.getWorkspaceId?.() ?? undefined }),
    );
    if (!isRecord(body) || typeof body.answer !== "string" || body.answer.trim() === "") throw AI_INVALID();
    return body.answer.trim();
  }

  async function account(): Promise<{ memberships: Membership[] }> {
    const body = await request("/api/me", { method: "GET" });
    if (!isRecord(body) || !Array.isArray(body.memberships))
      throw apiError("error.account.invalidWorkspaces", "Les espaces Tovrelin ont renvoyé une réponse invalide.");
    const memberships: Membership[] = [];
    for (const entry of body.memberships) {
      if (!isRecord(entry)) continue;
      const workspace = isRecord(entry.workspaces) ? entry.workspaces : {};
      const workspaceId = typeof entry.workspace_id === "string" ? entry.workspace_id : workspace.id;
      if (typeof workspaceId !== "string" || typeof entry.role !== "string") continue;
      memberships.push({ workspaceId, role: entry.role, name: typeof workspace.name === "string" ? workspace.name : "Espace Tovrelin" });
    }
    return { memberships };
  }

  async function exportAccountData(): Promise<Record<string, unknown>> {
    const body = await request("/api/account-export", { method: "GET" });
    if (!isRecord(body) || body.format !== "halvenor-account-export") throw ACCOUNT_INVALID();
    return body;
  }

  async function deleteAccount(confirmation: string): Promise<void> {
    const body = await request("/api/account-delete", jsonInit("DELETE", { confirmation }));
    if (!isRecord(body) || body.deleted !== true) throw ACCOUNT_INVALID();
  }

  return {
    origin,
    request,
    configuration,
    polish,
    translate: (text: string, language: string) => polish({ text, action: "translate", targetLanguage: language }),
    answerMeeting,
    account,
    memberships: async () => (await account()).memberships,
    exportAccountData,
    deleteAccount,
    async checkConnection(t: Translate): Promise<string> {
      await configuration();
      return t("diagnostics.message.connectionOk");
    },
  };
}

export type NetworkStatus = "online" | "offline";

export function networkStatus(): NetworkStatus {
  return navigator.onLine === false ? "offline" : "online";
}

export function watchNetworkStatus(callback: (status: NetworkStatus) => void): () => void {
  const online = () => callback("online");
  const offline = () => callback("offline");
  callback(networkStatus());
  window.addEventListener("online", online);
  window.addEventListener("offline", offline);
  return () => {
    window.removeEventListener("online", online);
    window.removeEventListener("offline", offline);
  };
}

export { TovrelinApiError };
