import { afterEach, describe, expect, it, vi } from "vitest";
import { appJournal, installJournalHooks } from "../diagnostics/journal";
import { installBridge } from "../shell";
import { consoleJournal, shellLibraryFile } from "./shell-adapter";

// The shell's store plug-in and text-file commands, over a fake bridge.
function fakeShell(files: Record<string, string>) {
  const calls: string[] = [];
  const stores = new Map<number, { path: string; values: Record<string, unknown> }>();
  installBridge({
    async call(command, payload) {
      const args = payload as Record<string, unknown>;
      calls.push(command);
      switch (command) {
        case "plugin:path|resolve_directory":
          return "/data/ai.tovrelin.desktop/";
        case "plugin:store|load": {
          const text = files[args.path as string];
          if (text !== undefined && !text.trim().startsWith("{")) throw { code: "unknown", message: `failed to parse the store file ${args.path}` };
          const rid = stores.size + 1;
          stores.set(rid, { path: args.path as string, values: text ? JSON.parse(text) : {} });
          return rid;
        }
        case "plugin:store|get": {
          const values = stores.get(args.rid as number)!.values;
          return [values[args.key as string] ?? null, (args.key as string) in values];
        }
        case "plugin:store|set":
          stores.get(args.rid as number)!.values[args.key as string] = args.value;
          return null;
        case "plugin:store|save": {
          const store = stores.get(args.rid as number)!;
          files[store.path] = JSON.stringify(store.values);
          return null;
        }
        case "read_text_file":
          if (!((args.path as string) in files)) throw { code: "fileNotFound", message: "Fichier introuvable" };
          return files[args.path as string];
        case "write_text_file":
          files[args.path as string] = args.contents as string;
          return null;
      }
      throw { code: "unknown", message: "?", detail: command };
    },
  });
  return calls;
}

afterEach(() => installBridge(null));

const LIBRARY = "/data/ai.tovrelin.desktop/Halvenor/library.json";

describe("shell library file", () => {
  it("keeps the library under the key library in Halvenor/library.json", async () => {
    const files: Record<string, string> = {};
    fakeShell(files);
    const file = shellLibraryFile();
    expect(await file.read()).toEqual({ kind: "missing" });
    await file.write({ version: 3, session: null });
    expect(JSON.parse(files[LIBRARY]!)).toEqual({ library: { version: 3, session: null } });
    expect(await shellLibraryFile().read()).toEqual({ kind: "found", value: { version: 3, session: null } });
  });

  it("copies an unparsable file aside byte for byte, then starts the store empty", async () => {
    const files: Record<string, string> = { [LIBRARY]: "garbage ✗" };
    fakeShell(files);
    const file = shellLibraryFile();
    expect(await file.read()).toMatchObject({ kind: "unreadable" });
    await file.setAside("library-illisible-2026-03-05-14-07-09.json");
    await file.write({ version: 3 });
    expect(files["/data/ai.tovrelin.desktop/Halvenor/library-illisible-2026-03-05-14-07-09.json"]).toBe("garbage ✗");
    expect(JSON.parse(files[LIBRARY]!)).toEqual({ library: { version: 3 } });
  });
});

describe("the root's journal port", () => {
  it("journals a failure once, even with console.error hooked", () => {
    installJournalHooks();
    appJournal.length = 0;
    consoleJournal.error("register_shortcuts", new Error("refusé"));
    const quiet = vi.spyOn(console, "warn");
    console.warn("attention", 42);
    quiet.mockRestore();
    expect(appJournal.map((e) => [e.kind, e.message])).toEqual([
      ["erreur", "register_shortcuts"],
      ["console", "console.warn"],
    ]);
    expect(appJournal[1]?.detail).toBe("attention 42");
  });
});
