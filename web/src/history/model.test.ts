import { describe, expect, it } from "vitest";
import type { HistoryEntry } from "../library/library";
import { INITIAL_FILTER, TITLE_FETCHES_AT_ONCE, applicationList, filterHistory, glyphOf, groupByDay, isImproved, resolveLinkTitles } from "./model";

const entry = (id: string, date: string, text: string, extra: Partial<HistoryEntry> = {}): HistoryEntry => ({ id, date, text, duration: 3, ...extra });

describe("history filtering and groups", () => {
  const history = [
    entry("a", "2026-05-02T10:00:00Z", "Le café est prêt", { targetApplication: "gedit" }),
    entry("b", "2026-05-02T09:00:00Z", "Rendez-vous à Orléans", { targetApplication: "Firefox.exe", flagged: true }),
    entry("c", "bientôt", "sans date"),
    entry("d", "2026-05-01T10:00:00Z", "hier", { targetApplication: { name: "écran" } as never }),
  ];

  it.each([
    ["cafe", ["a"]],
    ["ORLEANS", ["b"]],
    ["prêt", ["a"]],
    ["firefox", ["b"]],
    ["  ", ["a", "b", "c", "d"]],
  ])("query %j matches %j, accents and case folded", (query, ids) => {
    expect(filterHistory(history, { ...INITIAL_FILTER, query }, applicationList(history)).map((e) => e.id)).toEqual(ids);
  });

  it("filters by application and favourites; a vanished application counts as all", () => {
    const apps = applicationList(history, "fr");
    expect(apps).toEqual(["écran", "Firefox.exe", "gedit"]);
    expect(filterHistory(history, { ...INITIAL_FILTER, application: "gedit" }, apps).map((e) => e.id)).toEqual(["a"]);
    expect(filterHistory(history, { ...INITIAL_FILTER, application: "gone" }, apps)).toHaveLength(4);
    expect(filterHistory(history, { ...INITIAL_FILTER, flaggedOnly: true }, apps).map((e) => e.id)).toEqual(["b"]);
  });

  it("groups by local day, newest first, with unreadable dates in a last group", () => {
    const groups = groupByDay([history[1]!, history[2]!, history[3]!, history[0]!]);
    expect(groups.map((g) => g.entries.map((e) => e.id))).toEqual([["a", "b"], ["d"], ["c"]]);
    expect(groups[2]!.day).toBeNull();
  });

  it("derives glyphs and improvement", () => {
    expect([glyphOf(" firefox.EXE "), glyphOf(".exe"), glyphOf("éditeur")]).toEqual(["F", "·", "É"]);
    expect(isImproved(entry("x", "", "Bonjour.", { rawText: "bonjour" }))).toBe(true);
    expect(isImproved(entry("x", "", "Bonjour.", { rawText: "Bonjour." }))).toBe(false);
    expect(isImproved(entry("x", "", "Bonjour.", { rawText: "  " }))).toBe(false);
  });
});

describe("link titles", () => {
  it("looks links up without trailing punctuation, once each, and keeps what follows", async () => {
    const asked: string[] = [];
    const text = "Voir (https://exemple.fr/a?b=1?). et https://exemple.fr/a?b=1 puis http://localhost:8080/x.";
    const result = await resolveLinkTitles(text, async (url) => {
      asked.push(url);
      return url.includes("8080") ? "  Port\n  gardé " : "Un {url} titre";
    });
    expect(asked).toEqual(["https://exemple.fr/a?b=1", "http://localhost:8080/x"]);
    expect(result).toEqual({
      text: "Voir (Un {url} titre — https://exemple.fr/a?b=1?). et Un {url} titre — https://exemple.fr/a?b=1 puis Port gardé — http://localhost:8080/x.",
      resolved: 2,
      attempted: 2,
    });
  });

  it("counts failures and empty titles as none, and cuts titles at 80 characters", async () => {
    const result = await resolveLinkTitles("a https://x.fr b https://y.fr c https://z.fr", async (url) => {
      if (url.includes("x")) throw new Error("down");
      return url.includes("y") ? " \n " : "é".repeat(100);
    });
    expect(result.text).toBe(`a https://x.fr b https://y.fr c ${"é".repeat(80)} — https://z.fr`);
    expect([result.resolved, result.attempted]).toEqual([1, 3]);
    expect(await resolveLinkTitles("pas de lien", async () => "x")).toEqual({ text: "pas de lien", resolved: 0, attempted: 0 });
  });

  it("fetches at most four at a time and gives up on a silent host", async () => {
    let running = 0;
    let most = 0;
    const pending: (() => void)[] = [];
    const timers: (() => void)[] = [];
    const text = Array.from({ length: 9 }, (_, i) => `https://h${i}.fr`).join(" ");
    const done = resolveLinkTitles(
      text,
      (url) =>
        new Promise((resolve) => {
          running++;
          most = Math.max(most, running);
          // h0 never answers; the others answer when released.
          if (url !== "https://h0.fr")
            pending.push(() => {
              running--;
              resolve("T");
            });
        }),
      { setTimeout: (run) => timers.push(run), clearTimeout: () => undefined },
    );
    for (let round = 0; round < 20; round++) {
      await Promise.resolve();
      pending.splice(0).forEach((release) => release());
      await new Promise((r) => setTimeout(r, 0));
    }
    timers[0]!();
    const result = await done;
    expect(most).toBeLessThanOrEqual(TITLE_FETCHES_AT_ONCE);
    expect([result.resolved, result.attempted]).toEqual([8, 9]);
  });
});
