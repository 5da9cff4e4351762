import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { LanguageProvider } from "../i18n/LanguageProvider";
import { DEFAULT_POLICY, type PolicyState } from "./policy";
import type { TeamClient } from "./team-client";
import { TeamPage, type TeamPageProps } from "./TeamPage";

const memberships = [
  { workspaceId: "ws-1", role: "owner", name: "Acme" },
  { workspaceId: "ws-2", role: "member", name: "Beta" },
];

function fakeClient(overrides: Partial<TeamClient> = {}): TeamClient {
  return {
    policy: () => Promise.resolve(DEFAULT_POLICY),
    members: () => Promise.resolve([{ userId: "u1", role: "owner", createdAt: "2026", costCenter: null, email: "me@x.test" }]),
    dictionary: () => Promise.resolve([]),
    snippets: () => Promise.resolve([]),
    invitations: () => Promise.resolve([]),
    auditEvents: () => Promise.resolve([]),
    usage: () =>
      Promise.resolve({
        periodDays: 30,
        memberCount: 1,
        activeMemberCount: 1,
        dictationCount: 0,
        insertionCount: 0,
        durationMilliseconds: 0,
        days: [],
        members: [],
      }),
    acceptInvitation: vi.fn(() => Promise.resolve("ws-3")),
    invite: vi.fn(() => Promise.resolve("tok en")),
    ...overrides,
  } as unknown as TeamClient;
}

function mount(props: Partial<TeamPageProps>) {
  let state: PolicyState = { workspaceId: null, policy: DEFAULT_POLICY, status: "unknown", loadedAt: null, failure: null };
  const all: TeamPageProps = {
    client: fakeClient(),
    accountEmail: "me@x.test",
    memberships,
    selectedWorkspaceId: "ws-1",
    selectWorkspace: () => undefined,
    policyState: state,
    setPolicyState: (s) => (state = s),
    publishSnapshot: () => undefined,
    recognitionLanguage: "fr-FR",
    lastSyncedAt: null,
    syncing: false,
    syncNow: () => undefined,
    openAccount: () => undefined,
    onJoined: () => undefined,
    pendingInvitation: null,
    resolveInvitation: () => undefined,
    copyText: () => Promise.resolve(),
    saveText: () => Promise.resolve(null),
    ...props,
  };
  const view = render(
    <LanguageProvider setting="fr">
      <TeamPage {...all} />
    </LanguageProvider>,
  );
  return {
    ...view,
    rerenderWith: (more: Partial<TeamPageProps>) =>
      view.rerender(
        <LanguageProvider setting="fr">
          <TeamPage {...all} {...more} />
        </LanguageProvider>,
      ),
  };
}

describe("the team page", () => {
  it("asks a signed-out user to sign in", () => {
    const openAccount = vi.fn();
    mount({ client: null, accountEmail: null, openAccount });
    fireEvent.click(screen.getByRole("button", { name: "Se connecter" }));
    expect(openAccount).toHaveBeenCalled();
  });

  it("joins from a deep link's invitation without naming what the link claims, then reports the joined workspace", async () => {
    const onJoined = vi.fn();
    const resolveInvitation = vi.fn();
    const client = fakeClient();
    mount({ client, onJoined, resolveInvitation, pendingInvitation: { token: "abc" } });
    const dialog = await screen.findByRole("dialog");
    expect(dialog.textContent).not.toContain("Acme");
    fireEvent.click(screen.getByRole("button", { name: "Rejoindre l’espace" }));
    await waitFor(() => expect(onJoined).toHaveBeenCalledWith("ws-3"));
    expect(client.acceptInvitation).toHaveBeenCalledWith("abc");
    expect(resolveInvitation).toHaveBeenCalled();
    expect(await screen.findByText("Vous avez rejoint l’espace.")).toBeInTheDocument();
  });

  it.each([
    ["from no workspace", [], null],
    ["from another workspace", memberships, "ws-1"],
  ])("keeps the joined notice when the selection moves to the joined workspace (%s)", async (_case, before, selected) => {
    const view = mount({ memberships: before, selectedWorkspaceId: selected, pendingInvitation: { token: "abc" } });
    fireEvent.click(await screen.findByRole("button", { name: "Rejoindre l’espace" }));
    expect(await screen.findByText("Vous avez rejoint l’espace.")).toBeInTheDocument();
    view.rerenderWith({
      memberships: [...before, { workspaceId: "ws-3", role: "member", name: "Gamma" }],
      selectedWorkspaceId: "ws-3",
      pendingInvitation: null,
    });
    expect(await screen.findByText("Vous avez rejoint l’espace.")).toBeInTheDocument();
    view.rerenderWith({
      memberships: [...memberships, { workspaceId: "ws-3", role: "member", name: "Gamma" }],
      selectedWorkspaceId: "ws-2",
      pendingInvitation: null,
    });
    await waitFor(() => expect(screen.queryByText("Vous avez rejoint l’espace.")).toBeNull());
  });

  it("writes the last sync's date in the interface's language", async () => {
    mount({ lastSyncedAt: "2026-03-17T12:00:00Z" });
    expect(await screen.findByText(/Dernière synchronisation.*17\/03\/2026/)).toBeInTheDocument();
  });

  it("refuses a pasted link to another host", async () => {
    const client = fakeClient();
    mount({ client });
    fireEvent.change(await screen.findByLabelText("Code d’invitation"), { target: { value: "halvenor://other?token=abc" } });
    fireEvent.click(screen.getByRole("button", { name: "Rejoindre l’équipe" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Collez un jeton ou ouvrez un lien d’invitation.");
    expect(client.acceptInvitation).not.toHaveBeenCalled();
  });

  it("opens the shared term form from its add toggle for an administrator", async () => {
    mount({});
    fireEvent.click(await screen.findByRole("tab", { name: "Ce qu’on partage" }));
    fireEvent.click(await screen.findByRole("button", { name: "Ajouter un mot" }));
    expect(screen.getByLabelText("Terme exact")).toBeInTheDocument();
  });

  it("drops an invitation that finishes after the workspace changed", async () => {
    let answer: (token: string) => void = () => undefined;
    const copyText = vi.fn(() => Promise.resolve());
    const client = fakeClient({ invite: () => new Promise<string>((resolve) => (answer = resolve)) });
    const view = mount({ client, copyText });
    fireEvent.click(await screen.findByRole("tab", { name: "Membres" }));
    fireEvent.click(screen.getByRole("button", { name: "Inviter quelqu’un" }));
    fireEvent.change(screen.getByLabelText("E-mail"), { target: { value: "new@x.test" } });
    fireEvent.click(screen.getByRole("button", { name: "Inviter" }));
    view.rerenderWith({ selectedWorkspaceId: "ws-2" });
    await act(async () => answer("late"));
    expect(copyText).not.toHaveBeenCalled();
    expect(screen.queryByRole("status")).toBeNull();
  });

  it.each([
    ["a new SCIM token", "createSCIMToken", () => fireEvent.click(screen.getByRole("button", { name: "Créer un jeton" }))],
    ["a policy change", "updatePolicy", () => fireEvent.click(screen.getByLabelText("Interdire la transcription en ligne"))],
    ["a usage export", "usageCSV", () => fireEvent.click(screen.getByRole("button", { name: "Exporter en CSV" }))],
  ] as const)("drops the failure of %s that arrives after the workspace changed", async (_case, operation, start) => {
    let fail: () => void = () => undefined;
    const client = fakeClient({ [operation]: () => new Promise((_resolve, reject) => (fail = () => reject(new Error("refusé")))) });
    const policyState: PolicyState = { workspaceId: "ws-1", policy: DEFAULT_POLICY, status: "fresh", loadedAt: "2026-03-05T10:00:00.000Z", failure: null };
    const view = mount({ client, policyState });
    fireEvent.click(await screen.findByRole("tab", { name: "Règles et suivi" }));
    await screen.findByRole("button", { name: "Exporter en CSV" });
    start();
    view.rerenderWith({ selectedWorkspaceId: "ws-2" });
    await act(async () => fail());
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
