// The team workspace and personal sync through the root: a workspace that
// forbids the cloud clamps the settings once its policy loads, one that forbids
// the automatic style locks it on the tone page, and sync runs at sign-in with
// its pushes keyed.
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { LanguageProvider } from "../i18n/LanguageProvider";
import { type FakeNative, fakeNative } from "./fake-ports";
import type { Library } from "../library/library";
import { Root } from "./Root";

const ORIGIN = "https://service.test";
const AUTH = "https://auth.test";

function services(policy: Record<string, unknown> = { disable_cloud_transcription: true }) {
  const sent: { method: string; path: string; body: Record<string, unknown>; key: string | null }[] = [];
  const reply = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });
  const fetch = async (url: string, init: RequestInit) => {
    const u = new URL(url);
    const body = init.body ? JSON.parse(String(init.body)) : {};
    sent.push({ method: init.method ?? "GET", path: u.pathname + u.search, body, key: new Headers(init.headers).get("Idempotency-Key") });
    if (u.pathname === "/api/config") return reply(200, { supabase_url: AUTH, supabase_anon_key: "anon" });
    if (u.pathname === "/api/auth-policy") return reply(200, { sso_required: false });
    if (u.pathname === "/auth/v1/token") return reply(200, { access_token: "at", refresh_token: "rt", user: { email: "camille@exemple.fr" } });
    if (u.pathname === "/api/me") return reply(200, { memberships: [{ workspace_id: "ws-1", role: "admin", workspaces: { name: "Acme" } }] });
    if (u.pathname === "/api/team-policies") return reply(200, { policy });
    if (u.pathname === "/api/team-dictionary") return reply(200, { entries: [] });
    if (u.pathname === "/api/team-snippets") return reply(200, { snippets: [] });
    if (u.pathname === "/api/personal-sync" && init.method === "GET") return reply(200, { contract_version: 1, resources: [], next_offset: null });
    if (u.pathname === "/api/personal-sync") return reply(200, { resource: body.mutation });
    return reply(404, {});
  };
  return { sent, fetch };
}

const written = (native: FakeNative) => native.file.written as Library[];

function mountAndSignIn(native: FakeNative) {
  Object.assign(window, { innerWidth: 1280, innerHeight: 800 });
  render(
    <LanguageProvider setting="fr">
      <Root ports={native.ports} onInterfaceLanguage={() => undefined} onLinuxHost={() => undefined} />
    </LanguageProvider>,
  );
  return (async () => {
    fireEvent.change(await screen.findByLabelText("E-mail"), { target: { value: "camille@exemple.fr" } });
    fireEvent.change(screen.getByLabelText("Mot de passe"), { target: { value: "correct horse" } });
    fireEvent.click(screen.getByRole("button", { name: "Se connecter" }));
  })();
}

beforeEach(() => localStorage.clear());

describe("a team workspace through the root", () => {
  it("clamps a cloud engine once the workspace's policy forbids the cloud, and syncs at sign-in", async () => {
    const web = services();
    const native = fakeNative({
      stored: { settings: { onboardingCompletedVersion: 1, asrEngine: "cloud", cloudTranscriptionConsent: true, personalSyncEnabled: true } },
      account: { fetch: web.fetch, serviceOrigin: async () => ORIGIN },
    });
    await mountAndSignIn(native);

    await waitFor(() => expect(written(native).at(-1)!.settings).toMatchObject({ asrEngine: "local", cloudTranscriptionConsent: false }));
    expect(web.sent.some((r) => r.path === "/api/team-policies?workspace_id=ws-1")).toBe(true);

    await waitFor(() => expect(web.sent.filter((r) => r.method === "POST" && r.path === "/api/personal-sync")).toHaveLength(1));
    const push = web.sent.find((r) => r.method === "POST" && r.path === "/api/personal-sync")!;
    expect(push.key).toMatch(/^sync:[0-9a-f]{64}$/);
    expect(push.body).toMatchObject({ workspace_id: "ws-1", mutation: { resource_id: "global-style", version: 1 } });
    await waitFor(() => expect(written(native).at(-1)!.personalSync).toMatchObject({ workspaceId: "ws-1", pendingMutations: [] }));
  });

  it("locks the tone page's automatic style when the workspace forbids it", async () => {
    const web = services({ disable_auto_tone: true });
    const native = fakeNative({
      stored: { settings: { onboardingCompletedVersion: 1, cloudTranscriptionConsent: true } },
      account: { fetch: web.fetch, serviceOrigin: async () => ORIGIN },
    });
    await mountAndSignIn(native);
    await waitFor(() => expect(web.sent.some((r) => r.path === "/api/team-policies?workspace_id=ws-1")).toBe(true));
    fireEvent.click(await screen.findByRole("button", { name: /^Style/ }));
    expect(await screen.findByText("La politique de votre organisation interdit la réécriture automatique.")).toBeInTheDocument();
  });
});
