// The full diagnostic report: the webview, the native report, four network
// probes of the web service taken apart from the application's own code
// path, and the journal, masked line by line.
import { EMPTY_JOURNAL_LINE } from "./journal";
import { redactDiagnosticLine } from "./redaction";

export interface FullReportInputs {
  appVersion: string | null;
  nativeReport: string | null;
  backendUrl: string;
  journal: readonly string[];
  // The machine the program was built for ("x86_64", "aarch64").
  arch?: string;
}

// A probe that stalls would keep the report waiting exactly when the network
// misbehaves: each one gives up after this long and becomes a failure line.
export const PROBE_TIME_LIMIT_MS = 20_000;

function failureText(error: unknown): string {
  return error instanceof Error ? `${error.name}: ${error.message}` : String(error);
}

function browserValue<T>(read: () => T, fallback: string): T | string {
  return typeof navigator === "undefined" ? fallback : read();
}

export function machineOf(userAgent: string): string {
  return /Linux (x86_64|aarch64|armv7l|i686|riscv64|ppc64le)/.exec(userAgent)?.[1] ?? "x86_64";
}

function decodeBase64Text(payload: string): string {
  const bytes = Uint8Array.from(atob(payload), (c) => c.charCodeAt(0));
  return new TextDecoder().decode(bytes);
}

async function probe(fetcher: typeof fetch, url: string): Promise<{ response: Response; elapsed: number } | { error: unknown }> {
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const started = Date.now();
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      const error = new Error(`délai de ${PROBE_TIME_LIMIT_MS / 1000} s dépassé (timed out)`);
      error.name = "TimeoutError";
      controller.abort(error);
      reject(error);
    }, PROBE_TIME_LIMIT_MS);
  });
  try {
    const response = await Promise.race([fetcher(url, { method: "GET", cache: "no-store", signal: controller.signal }), limit]);
    return { response, elapsed: Math.round(Date.now() - started) };
  } catch (error) {
    return { error };
  } finally {
    clearTimeout(timer);
  }
}

function text(value: unknown): string {
  return typeof value === "string" && value !== "" ? value : typeof value === "number" ? String(value) : "?";
}

export async function buildFullDiagnosticReport(inputs: FullReportInputs, fetcher: typeof fetch, now: Date): Promise<string> {
  const base = inputs.backendUrl.replace(/\/+$/, "");
  const version = inputs.appVersion && inputs.appVersion !== "" ? inputs.appVersion : null;
  const native = inputs.nativeReport?.trim() ?? "";
  const lines = [
    "Tovrelin — diagnostic complet Linux",
    `Date : ${now.toISOString()}`,
    `Version de l’application : ${version ?? "inconnue"}`,
    `User-Agent : ${browserValue(() => navigator.userAgent, "inconnu")}`,
    `Origine webview : ${typeof location === "undefined" ? "hors navigateur" : location.origin}`,
    `Langue : ${browserValue(() => navigator.language, "inconnue")}`,
    `En ligne (OS) : ${browserValue(() => (navigator.onLine ? "oui" : "non"), "inconnu")}`,
    `Backend configuré : ${inputs.backendUrl}`,
    "",
    "== État natif (OS, micro, raccourci, moteur) ==",
    native !== "" ? native : "Indisponible : commande native injoignable depuis cet écran.",
    "",
    "== Réseau — sondes indépendantes ==",
    "(chemin de code distinct de celui de l’app : comparez-le au journal plus bas,",
    " un 200 ici avec une erreur là-bas désigne un bug de l’app, pas du réseau)",
  ];

  const run = async (label: string, url: string): Promise<Response | null> => {
    const outcome = await probe(fetcher, url);
    if ("error" in outcome) {
      lines.push(`${label} : ÉCHEC — ${failureText(outcome.error)}`);
      return null;
    }
    lines.push(`${label} : HTTP ${outcome.response.status} en ${outcome.elapsed} ms`);
    return outcome.response;
  };

  let authBase: string | null = null;
  const config = await run("API Tovrelin (/api/config)", `${base}/api/config`);
  if (config?.ok) {
    let body: unknown;
    try {
      body = await config.json();
    } catch {
      body = null;
    }
    const supabaseUrl = (body as { supabase_url?: unknown } | null)?.supabase_url;
    if (typeof supabaseUrl === "string" && supabaseUrl.startsWith("https://")) authBase = supabaseUrl.replace(/\/+$/, "");
    else lines.push("  → configuration illisible : supabase_url absent ou non HTTPS");
  }
  if (authBase !== null) await run("Supabase (/auth/v1/settings)", `${authBase}/auth/v1/settings`);
  else lines.push("Supabase : non testé — configuration Tovrelin indisponible.");

  const arch = inputs.arch ?? "x86_64";
  await run("Mise à jour Linux (/api/linux-update)", `${base}/api/linux-update?target=linux&arch=${arch}&current_version=${version ?? "1.1.0"}`);

  const manifest = await run("Manifeste modèle vocal (/api/asr-model-manifest)", `${base}/api/asr-model-manifest?platform=linux&variant=balanced`);
  if (manifest?.ok) {
    try {
      const body = (await manifest.json()) as { payload?: unknown } | null;
      const payload = typeof body?.payload === "string" ? body.payload : "";
      const signed = JSON.parse(decodeBase64Text(payload)) as { variant?: unknown; platform?: unknown; runtime?: unknown };
      const runtime = (signed.runtime ?? {}) as { url?: unknown; size?: unknown; sha256?: unknown };
      let host: string | undefined;
      if (typeof runtime.url === "string") {
        try {
          host = new URL(runtime.url).host;
        } catch {
          host = undefined;
        }
      }
      const sha = typeof runtime.sha256 === "string" ? runtime.sha256.slice(0, 16) : undefined;
      lines.push(
        `  → manifeste signé valide : variante ${text(signed.variant)}, plateforme ${text(signed.platform)}, moteur ${text(host)}, ${text(runtime.size)} octets attendus, sha256 ${text(sha)}…`,
      );
    } catch (error) {
      lines.push(`  → manifeste reçu mais illisible : ${failureText(error)}`);
    }
  } else if (manifest) {
    lines.push("  → le serveur ne sert pas le modèle Linux (installation vocale impossible tant que ce statut n’est pas 200)");
  }

  lines.push("", "== Journal de l’application (requêtes réelles, erreurs affichées et avalées) ==");
  lines.push(...(inputs.journal.length > 0 ? inputs.journal : [EMPTY_JOURNAL_LINE]));
  return lines.map(redactDiagnosticLine).join("\n");
}

export function diagnosticFileName(now: Date): string {
  return `tovrelin-diagnostics-${now.toISOString().slice(0, 19).replace(/[:T]/g, "-")}.txt`;
}
