// The connectors page's model: what the connector status makes of the local
// server section, the configuration text a desktop assistant takes, and the
// editor's install link.
import { useEffect, useRef, useState } from "react";
import type { ConnectorStatus } from "../shell/records";

// The host of the editor's deep links (the editor's own fixed value).
export const EDITOR_DEEP_LINK_HOST = "anysphere.cursor-deeplink";
export const MCP_SERVER_NAME = "tovrelin";
export const NO_CONNECTORS: ConnectorStatus = { nodePath: null, serverPath: null, claudeConfigPath: null };

export type ConnectorView =
  | { kind: "loading" }
  | { kind: "unavailable"; reason: "server" | "node" }
  | { kind: "ready"; nodePath: string; serverPath: string; config: string; cursorURL: string };

// The server entry itself: `args` before `command`, as the clients show it.
function serverEntry(serverPath: string, nodePath: string) {
  return { args: [serverPath], command: nodePath };
}

export function mcpConfigJson(serverPath: string, nodePath: string): string {
  return JSON.stringify({ mcpServers: { [MCP_SERVER_NAME]: serverEntry(serverPath, nodePath) } }, null, 2);
}

function base64OfUtf8(text: string): string {
  let binary = "";
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
  return btoa(binary);
}

export function editorInstallLink(serverPath: string, nodePath: string): string {
  const config = base64OfUtf8(JSON.stringify(serverEntry(serverPath, nodePath)));
  return `cursor://${EDITOR_DEEP_LINK_HOST}/mcp/install?name=${MCP_SERVER_NAME}&config=${encodeURIComponent(config)}`;
}

export function connectorView(status: ConnectorStatus | null): ConnectorView {
  if (status === null) return { kind: "loading" };
  if (!status.serverPath) return { kind: "unavailable", reason: "server" };
  if (!status.nodePath) return { kind: "unavailable", reason: "node" };
  return {
    kind: "ready",
    nodePath: status.nodePath,
    serverPath: status.serverPath,
    config: mcpConfigJson(status.serverPath, status.nodePath),
    cursorURL: editorInstallLink(status.serverPath, status.nodePath),
  };
}

// Asks again each time `active` turns true; the last status stays shown
// until the new answer, and an answer that arrives after the page was left
// is dropped. A failed call counts as nothing found.
export function useConnectorStatus(active: boolean, read: () => Promise<ConnectorStatus>): ConnectorStatus | null {
  const [status, setStatus] = useState<ConnectorStatus | null>(null);
  const readRef = useRef(read);
  readRef.current = read;
  useEffect(() => {
    if (!active) return;
    let current = true;
    readRef.current().then(
      (answer) => {
        if (current) setStatus(answer);
      },
      () => {
        if (current) setStatus(NO_CONNECTORS);
      },
    );
    return () => {
      current = false;
    };
  }, [active]);
  return status;
}
