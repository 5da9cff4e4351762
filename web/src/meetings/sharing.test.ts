import { afterEach, describe, expect, it, vi } from "vitest";
import { RELEASE_WEBHOOK_ORIGIN, normalizedWebhookAddress } from "../dictation/destinations";
import { type MeetingRecord, makeConsent, makeMeetingRecord } from "./record";
import { MeetingQuestionRefused, askMeetingQuestion, postMeetingToSlack, questionAvailability, slackAvailability, slackMessageText } from "./sharing";

const consent = makeConsent({ basis: "announcedInMeeting", obtainedAt: "2026-03-10T09:00:00Z", informedParticipantCount: 1, persistentIndicatorShown: true });
const withContent = makeMeetingRecord({
  id: "m",
  title: "Point",
  startedAt: "2026-03-10T09:00:00Z",
  source: "microphone",
  consent,
  participants: [{ id: "p", label: "Moi", displayName: "Jeanne", isLocalUser: true }],
  segments: [{ id: "s", speakerID: "p", startSeconds: 0, endSeconds: 1, text: "On livre lundi", confidence: null }],
  summary: { origin: "local", generatedAt: "2026-03-10T10:00:00Z", overview: "Livraison", keyPoints: ["lundi", "mardi"] },
  decisions: [{ id: "d", text: "On livre", decidedBySpeakerID: null, atSeconds: null, sourceSegmentIDs: [] }],
  actionItems: [
    { id: "a1", text: "Prévenir", assigneeSpeakerID: "p", dueDate: null, isDone: false, sourceSegmentIDs: [] },
    { id: "a2", text: "Tester", assigneeSpeakerID: null, dueDate: null, isDone: false, sourceSegmentIDs: [] },
  ],
});
const onlyTranscript: MeetingRecord = { ...withContent, summary: null, decisions: [], actionItems: [] };
const open = { cloudConsent: true, cloudDisabledByOrganization: false };
const labels = { decisions: "Décisions prises", actions: "À faire", startedAt: "10 mars 2026, 10:00" };
const ADDRESS = `${RELEASE_WEBHOOK_ORIGIN}/services/T0/B0/secret`;

describe("the webhook address and availability", () => {
  it.each([
    [ADDRESS, ADDRESS],
    [`${ADDRESS}?x=1`, null],
    ["https://hooks.slack.com:8443/services/T0/B0/secret", null],
    ["http://hooks.slack.com/services/T0/B0/secret", null],
    ["https://hooks.slack.com/services/T0/B0", null],
  ])("%s", (text, normalised) => {
    expect(normalizedWebhookAddress(text, RELEASE_WEBHOOK_ORIGIN)).toBe(normalised);
  });

  it.each([
    [
      "policy first, even with consent and an address",
      withContent,
      { ...open, cloudDisabledByOrganization: true, webhookConfigured: true },
      "blockedByOrganization",
      "blockedByOrganization",
    ],
    ["no consent", withContent, { cloudConsent: false, cloudDisabledByOrganization: false, webhookConfigured: true }, "cloudRefused", "cloudRefused"],
    ["no address", withContent, { ...open, webhookConfigured: false }, "missingWebhook", "ready"],
    ["only a transcript", onlyTranscript, { ...open, webhookConfigured: true }, "nothingToSend", "ready"],
    [
      "no transcript",
      { ...withContent, segments: [{ ...withContent.segments[0]!, text: "  " }] },
      { ...open, webhookConfigured: true },
      "ready",
      "noTranscript",
    ],
  ])("%s", (_name, record, gate, slack, question) => {
    expect(slackAvailability(record, gate)).toBe(slack);
    expect(questionAvailability(record, gate)).toBe(question);
  });

  it("writes the message with the summary, decisions and action items", () => {
    expect(slackMessageText(withContent, labels)).toBe(
      "*Point*\n10 mars 2026, 10:00\n\nLivraison\n• lundi\n• mardi\n\n*Décisions prises*\n• On livre\n\n*À faire*\n• Prévenir — Jeanne\n• Tester",
    );
  });
});

describe("posting to the webhook", () => {
  afterEach(() => vi.useRealTimers());
  const secrets = (stored: string | null) => ({ read: vi.fn(async () => stored), store: vi.fn(async () => undefined) });

  it("posts the text as JSON without any token and reports the answer", async () => {
    const fetch = vi.fn(async (_url: string, _init: RequestInit) => new Response("ok", { status: 200 }));
    await expect(
      postMeetingToSlack({ record: withContent, gate: open, secrets: secrets(ADDRESS), webhookOrigin: RELEASE_WEBHOOK_ORIGIN, labels, fetch }),
    ).resolves.toEqual({ status: "sent" });
    const [url, init] = fetch.mock.calls[0]!;
    expect(url).toBe(ADDRESS);
    const headers = new Headers(init.headers);
    expect(headers.get("Content-Type")).toBe("application/json");
    expect(headers.has("Authorization")).toBe(false);
    expect(JSON.parse(String(init.body))).toEqual({ text: slackMessageText(withContent, labels) });
  });

  it("reports a refusal with its status and body", async () => {
    const fetch = vi.fn(async () => new Response("  no_service \n", { status: 404 }));
    await expect(
      postMeetingToSlack({ record: withContent, gate: open, secrets: secrets(ADDRESS), webhookOrigin: RELEASE_WEBHOOK_ORIGIN, labels, fetch }),
    ).resolves.toEqual({
      status: "failed",
      key: "meetings.slack.requestFailed",
      params: ["404", "no_service"],
    });
  });

  it("gives up after 15 seconds without an answer", async () => {
    vi.useFakeTimers();
    const fetch = vi.fn(
      (_url: string, init: RequestInit) =>
        new Promise<Response>((_resolve, reject) => init.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")))),
    );
    const posting = postMeetingToSlack({ record: withContent, gate: open, secrets: secrets(ADDRESS), webhookOrigin: RELEASE_WEBHOOK_ORIGIN, labels, fetch });
    await vi.advanceTimersByTimeAsync(14_999);
    expect(fetch.mock.calls[0]![1].signal?.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await expect(posting).resolves.toEqual({ status: "failed", key: "meetings.slack.invalidResponse" });
  });

  it("sends nothing to a stored address that no longer passes the rule, nor without content", async () => {
    const fetch = vi.fn(async () => new Response("ok"));
    await expect(
      postMeetingToSlack({
        record: withContent,
        gate: open,
        secrets: secrets("https://evil.example/services/a/b/c"),
        webhookOrigin: RELEASE_WEBHOOK_ORIGIN,
        labels,
        fetch,
      }),
    ).resolves.toEqual({
      status: "refused",
      key: "meetings.slack.missingWebhook",
    });
    await expect(
      postMeetingToSlack({ record: onlyTranscript, gate: open, secrets: secrets(ADDRESS), webhookOrigin: RELEASE_WEBHOOK_ORIGIN, labels, fetch }),
    ).resolves.toEqual({
      status: "refused",
      key: "meetings.slack.nothingToSend",
    });
    expect(fetch).not.toHaveBeenCalled();
  });
});

describe("asking a question", () => {
  it("refuses before asking when the gate is closed, and asks otherwise", async () => {
    const answer = vi.fn(async () => "Lundi");
    const refused = await askMeetingQuestion({ record: withContent, question: "Quand ?", gate: { ...open, cloudConsent: false }, answer }).catch(
      (e: unknown) => e,
    );
    expect(refused).toBeInstanceOf(MeetingQuestionRefused);
    expect(refused).toMatchObject({ name: "MeetingQuestionRefused", availability: "cloudRefused", message: "meetings.question.cloudRefused" });
    expect(answer).not.toHaveBeenCalled();
    await expect(askMeetingQuestion({ record: withContent, question: "Quand ?", gate: open, answer, workspaceId: "w" })).resolves.toBe("Lundi");
    expect(answer).toHaveBeenCalledWith("Quand ?", withContent, "w");
  });
});
