import { describe, expect, it } from "vitest";
import { announcementsAddress, fetchAnnouncements, parseAnnouncements, visibleAnnouncements } from "./feed";

const item = (i: number, extra: Record<string, unknown> = {}) => ({ id: `a${i}`, title: `Titre ${i}`, body: `Texte ${i}`, date: 1_700_000_000 + i, ...extra });
const answering = (status: number, body: string) => (async () => new Response(body, { status })) as unknown as typeof fetch;

describe("the announcements feed", () => {
  it("keeps the first 20 of 25 and shows the newest due one among them", async () => {
    const asked: string[] = [];
    const fetcher = (async (input: RequestInfo | URL, init?: RequestInit) => {
      asked.push(String(input));
      expect(new Headers(init?.headers).get("Accept")).toBe("application/json");
      return new Response(JSON.stringify(Array.from({ length: 25 }, (_, i) => item(i))));
    }) as typeof fetch;
    const list = await fetchAnnouncements(" https://svc.test/app/v2 ", fetcher);
    expect(asked).toEqual(["https://svc.test/announcements.json"]);
    expect(list).toHaveLength(20);
    const shown = visibleAnnouncements(list, new Set(["a19"]), new Date((1_700_000_000 + 30) * 1000));
    expect(shown[0]?.id).toBe("a18");
    expect(visibleAnnouncements(list, new Set(), new Date((1_700_000_000 + 5.5) * 1000)).map((a) => a.id)).toEqual(["a5", "a4", "a3", "a2", "a1", "a0"]);
  });

  it.each([
    ["a numeric id", JSON.stringify([item(1), item(2, { id: 2 })])],
    ["a null element", JSON.stringify([item(1), null])],
    ["an array element", JSON.stringify([[item(1)]])],
    ["a date that is text", JSON.stringify([item(1, { date: "2026-01-01" })])],
    ["a numeric url", JSON.stringify([item(1, { url: 5 })])],
    ["an object, not a list", JSON.stringify({ items: [item(1)] })],
    ["broken JSON", "[{"],
  ])("reads a feed with %s as unreadable, and the fetch as nothing", async (_name, body) => {
    expect(() => parseAnnouncements(body)).toThrow(expect.objectContaining({ messageCode: "error.announcements.unreadable" }));
    await expect(fetchAnnouncements("https://svc.test", answering(200, body))).resolves.toEqual([]);
  });

  it("gives nothing for a failed answer or request, but rejects an address that is not https", async () => {
    await expect(fetchAnnouncements("https://svc.test", answering(503, "[]"))).resolves.toEqual([]);
    await expect(fetchAnnouncements("https://svc.test", (async () => Promise.reject(new TypeError("Load failed"))) as typeof fetch)).resolves.toEqual([]);
    expect(() => announcementsAddress("http://svc.test")).toThrow(expect.objectContaining({ messageCode: "error.config.backendNotHttps" }));
    expect(() => announcementsAddress("pas une adresse")).toThrow(expect.objectContaining({ messageCode: "error.config.backendInvalid" }));
    expect(parseAnnouncements(JSON.stringify([item(1, { url: null }), item(2)])).map((a) => a.url)).toEqual([null, null]);
  });
});
