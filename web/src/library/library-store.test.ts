import { describe, expect, it } from "vitest";
import { defaultLibrary, type Library } from "./library";
import { type LibraryFile, LibraryStore, type ReadOutcome, createCoalescingWriter, setAsideName } from "./library-store";

// A store file in memory, standing where the shell's JSON store is.
class FakeFile implements LibraryFile {
  content: unknown;
  files = new Map<string, unknown>();
  writes: unknown[] = [];
  failNextWrite: Error | null = null;
  failSetAside = false;
  gate: Promise<void> | null = null;
  constructor(public outcome: ReadOutcome) {
    this.content = outcome.kind === "found" ? outcome.value : outcome.kind === "unreadable" ? "{ broken" : undefined;
  }
  async read() {
    return this.outcome;
  }
  async write(value: unknown) {
    if (this.gate) await this.gate;
    if (this.failNextWrite) {
      const e = this.failNextWrite;
      this.failNextWrite = null;
      throw e;
    }
    this.writes.push(value);
    this.content = value;
    this.outcome = { kind: "found", value };
  }
  async setAside(name: string) {
    if (this.failSetAside) throw new Error("read-only");
    this.files.set(name, this.content);
  }
}

const withTheme = (theme: "light" | "dark", session = false): Library => ({
  ...defaultLibrary(),
  settings: { ...defaultLibrary().settings, theme },
  session: session ? { accessToken: "a", refreshToken: "r", email: "e@x" } : null,
});
const fixed = () => new Date("2026-03-05T14:07:09Z");

describe("LibraryStore", () => {
  it("round-trips a library without its session", async () => {
    const file = new FakeFile({ kind: "missing" });
    const store = new LibraryStore(file);
    expect(await store.read()).toBeUndefined();
    await store.write(withTheme("light", true));
    const again = new LibraryStore(file);
    const stored = (await again.read()) as Library;
    expect(stored.settings.theme).toBe("light");
    expect(stored.session).toBeNull();
  });

  it("sets an unreadable file aside before the first write, once", async () => {
    const file = new FakeFile({ kind: "unreadable", detail: "Unexpected token" });
    const setAside: string[] = [];
    const store = new LibraryStore(file, { setAside: (n) => setAside.push(n) }, fixed);
    expect(await store.read()).toBeUndefined();
    await store.write(withTheme("dark"));
    await store.write(withTheme("light"));
    expect(setAside).toEqual(["library-illisible-2026-03-05-14-07-09.json"]);
    expect(file.files.get(setAside[0]!)).toBe("{ broken");
    expect(file.writes).toHaveLength(2);
  });

  it("refuses to replace an unreadable file it could not set aside", async () => {
    const file = new FakeFile({ kind: "unreadable", detail: "x" });
    file.failSetAside = true;
    const store = new LibraryStore(file);
    await store.read();
    await expect(store.write(withTheme("dark"))).rejects.toThrow("read-only");
    expect(file.content).toBe("{ broken");
    file.failSetAside = false;
    await store.write(withTheme("dark"));
    expect(file.files.size).toBe(1);
  });

  it("guards the file when the store could not even be read", async () => {
    const file = new FakeFile({ kind: "found", value: { settings: { theme: "light" } } });
    file.read = async () => {
      throw new Error("store unavailable");
    };
    const store = new LibraryStore(file, {}, fixed);
    await expect(store.read()).rejects.toThrow("store unavailable");
    await store.write(withTheme("dark"));
    expect(file.files.get("library-illisible-2026-03-05-14-07-09.json")).toEqual({ settings: { theme: "light" } });
  });

  it("lets the next write run after a failed one", async () => {
    const file = new FakeFile({ kind: "missing" });
    const store = new LibraryStore(file);
    file.failNextWrite = new Error("disk full");
    await expect(store.write(withTheme("light"))).rejects.toThrow("disk full");
    await store.write(withTheme("dark"));
    expect((file.content as Library).settings.theme).toBe("dark");
  });

  it("coalesces overlapping commits and ends with the last one", async () => {
    const file = new FakeFile({ kind: "missing" });
    let open!: () => void;
    file.gate = new Promise((resolve) => (open = resolve));
    const store = new LibraryStore(file);
    const first = store.write(withTheme("light"));
    const middle = store.write(withTheme("dark"));
    const last = store.write({ ...withTheme("light"), dictionaryWords: ["fin"] });
    open();
    await Promise.all([first, middle, last]);
    expect(file.writes).toHaveLength(2);
    expect((file.content as Library).dictionaryWords).toEqual(["fin"]);
  });
});

describe("createCoalescingWriter", () => {
  it("never runs two writes at once and settles every caller", async () => {
    let running = 0;
    let most = 0;
    const seen: number[] = [];
    const write = createCoalescingWriter(async (n: number) => {
      running++;
      most = Math.max(most, running);
      await new Promise((r) => setTimeout(r, 1));
      seen.push(n);
      running--;
      if (n === 3) throw new Error("third");
    });
    const results = await Promise.allSettled([write(1), write(2), write(3), write(4)]);
    expect(most).toBe(1);
    expect(seen).toEqual([1, 4]);
    expect(results.map((r) => r.status)).toEqual(["fulfilled", "fulfilled", "fulfilled", "fulfilled"]);
    await expect(write(3)).rejects.toThrow("third");
  });

  it("names the set-aside copy by UTC time", () => {
    expect(setAsideName(new Date("2026-12-01T03:04:05Z"))).toBe("library-illisible-2026-12-01-03-04-05.json");
  });
});
