// The account through the root: the forms, links, renewal and sign-out
// against an in-memory service, with the vault and store file of the fakes.
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { LanguageProvider } from "../i18n/LanguageProvider";
import { type FakeNative, fakeNative } from "./fake-ports";
import type { Library, StoredSession } from "../library/library";
import { Root } from "./Root";

const ORIGIN = "https://service.test";
const AUTH = "https://auth.test";
const onboarded = { settings: { onboardingCompletedVersion: 1 } };

// The web and authentication services the way the form and client meet them.
function services(options: { ssoRequired?: boolean; refreshStatus?: number } = {}) {
  const sent: Array<{ method: string; path: string; body: Record<string, unknown>; authorization: string | null }> = [];
  let counter = 0;
  const tokens = () => ({ access_token: `at${++counter}`, refresh_token: `rt${counter}`, user: { email: "camille@exemple.fr" } });
  const reply = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });
  const fetch = async (url: string, init: RequestInit) => {
    const u = new URL(url);
    const body = init.body ? JSON.parse(String(init.body)) : {};
    const authorization = new Headers(init.headers).get("Authorization");
    sent.push({ method: init.method ?? "GET", path: u.pathname + u.search, body, authorization });
    if (u.pathname === "/api/config") return reply(200, { supabase_url: AUTH, supabase_anon_key: "anon" });
    if (u.pathname === "/api/auth-policy") return reply(200, { sso_required: options.ssoRequired === true });
    if (u.pathname === "/api/me") return authorization === "Bearer expired" ? reply(401, { code: "token_expired" }) : reply(200, { memberships: [] });
    if (u.pathname === "/auth/v1/token" && u.searchParams.get("grant_type") === "refresh_token")
      return options.refreshStatus ? reply(options.refreshStatus, { error_description: "nope" }) : reply(200, tokens());
    if (u.pathname === "/auth/v1/token")
      return body.password === "correct horse" || body.auth_code ? reply(200, tokens()) : reply(400, { error_description: "Invalid login credentials" });
    if (u.pathname === "/auth/v1/otp") return reply(200, {});
    return reply(404, {});
  };
  return { sent, fetch };
}

function mount(native: FakeNative) {
  Object.assign(window, { innerWidth: 1280, innerHeight: 800 });
  return render(
    <LanguageProvider setting="fr">
      <Root ports={native.ports} onInterfaceLanguage={() => undefined} onLinuxHost={() => undefined} />
    </LanguageProvider>,
  );
}

function memoryVault() {
  const values = new Map<string, string>();
  return {
    values,
    vault: {
      load: async (k: string) => values.get(k) ?? null,
      save: async (k: string, v: string) => void values.set(k, v),
      remove: async (k: string) => void values.delete(k),
    },
  };
}

async function fillAndSubmit(email: string, password: string) {
  fireEvent.change(await screen.findByLabelText("E-mail"), { target: { value: email } });
  fireEvent.change(screen.getByLabelText("Mot de passe"), { target: { value: password } });
  fireEvent.click(screen.getByRole("button", { name: "Se connecter" }));
}

const written = (native: FakeNative) => native.file.written as Library[];

beforeEach(() => localStorage.clear());

describe("signing in through the root", () => {
  it("signs in with a password: the vault holds the session, the file never does, and sign-out clears both", async () => {
    const web = services();
    const native = fakeNative({ stored: onboarded, account: { fetch: web.fetch, serviceOrigin: async () => ORIGIN } });
    mount(native);
    await fillAndSubmit("  Camille@Exemple.fr ", "correct horse");
    expect(await screen.findByRole("navigation", { name: "Navigation" })).toBeInTheDocument();
    expect(native.log).toContain("store_session");
    expect(web.sent.find((r) => r.path === "/auth/v1/token?grant_type=password")!.body).toEqual({ email: "camille@exemple.fr", password: "correct horse" });
    await waitFor(() => expect(written(native).at(-1)!.settings.supabaseUrl).toBe(AUTH));
    expect(written(native).every((library) => library.session === null)).toBe(true);
    expect(await screen.findByText("Connecté en tant que camille@exemple.fr.")).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "camille@exemple.fr" }));
    fireEvent.click(await screen.findByRole("button", { name: "Se déconnecter" }));
    expect(await screen.findByRole("heading", { name: "Bon retour sur Tovrelin" })).toBeInTheDocument();
    expect(native.log.filter((entry) => entry === "clear_session")).toHaveLength(1);
  });

  it.each([
    [
      "a 7-character password",
      "camille@exemple.fr",
      "1234567",
      "Saisissez un e-mail valide et un mot de passe d’au moins 8 caractères.",
      { ssoRequired: false },
    ],
    [
      "an account that must use SSO",
      "boss@corp.test",
      "correct horse",
      "Votre organisation impose la connexion par authentification unique.",
      { ssoRequired: true },
    ],
  ])("refuses %s without sending a password", async (_name, email, password, alert, options) => {
    const web = services(options);
    const native = fakeNative({ stored: onboarded, account: { fetch: web.fetch } });
    mount(native);
    await fillAndSubmit(email, password);
    expect((await screen.findAllByRole("alert")).map((a) => a.textContent)).toContain(alert);
    expect(web.sent.some((r) => r.path.startsWith("/auth/v1/token"))).toBe(false);
    expect((screen.getByLabelText("Mot de passe") as HTMLInputElement).value).toBe(options.ssoRequired ? "" : password);
  });

  it("signs in from a magic link delivered later, and refuses the same link again", async () => {
    const web = services();
    const { values, vault } = memoryVault();
    let deliver: (urls: string[]) => void = () => undefined;
    const native = fakeNative({
      stored: onboarded,
      account: { fetch: web.fetch, vault, deepLinks: { getCurrent: async () => null, onOpenUrl: async (h) => ((deliver = h), () => undefined) } },
    });
    mount(native);
    fireEvent.change(await screen.findByLabelText("E-mail"), { target: { value: "camille@exemple.fr" } });
    fireEvent.click(screen.getByRole("button", { name: /lien/i }));
    expect(await screen.findByText("Lien de connexion envoyé. Ouvrez-le sur cet appareil.")).toBeInTheDocument();
    const verifier = values.get("auth-pkce-verifier")!;
    expect(web.sent.find((r) => r.path === "/auth/v1/otp")!.body).toMatchObject({ code_challenge_method: "s256", redirect_to: `${ORIGIN}/auth/callback` });

    deliver(["halvenor://auth/callback?code=abc"]);
    expect(await screen.findByRole("navigation", { name: "Navigation" })).toBeInTheDocument();
    expect(web.sent.find((r) => r.path === "/auth/v1/token?grant_type=pkce")!.body).toEqual({ auth_code: "abc", code_verifier: verifier });
    expect(values.has("auth-pkce-verifier")).toBe(false);

    fireEvent.click(screen.getByRole("button", { name: "camille@exemple.fr" }));
    fireEvent.click(await screen.findByRole("button", { name: "Se déconnecter" }));
    await screen.findByRole("heading", { name: "Bon retour sur Tovrelin" });
    deliver(["halvenor://auth/callback?code=abc"]);
    expect(await screen.findByTestId("link-refused")).toHaveTextContent("Le lien de connexion est incomplet ou a expiré.");
  });
});

describe("renewing the session through the root", () => {
  const expired: StoredSession = { accessToken: "expired", refreshToken: "rt0", email: "camille@exemple.fr" };
  const configured = { settings: { onboardingCompletedVersion: 1, supabaseUrl: AUTH, supabaseAnonKey: "anon" } };

  it.each([
    ["a rotated pair retries the request", undefined, true],
    ["a refused refresh token ends the session", 400, false],
    ["a 503 keeps the session", 503, true],
  ])("%s", async (_name, refreshStatus, stillSignedIn) => {
    const web = services({ refreshStatus });
    const native = fakeNative({ stored: configured, session: expired, account: { fetch: web.fetch } });
    mount(native);
    await waitFor(() => expect(web.sent.filter((r) => r.path.includes("refresh_token"))).toHaveLength(1));
    if (stillSignedIn) {
      expect(await screen.findByRole("navigation", { name: "Navigation" })).toBeInTheDocument();
    } else {
      expect(await screen.findByRole("heading", { name: "Bon retour sur Tovrelin" })).toBeInTheDocument();
      expect(native.log).toContain("clear_session");
    }
    const me = web.sent.filter((r) => r.path === "/api/me").map((r) => r.authorization);
    await waitFor(() => expect(me.length).toBeGreaterThan(0));
    if (refreshStatus === undefined)
      await waitFor(() => expect(web.sent.filter((r) => r.path === "/api/me").map((r) => r.authorization)).toEqual(["Bearer expired", "Bearer at1"]));
    else expect(web.sent.filter((r) => r.path === "/api/me")).toHaveLength(1);
    expect(native.log.includes("clear_session")).toBe(!stillSignedIn);
  });
});
