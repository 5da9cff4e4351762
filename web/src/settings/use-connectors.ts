// The connectors page's ports: the connector status asked each time the
// settings page becomes current, the clipboard, the file manager, links and
// the webhook address in the secret store.
import { useMemo } from "react";
import { RELEASE_WEBHOOK_ORIGIN } from "../dictation/destinations";
import { useConnectorStatus } from "./connectors";
import type { ConnectorPorts } from "./ConnectorsTab";
import type { NativeCommands } from "../shell";
import { app as shellApp, opener } from "../shell/plugins";

export interface ConnectorShell {
  revealItemInDir(path: string): Promise<void>;
  openUrl(url: string): Promise<void>;
  webhookOrigin(): Promise<string>;
}

const SHELL: ConnectorShell = {
  revealItemInDir: (path) => opener.revealItemInDir(path),
  openUrl: (url) => opener.openUrl(url),
  webhookOrigin: () =>
    shellApp.getWebhookOrigin().then(
      (value) => (typeof value === "string" && value !== "" ? value : RELEASE_WEBHOOK_ORIGIN),
      () => RELEASE_WEBHOOK_ORIGIN,
    ),
};

export function useConnectors(native: NativeCommands, settingsShown: boolean, shell: ConnectorShell = SHELL): ConnectorPorts {
  const status = useConnectorStatus(settingsShown, () => native.connectorStatus());
  const actions = useMemo(
    () => ({
      onCopyText: async (text: string) => void (await native.copyText({ text })),
      onRevealPath: (path: string) => shell.revealItemInDir(path),
      onOpenUrl: (url: string) => shell.openUrl(url),
      secrets: {
        read: (key: string) => native.readSecret({ key }),
        store: async (key: string, value: string) => void (await native.storeSecret({ key, value })),
        remove: async (key: string) => void (await native.deleteSecret({ key })),
        webhookOrigin: () => shell.webhookOrigin(),
      },
    }),
    [native, shell],
  );
  return { status, ...actions };
}
