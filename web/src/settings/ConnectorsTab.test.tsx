import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LanguageProvider } from "../i18n/LanguageProvider";
import { defaultSettings } from "../library/settings";
import type { ConnectorStatus } from "../shell/records";
import { type ConnectorSecrets, ConnectorsTab } from "./ConnectorsTab";

const READY: ConnectorStatus = {
  nodePath: "/usr/bin/node",
  serverPath: "/opt/tovrelin/resources/mcp/server.ts",
  claudeConfigPath: "/home/u/.config/Claude/claude_desktop_config.json",
};
const VALID = "https://hooks.slack.com/services/T000/B000/abcdef";

function secretStore(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  const secrets: ConnectorSecrets = {
    read: vi.fn(async (key: string) => values.get(key) ?? null),
    store: vi.fn(async (key: string, value: string) => void values.set(key, value)),
    remove: vi.fn(async (key: string) => void values.delete(key)),
    webhookOrigin: async () => "https://hooks.slack.com",
  };
  return { secrets, values };
}

async function harness(
  options: {
    status?: ConnectorStatus | null;
    secrets?: ConnectorSecrets;
    copy?: (text: string) => Promise<void>;
    reveal?: (path: string) => Promise<void>;
  } = {},
) {
  const updateStatus = vi.fn<(text: string) => void>();
  const onCopyText = vi.fn(options.copy ?? (async () => undefined));
  const onRevealPath = vi.fn(options.reveal ?? (async () => undefined));
  const onOpenUrl = vi.fn(async (_url: string) => undefined);
  render(
    <LanguageProvider setting="fr" linuxHost>
      <ConnectorsTab
        settings={defaultSettings()}
        customTransforms={[]}
        update={vi.fn()}
        updateStatus={updateStatus}
        onRegisterShortcuts={vi.fn(async () => null)}
        platform="linux"
        status={options.status === undefined ? READY : options.status}
        onCopyText={onCopyText}
        onRevealPath={onRevealPath}
        onOpenUrl={onOpenUrl}
        secrets={options.secrets ?? secretStore().secrets}
      />
    </LanguageProvider>,
  );
  // The stored address is read when the page opens.
  await act(async () => undefined);
  return { updateStatus, onCopyText, onRevealPath, onOpenUrl };
}

const pills = () => Array.from(document.querySelectorAll(".destination-row")).map((row) => row.querySelector(".settings-status-pill")!.textContent);

afterEach(() => vi.useRealTimers());

describe("destinations and webhook address", () => {
  it("refuses an address with a query, stores a valid one normalised and never shows it back", async () => {
    const { secrets, values } = secretStore();
    await harness({ secrets });
    expect(secrets.read).toHaveBeenCalledWith("slack-webhook");
    expect(pills()).toEqual(["Dicter vers SlackÀ configurer", "Dicter vers un e-mailPrêt", "Dicter vers l’agendaPrêt"]);
    const field = screen.getByLabelText("Adresse du webhook Slack");
    expect(field).toHaveAttribute("type", "password");
    expect(screen.getByRole("button", { name: "Retirer le webhook" })).toBeDisabled();

    fireEvent.change(field, { target: { value: `${VALID}?channel=x` } });
    fireEvent.click(screen.getByRole("button", { name: "Enregistrer le webhook" }));
    expect(await screen.findByText("Cette adresse n’est pas un webhook Slack valide.")).toBeInTheDocument();
    expect(field).toHaveValue(`${VALID}?channel=x`);
    expect(values.size).toBe(0);

    fireEvent.change(field, { target: { value: "https://HOOKS.Slack.com/services/T000/B000/abcdef" } });
    fireEvent.click(screen.getByRole("button", { name: "Enregistrer le webhook" }));
    expect(await screen.findByText("Adresse Slack enregistrée dans le trousseau de clés du système.")).toBeInTheDocument();
    expect(values.get("slack-webhook")).toBe(VALID);
    expect(field).toHaveValue("");
    expect(field).toHaveAttribute("placeholder", "Adresse enregistrée : collez-en une nouvelle pour la remplacer");
    expect(pills()[0]).toBe("Dicter vers SlackPrêt");

    fireEvent.click(screen.getByRole("button", { name: "Retirer le webhook" }));
    expect(await screen.findByText("Adresse Slack supprimée : plus aucun compte rendu ne peut partir.")).toBeInTheDocument();
    expect(values.size).toBe(0);
    expect(pills()[0]).toBe("Dicter vers SlackÀ configurer");
  });

  it("counts a stored address that fails the rule, or a failed read, as not configured", async () => {
    for (const secrets of [
      secretStore({ "slack-webhook": "https://evil.test/services/a/b/c" }).secrets,
      { ...secretStore().secrets, read: () => Promise.reject(new Error("locked")) },
    ]) {
      await harness({ secrets });
      expect(pills()[0]).toBe("Dicter vers SlackÀ configurer");
      document.body.innerHTML = "";
    }
  });
});

describe("local server section", () => {
  it.each<[string, ConnectorStatus | null, string]>([
    ["checking", null, "Recherche de Node.js et du serveur…"],
    [
      "a runtime without the script",
      { nodePath: "/usr/bin/node", serverPath: null, claudeConfigPath: null },
      "Le serveur MCP n’est pas inclus dans cette version de l’app.",
    ],
    [
      "a script without the runtime",
      { nodePath: null, serverPath: "/s.ts", claudeConfigPath: "/c.json" },
      "Node.js 24 ou plus est introuvable sur cet appareil. Installez-le puis revenez ici.",
    ],
  ])("says what is missing: %s", async (_name, status, text) => {
    await harness({ status });
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Copier la configuration" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Ajouter à Cursor" })).toBeDisabled();
    expect(screen.queryByText(/il n’y a pas de dossier de configuration/) !== null).toBe(status !== null && status.claudeConfigPath === null);
    expect(screen.getByText("Nécessite Node.js 24 ou plus.")).toBeInTheDocument();
  });

  it("keeps the copy feedback 2 s after the last copy", async () => {
    vi.useFakeTimers();
    const { onCopyText } = await harness();
    const copy = screen.getByRole("button", { name: "Copier la configuration" });
    await act(async () => fireEvent.click(copy));
    expect(onCopyText).toHaveBeenCalledWith(document.querySelector(".mcp-config")!.textContent);
    expect(screen.getByText("Configuration copiée")).toBeInTheDocument();
    await act(async () => vi.advanceTimersByTime(1_500));
    await act(async () => fireEvent.click(copy));
    await act(async () => vi.advanceTimersByTime(1_900));
    expect(screen.getByText("Configuration copiée")).toBeInTheDocument();
    await act(async () => vi.advanceTimersByTime(100));
    expect(screen.queryByText("Configuration copiée")).toBeNull();
  });

  it("shows a failed copy as the page's feedback and a failed reveal as a toast", async () => {
    const view = await harness({
      copy: () => Promise.reject(new Error("no clipboard")),
      reveal: () => Promise.reject({ code: "unknown", message: "Fichier introuvable." }),
    });
    fireEvent.click(screen.getByRole("button", { name: "Copier la configuration" }));
    expect(await screen.findByText("La configuration n’a pas pu être copiée.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Ouvrir Claude Desktop" }));
    await waitFor(() => expect(view.updateStatus).toHaveBeenCalledWith("Fichier introuvable."));
    expect(view.onRevealPath).toHaveBeenCalledWith(READY.claudeConfigPath);
    fireEvent.click(screen.getByRole("button", { name: "Ajouter à Cursor" }));
    expect(view.onOpenUrl.mock.calls[0]![0]).toMatch(/^cursor:\/\/[^/]+\/mcp\/install\?name=tovrelin&config=/);
  });
});
