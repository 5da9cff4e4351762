import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { ConnectorStatus } from "../shell/records";
import { EDITOR_DEEP_LINK_HOST, connectorView, editorInstallLink, mcpConfigJson, useConnectorStatus } from "./connectors";

const WINDOWS_LIKE = { nodePath: "C:\\Program Files\\nodejs\\node.exe", serverPath: "C:\\Tovrelin\\resources\\mcp\\server.ts" };

describe("connector view", () => {
  it.each<[string, ConnectorStatus | null, string]>([
    ["no answer yet", null, "loading"],
    ["nothing found", { nodePath: null, serverPath: null, claudeConfigPath: null }, "unavailable:server"],
    ["a runtime but no script", { nodePath: "/usr/bin/node", serverPath: null, claudeConfigPath: "/c" }, "unavailable:server"],
    ["a script but no runtime", { nodePath: null, serverPath: "/r/mcp/server.ts", claudeConfigPath: null }, "unavailable:node"],
    ["both", { nodePath: "/usr/bin/node", serverPath: "/r/mcp/server.ts", claudeConfigPath: null }, "ready"],
  ])("%s", (_name, status, expected) => {
    const view = connectorView(status);
    expect(view.kind === "unavailable" ? `unavailable:${view.reason}` : view.kind).toBe(expected);
  });

  it("writes the configuration with args before command and doubled backslashes", () => {
    const text = mcpConfigJson(WINDOWS_LIKE.serverPath, WINDOWS_LIKE.nodePath);
    expect(text).toBe(
      [
        "{",
        '  "mcpServers": {',
        '    "tovrelin": {',
        '      "args": [',
        '        "C:\\\\Tovrelin\\\\resources\\\\mcp\\\\server.ts"',
        "      ],",
        '      "command": "C:\\\\Program Files\\\\nodejs\\\\node.exe"',
        "    }",
        "  }",
        "}",
      ].join("\n"),
    );
    const view = connectorView({ ...WINDOWS_LIKE, claudeConfigPath: null });
    expect(view.kind === "ready" && view.config).toBe(text);
  });

  it("encodes the compact entry, not the indented text, in the install link", () => {
    const server = "/opt/Tovrelin é/resources/mcp/server.ts";
    const link = editorInstallLink(server, "/usr/bin/node");
    const compact = `{"args":["${server}"],"command":"/usr/bin/node"}`;
    const base64 = Buffer.from(compact, "utf8").toString("base64");
    expect(link).toBe(`cursor://${EDITOR_DEEP_LINK_HOST}/mcp/install?name=tovrelin&config=${encodeURIComponent(base64)}`);
    expect(base64).toMatch(/[+/=]/);
    expect(link.split("config=")[1]).not.toMatch(/[+/=]/);
    expect(Buffer.from(decodeURIComponent(new URL(link).searchParams.get("config")!), "base64").toString("utf8")).toBe(compact);
  });
});

describe("connector status", () => {
  const FOUND: ConnectorStatus = { nodePath: "/usr/bin/node", serverPath: "/r/mcp/server.ts", claudeConfigPath: null };

  it("asks on each visit, keeps the last answer meanwhile and drops one that arrives after leaving", async () => {
    const answers: Array<(status: ConnectorStatus) => void> = [];
    const read = () => new Promise<ConnectorStatus>((resolve) => answers.push(resolve));
    const { result, rerender } = renderHook(({ active }) => useConnectorStatus(active, read), { initialProps: { active: true } });
    expect(result.current).toBeNull();
    await act(async () => answers[0]!(FOUND));
    expect(result.current).toEqual(FOUND);

    rerender({ active: false });
    rerender({ active: true });
    expect(answers).toHaveLength(2);
    expect(result.current).toEqual(FOUND);
    rerender({ active: false });
    await act(async () => answers[1]!({ ...FOUND, nodePath: null }));
    expect(result.current).toEqual(FOUND);
  });

  it("counts a failed call as nothing found", async () => {
    const { result } = renderHook(() => useConnectorStatus(true, () => Promise.reject(new Error("statusFailed"))));
    await act(async () => undefined);
    expect(result.current).toEqual({ nodePath: null, serverPath: null, claudeConfigPath: null });
  });
});
