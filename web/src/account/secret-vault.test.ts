import { afterEach, describe, expect, it } from "vitest";
import { NativeError, installBridge } from "../shell";
import { secretKeys, secretStore, secretVault } from "./secret-vault";

// A native side that keeps secrets in a map and can be told to fail.
function fakeBridge(failure?: { code: string; message: string; detail?: string }) {
  const stored = new Map<string, string>();
  const calls: Array<[string, unknown]> = [];
  installBridge({
    async call(command, payload) {
      calls.push([command, payload]);
      if (failure) throw failure;
      const { key, value } = payload as { key: string; value?: string };
      switch (command) {
        case "store_secret":
          stored.set(key, value as string);
          return null;
        case "read_secret":
          return stored.has(key) ? stored.get(key) : null;
        case "delete_secret":
          stored.delete(key);
          return null;
      }
      throw `Command ${command} not found`;
    },
  });
  return calls;
}

afterEach(() => installBridge(null));

describe("secretVault", () => {
  it("saves, loads and removes through the three secret commands", async () => {
    const calls = fakeBridge();
    await expect(secretVault.load(secretKeys.slackWebhook)).resolves.toBeNull();
    await expect(secretVault.save(secretKeys.slackWebhook, "https://hooks.example/services/a/b/c")).resolves.toBeUndefined();
    await expect(secretVault.load(secretKeys.slackWebhook)).resolves.toBe("https://hooks.example/services/a/b/c");
    await secretVault.save("vide", "");
    await expect(secretVault.load("vide")).resolves.toBe("");
    await expect(secretVault.remove(secretKeys.slackWebhook)).resolves.toBeUndefined();
    await expect(secretVault.load(secretKeys.slackWebhook)).resolves.toBeNull();
    expect(calls.slice(0, 3)).toEqual([
      ["read_secret", { key: "slack-webhook" }],
      ["store_secret", { key: "slack-webhook", value: "https://hooks.example/services/a/b/c" }],
      ["read_secret", { key: "slack-webhook" }],
    ]);
    expect(calls[5]).toEqual(["delete_secret", { key: "slack-webhook" }]);
  });

  it.each([
    ["load", () => secretVault.load("k")],
    ["save", () => secretVault.save("k", "v")],
    ["remove", () => secretStore.remove("k")],
  ])("%s rejects with the native error unchanged", async (_name, run) => {
    const failure = {
      code: "secretVaultUnavailable",
      message: "Le coffre de secrets n’a pas répondu.",
      detail: "lecture : The name org.freedesktop.secrets was not provided by any .service files (org.freedesktop.DBus.Error.ServiceUnknown)",
    };
    fakeBridge(failure);
    const error = await run().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(NativeError);
    expect((error as NativeError).record()).toEqual(failure);
  });
});
