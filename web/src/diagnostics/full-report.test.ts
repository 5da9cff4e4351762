import { afterEach, describe, expect, it, vi } from "vitest";
import { buildFullDiagnosticReport, diagnosticFileName } from "./full-report";

type Route = (url: string) => Response | "stall" | Error;

function fakeFetch(route: Route) {
  const asked: string[] = [];
  const fetcher = ((input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input);
    asked.push(url);
    expect(init?.cache).toBe("no-store");
    const answer = route(url);
    if (answer === "stall") return new Promise<Response>(() => undefined);
    return answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer);
  }) as typeof fetch;
  return { fetcher, asked };
}

const manifestBody = (payload: object) => Response.json({ payload: btoa(JSON.stringify(payload)) });
const inputs = {
  appVersion: "1.2.0",
  nativeReport: "  OS : Debian 12  ",
  backendUrl: "https://svc.test/",
  journal: ["[10:00:00.000] APP — marie@exemple.fr ok"],
};

afterEach(() => {
  vi.useRealTimers();
});

describe("the full diagnostic report", () => {
  it("probes once each without doubling the slash, reads the signed manifest and masks what it holds", async () => {
    const { fetcher, asked } = fakeFetch((url) => {
      if (url.endsWith("/api/config")) return Response.json({ supabase_url: "https://auth.test/" });
      if (url.includes("asr-model-manifest"))
        return manifestBody({ variant: "balanced", platform: "linux", runtime: { url: "https://cdn.test/r.tar", size: 42, sha256: "0123456789abcdefXYZ" } });
      return new Response(null, { status: 204 });
    });
    const report = await buildFullDiagnosticReport({ ...inputs, arch: "aarch64" }, fetcher, new Date("2026-03-05T14:07:09.123Z"));
    expect(asked).toEqual([
      "https://svc.test/api/config",
      "https://auth.test/auth/v1/settings",
      "https://svc.test/api/linux-update?target=linux&arch=aarch64&current_version=1.2.0",
      "https://svc.test/api/asr-model-manifest?platform=linux&variant=balanced",
    ]);
    const lines = report.split("\n");
    expect(lines[0]).toBe("Tovrelin — diagnostic complet Linux");
    expect(lines).toContain("Date : 2026-03-05T14:07:09.123Z");
    expect(lines).toContain("Backend configuré : https://svc.test/");
    expect(lines).toContain("OS : Debian 12");
    expect(lines).toContain("  → manifeste signé valide : variante balanced, plateforme linux, moteur cdn.test, 42 octets attendus, sha256 0123456789abcdef…");
    expect(lines.some((l) => /^Mise à jour Linux \(\/api\/linux-update\) : HTTP 204 en \d+ ms$/.test(l))).toBe(true);
    expect(report).toContain("[10:00:00.000] APP — [e-mail] ok");
  });

  it("replaces the authentication probe when the configuration fails and says the model is not served on 503", async () => {
    const { fetcher, asked } = fakeFetch((url) => {
      if (url.endsWith("/api/config")) return new Response("", { status: 500 });
      if (url.includes("asr-model-manifest")) return new Response("", { status: 503 });
      return new TypeError("Load failed");
    });
    const report = await buildFullDiagnosticReport({ ...inputs, appVersion: null, nativeReport: null, journal: [] }, fetcher, new Date());
    expect(asked).toHaveLength(3);
    expect(asked[1]).toContain("current_version=1.1.0");
    const lines = report.split("\n");
    expect(lines).toContain("Version de l’application : inconnue");
    expect(lines).toContain("Indisponible : commande native injoignable depuis cet écran.");
    expect(lines).toContain("Supabase : non testé — configuration Tovrelin indisponible.");
    expect(lines).toContain("Mise à jour Linux (/api/linux-update) : ÉCHEC — TypeError: Load failed");
    const manifest = lines.findIndex((l) => l.startsWith("Manifeste modèle vocal"));
    expect(lines[manifest + 1]).toBe("  → le serveur ne sert pas le modèle Linux (installation vocale impossible tant que ce statut n’est pas 200)");
    expect(lines.at(-1)).toBe("Journal vide : aucune requête ni erreur depuis le lancement.");
  });

  it("turns a stalled probe into a failure line after 20 s and goes on with the next", async () => {
    vi.useFakeTimers();
    const { fetcher, asked } = fakeFetch((url) => (url.endsWith("/api/config") ? "stall" : new Response("", { status: 200 })));
    const building = buildFullDiagnosticReport(inputs, fetcher, new Date());
    await vi.advanceTimersByTimeAsync(19_999);
    expect(asked).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    const report = await building;
    expect(report).toMatch(/API Tovrelin \(\/api\/config\) : ÉCHEC — TimeoutError: .*timed out/);
    expect(asked).toHaveLength(3);
  });

  it("names the file after the UTC second", () => {
    expect(diagnosticFileName(new Date("2026-03-05T14:07:09.999Z"))).toBe("tovrelin-diagnostics-2026-03-05-14-07-09.txt");
  });
});
