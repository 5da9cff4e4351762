import { afterEach, describe, expect, it, vi } from "vitest";
import {
  type DestinationServices,
  RELEASE_WEBHOOK_ORIGIN,
  WEBHOOK_TIMEOUT_MS,
  buildCalendarDraft,
  foldIcsLine,
  icsEscape,
  loadSlackWebhook,
  normalizedWebhookAddress,
  saveSlackWebhook,
  sendToDestination,
} from "./destinations";

const HOOK = "https://hooks.slack.com/services/T000/B000/secret";

function services(overrides: Partial<DestinationServices> = {}, stored: string | null = HOOK) {
  const secrets = new Map<string, string>(stored === null ? [] : [["slack-webhook", stored]]);
  const fetch = vi.fn(async () => new Response("ok", { status: 200 }));
  const base: DestinationServices = {
    secrets: { read: async (key) => secrets.get(key) ?? null, store: async (key, value) => void secrets.set(key, value) },
    webhookOrigin: RELEASE_WEBHOOK_ORIGIN,
    fetch,
    openUrl: vi.fn(async () => undefined),
    openCalendarDraft: vi.fn(async () => "opened"),
    now: () => Date.UTC(2026, 11, 16, 9, 5, 7, 450),
    uuid: () => "0f8fad5b-d9cb-469f-a165-70867728950e",
    ...overrides,
  };
  return { ...base, secretsMap: secrets, fetchMock: (overrides.fetch ?? fetch) as ReturnType<typeof vi.fn> };
}

afterEach(() => {
  vi.useRealTimers();
});

describe("webhook addresses", () => {
  it.each([
    ["a query string", `${HOOK}?x=1`],
    ["an empty query", `${HOOK}?`],
    ["a fragment", `${HOOK}#top`],
    ["a port", "https://hooks.slack.com:8443/services/T000/B000/secret"],
    ["a user name", "https://me@hooks.slack.com/services/T000/B000/secret"],
    ["http", "http://hooks.slack.com/services/T000/B000/secret"],
    ["three path segments", "https://hooks.slack.com/services/T000/B000"],
    ["an empty segment", "https://hooks.slack.com/services/T000//secret"],
    ["another first segment", "https://hooks.slack.com/hooks/T000/B000/secret"],
    ["another host", "https://hooks.slack.com.evil.test/services/T000/B000/secret"],
    ["no address", "not a url"],
  ])("refuses %s", (_name, address) => {
    expect(normalizedWebhookAddress(address, RELEASE_WEBHOOK_ORIGIN)).toBeNull();
  });

  it("accepts a host in other letter case and keeps its normalised form", () => {
    expect(normalizedWebhookAddress(`  https://HOOKS.Slack.com/services/T000/B000/secret `, RELEASE_WEBHOOK_ORIGIN)).toBe(HOOK);
  });

  it("accepts the development origin's port only when the build points there", () => {
    const sink = "https://127.0.0.1:43121/services/A/B/C";
    expect(normalizedWebhookAddress(sink, "https://127.0.0.1:43121")).toBe(sink);
    expect(normalizedWebhookAddress(sink, RELEASE_WEBHOOK_ORIGIN)).toBeNull();
    expect(normalizedWebhookAddress("https://127.0.0.1:9/services/A/B/C", "https://127.0.0.1:43121")).toBeNull();
  });

  it("saves only a valid address and reads a damaged stored one as none", async () => {
    const s = services({}, null);
    expect(await saveSlackWebhook(s.secrets, s.webhookOrigin, "http://hooks.slack.com/services/a/b/c")).toBe(false);
    expect(s.secretsMap.size).toBe(0);
    expect(await saveSlackWebhook(s.secrets, s.webhookOrigin, " https://hooks.slack.com/services/a/b/c ")).toBe(true);
    expect(s.secretsMap.get("slack-webhook")).toBe("https://hooks.slack.com/services/a/b/c");
    s.secretsMap.set("slack-webhook", "garbage");
    expect(await loadSlackWebhook(s.secrets, s.webhookOrigin)).toBeNull();
  });
});

describe("sending to a destination", () => {
  it("posts the trimmed text as JSON to the saved webhook", async () => {
    const s = services();
    const outcome = await sendToDestination(s, "slack", "  Bonjour l’équipe  ");
    expect(outcome).toEqual({ status: "delivered", message: { key: "dictation.destination.slackSent" } });
    const [url, init] = s.fetchMock.mock.calls[0]!;
    expect(url).toBe(HOOK);
    expect(init.method).toBe("POST");
    expect(init.headers).toEqual({ "Content-Type": "application/json" });
    expect(JSON.parse(init.body)).toEqual({ text: "Bonjour l’équipe" });
  });

  it.each([
    ["an empty text", "slack" as const, "   ", HOOK, { status: "refused", message: { key: "dictation.destination.nothingToSend" } }],
    ["no saved webhook", "slack" as const, "Bonjour", null, { status: "refused", message: { key: "meetings.slack.missingWebhook" } }],
    [
      "a stored address that is no webhook",
      "slack" as const,
      "Bonjour",
      "https://evil.test/services/a/b/c",
      { status: "refused", message: { key: "meetings.slack.missingWebhook" } },
    ],
  ])("refuses %s and sends nothing", async (_name, destination, text, stored, expected) => {
    const s = services({}, stored);
    expect(await sendToDestination(s, destination, text)).toEqual(expected);
    expect(s.fetchMock).not.toHaveBeenCalled();
  });

  it("reports a refused post with its status and trimmed body", async () => {
    const s = services({ fetch: vi.fn(async () => new Response("  invalid_payload \n", { status: 400 })) });
    expect(await sendToDestination(s, "slack", "Bonjour")).toEqual({
      status: "failed",
      message: { key: "meetings.slack.requestFailed", params: ["400", "invalid_payload"] },
    });
  });

  it("gives up on a webhook that does not answer within 15 s", async () => {
    vi.useFakeTimers();
    const fetch = vi.fn(
      (_url: string, init: RequestInit) =>
        new Promise<Response>((_resolve, reject) => init.signal!.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")))),
    );
    const s = services({ fetch });
    let settled = false;
    const sent = sendToDestination(s, "slack", "Bonjour").then((o) => ((settled = true), o));
    await vi.advanceTimersByTimeAsync(WEBHOOK_TIMEOUT_MS - 1);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await sent).toEqual({ status: "failed", message: { key: "meetings.slack.invalidResponse" } });
  });

  it("opens a new e-mail with the text as its body", async () => {
    const s = services();
    expect(await sendToDestination(s, "email", "Bonjour & à bientôt")).toEqual({
      status: "delivered",
      message: { key: "dictation.destination.emailDraftOpened" },
    });
    expect(s.openUrl).toHaveBeenCalledWith("mailto:?body=Bonjour%20%26%20%C3%A0%20bient%C3%B4t");
    const failing = services({ openUrl: vi.fn(async () => Promise.reject(new Error("no handler"))) });
    expect((await sendToDestination(failing, "email", "Bonjour")).message.key).toBe("dictation.destination.noEmailApp");
  });

  it.each([
    ["opened", { status: "delivered", message: { key: "dictation.destination.calendarDraftOpened" } }],
    ["noHandler", { status: "failed", message: { key: "dictation.destination.noCalendarApp" } }],
  ])("turns the draft answer %s into its outcome", async (answer, expected) => {
    const s = services({ openCalendarDraft: vi.fn(async () => answer) });
    expect(await sendToDestination(s, "calendar", "Point budget\n\nPréparer, chiffrer; relire\n")).toEqual(expected);
    const draft = (s.openCalendarDraft as ReturnType<typeof vi.fn>).mock.calls[0]![0];
    expect(draft.fileName).toBe("tovrelin-0f8fad5b-d9cb-469f-a165-70867728950e.ics");
    expect(draft.content).toContain("\r\nSUMMARY:Point budget\r\nDESCRIPTION:Préparer\\, chiffrer\\; relire\r\n");
  });

  it("turns a failed draft command into its own message", async () => {
    const s = services({ openCalendarDraft: vi.fn(async () => Promise.reject({ code: "calendarDraftWriteFailed" })) });
    expect((await sendToDestination(s, "calendar", "Point")).message.key).toBe("dictation.destination.calendarDraftFailed");
  });
});

describe("the iCalendar writer", () => {
  const bytes = (line: string) => new TextEncoder().encode(line).length;

  it("writes the event lines in order with CRLF endings and no description for one line", () => {
    const draft = buildCalendarDraft({ title: "Déjeuner, équipe", notes: "", startMs: Date.UTC(2026, 11, 16, 9, 5, 7, 450), uid: "u-1" });
    expect(draft.content).toBe(
      [
        "BEGIN:VCALENDAR",
        "VERSION:2.0",
        "PRODID:-//Tovrelin//Dictation//FR",
        "CALSCALE:GREGORIAN",
        "METHOD:PUBLISH",
        "BEGIN:VEVENT",
        "UID:u-1",
        "DTSTAMP:20261216T090507Z",
        "DTSTART:20261216T090507Z",
        "DTEND:20261216T100507Z",
        "SUMMARY:Déjeuner\\, équipe",
        "END:VEVENT",
        "END:VCALENDAR",
        "",
      ].join("\r\n"),
    );
  });

  it("escapes backslashes, separators and every kind of line break", () => {
    expect(icsEscape("a\\b;c,d\r\ne\rf\ng")).toBe("a\\\\b\\;c\\,d\\ne\\nf\\ng");
  });

  it("drops the control characters iCalendar text forbids and the direction marks, keeping tabs", () => {
    expect(icsEscape("a\u0000b\u000Bc\u000Cd\u001Be\u007Ff\u0085g\u202Eh\u2067i\tj\r\nk")).toBe("abcdefghi\tj\\nk");
  });

  it("folds a long line into 75 then 74-byte pieces after a space", () => {
    const line = `SUMMARY:${"a".repeat(215)}`;
    const pieces = foldIcsLine(line);
    expect(pieces.map((p, i) => bytes(p) - (i === 0 ? 0 : 1))).toEqual([75, 74, 74]);
    expect(pieces.slice(1).every((p) => p.startsWith(" "))).toBe(true);
    expect(pieces.map((p, i) => (i === 0 ? p : p.slice(1))).join("")).toBe(line);
    expect(foldIcsLine("x".repeat(75))).toEqual(["x".repeat(75)]);
  });

  it("never splits a multi-byte character", () => {
    const line = `SUMMARY:${"é".repeat(60)}€😀`;
    const pieces = foldIcsLine(line);
    for (const [i, piece] of pieces.entries()) expect(bytes(piece) - (i === 0 ? 0 : 1)).toBeLessThanOrEqual(i === 0 ? 75 : 74);
    expect(pieces.map((p, i) => (i === 0 ? p : p.slice(1))).join("")).toBe(line);
    expect(pieces.every((p) => !p.includes("\uFFFD"))).toBe(true);
  });
});
