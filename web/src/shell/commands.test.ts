import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, describe, expect, expectTypeOf, it } from "vitest";
import { COMMAND_SPECS, NativeError, commands, createCommands, installBridge } from "./index";
import type { InsertionResult, StoredSession } from "./index";

interface NativeArg {
  key: string;
  kind: string;
  record?: string;
}

// The native command table as its source declares it: names in order, and
// the arguments each decodes from the payload (the context ones left out).
function nativeTable(): Array<{ name: string; args: NativeArg[] }> {
  const source = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "../../../src/app/command_table.cpp"), "utf8");
  const lists = new Map<string, NativeArg[]>([["none", []]]);
  for (const [, name, body] of source.matchAll(/constexpr ArgSpec (\w+)\[\] = \{([^;]*)\};/g)) {
    const args: NativeArg[] = [];
    for (const [, key, kind, record] of body.matchAll(/\{ "(\w+)", K::(\w+)(?:, "(\w+)")? \}/g)) {
      if (kind === "App" || kind === "State") continue;
      args.push({ key, kind: kind[0].toLowerCase() + kind.slice(1), ...(record ? { record } : {}) });
    }
    lists.set(name, args);
  }
  const table = source.slice(source.indexOf("s_table"));
  return [...table.matchAll(/\{ "(\w+)", (\w+), \w+ \}/g)].map(([, name, list]) => {
    const args = lists.get(list);
    if (!args) throw new Error(`no argument list ${list}`);
    return { name, args };
  });
}

const camel = (name: string) => name.replace(/_(\w)/g, (_all, c: string) => c.toUpperCase());

afterEach(() => installBridge(null));

describe("native commands", () => {
  it("declares every command of the native table, in its order, with its argument keys and kinds", () => {
    const native = nativeTable();
    expect(native).toHaveLength(76);
    const declared = Object.entries(COMMAND_SPECS).map(([key, spec]) => ({
      key,
      name: spec.name,
      args: Object.entries(spec.args).map(([argKey, arg]) => ({ key: argKey, kind: arg.kind, ...(arg.record ? { record: arg.record } : {}) })),
    }));
    expect(declared).toEqual(native.map(({ name, args }) => ({ key: camel(name), name, args })));
  });

  it("sends each command by its name with its arguments, and {} for one without", async () => {
    const sent: Array<[string, unknown]> = [];
    const native = createCommands(async (command, args) => {
      sent.push([command, args]);
      return command === "read_secret" ? "v" : null;
    });
    await expect(native.readSecret({ key: "slack-webhook" })).resolves.toBe("v");
    await native.loadSession();
    await native.purgeDictationAudio({ maxAgeSeconds: null });
    await native.insertText({ text: "a", restoreClipboard: true, snippetMarkup: null });
    expect(sent).toEqual([
      ["read_secret", { key: "slack-webhook" }],
      ["load_session", {}],
      ["purge_dictation_audio", { maxAgeSeconds: null }],
      ["insert_text", { text: "a", restoreClipboard: true, snippetMarkup: null }],
    ]);
  });

  it("rejects over the bridge with a NativeError that keeps the code", async () => {
    installBridge({
      call: () => Promise.reject({ code: "unknown", message: "Cette fonction n’est pas encore disponible.", detail: "connector_status" }),
    });
    const error = await commands.connectorStatus().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(NativeError);
    expect(error).toMatchObject({ code: "unknown", detail: "connector_status" });
  });

  it("types the arguments and answers", () => {
    expectTypeOf(commands.insertText).parameter(0).toEqualTypeOf<{
      text: string;
      restoreClipboard: boolean;
      snippetMarkup?: string | null;
    }>();
    expectTypeOf(commands.insertText).returns.resolves.toEqualTypeOf<InsertionResult>();
    expectTypeOf(commands.loadSession).parameters.toEqualTypeOf<[]>();
    expectTypeOf(commands.loadSession).returns.resolves.toEqualTypeOf<StoredSession | null>();
    expectTypeOf(commands.registerShortcuts).parameter(0).toHaveProperty("transforms").toEqualTypeOf<Array<[string, string]>>();
    expectTypeOf(commands.readDictationAudio).returns.resolves.toEqualTypeOf<Uint8Array>();
  });
});
