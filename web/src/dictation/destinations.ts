// Where a dictation started from a destination shortcut goes instead of the
// field: a chat channel through a saved incoming webhook, a new e-mail, or a
// calendar event draft. Holds the three senders, the webhook address rules
// and the iCalendar writer; the dictation controller keeps the pending one.
import type { Destination } from "./controls";

export const SLACK_WEBHOOK_SECRET = "slack-webhook";
export const WEBHOOK_TIMEOUT_MS = 15_000;
// The origin of the chat service's incoming webhooks for a release build.
export const RELEASE_WEBHOOK_ORIGIN = "https://hooks.slack.com";

export interface DestinationOutcome {
  status: "delivered" | "failed" | "refused";
  message: { key: string; params?: string[] };
}

// --- webhook addresses -------------------------------------------------------

// The normalised address, or null. `origin` is the webhooks' origin for this
// build: the chat service's own, or the stand-in's in a development run (the
// only case where a port can be part of it).
export function normalizedWebhookAddress(text: string, origin: string): string | null {
  let url: URL;
  let expected: URL;
  try {
    url = new URL(text.trim());
    expected = new URL(origin);
  } catch {
    return null;
  }
  if (url.protocol !== "https:" || url.username !== "" || url.password !== "" || url.search !== "" || url.hash !== "") return null;
  if (/[?#]/.test(text.trim())) return null;
  if (url.hostname.toLowerCase() !== expected.hostname.toLowerCase() || url.port !== expected.port) return null;
  const segments = url.pathname.split("/").slice(1);
  if (segments.length !== 4 || segments.some((s) => s === "") || segments[0] !== "services") return null;
  return url.href;
}

export interface SecretStore {
  read(key: string): Promise<string | null>;
  store(key: string, value: string): Promise<void>;
}

export async function loadSlackWebhook(secrets: SecretStore, origin: string): Promise<string | null> {
  const stored = await secrets.read(SLACK_WEBHOOK_SECRET);
  return stored === null ? null : normalizedWebhookAddress(stored, origin);
}

export async function saveSlackWebhook(secrets: SecretStore, origin: string, text: string): Promise<boolean> {
  const address = normalizedWebhookAddress(text, origin);
  if (address === null) return false;
  await secrets.store(SLACK_WEBHOOK_SECRET, address);
  return true;
}

// --- iCalendar ---------------------------------------------------------------

export interface CalendarDraft {
  fileName: string;
  content: string;
}

// iCalendar text allows no control character but the tab; direction marks
// would make the calendar show the event's text reordered.
// eslint-disable-next-line no-control-regex -- the control characters are what this removes.
const icsForbidden = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u007F-\u009F\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/g;

export function icsEscape(text: string): string {
  return text
    .replace(icsForbidden, "")
    .replace(/\\/g, "\\\\")
    .replace(/;/g, "\\;")
    .replace(/,/g, "\\,")
    .replace(/\r\n|\r|\n/g, "\\n");
}

const encoder = new TextEncoder();

// A line of at most 75 UTF-8 bytes stays whole; a longer one is cut between
// characters into 75 bytes, then 74-byte pieces each after one space.
export function foldIcsLine(line: string): string[] {
  if (encoder.encode(line).length <= 75) return [line];
  const pieces: string[] = [];
  let piece = "";
  let bytes = 0;
  let limit = 75;
  for (const character of line) {
    const size = encoder.encode(character).length;
    if (bytes + size > limit) {
      pieces.push(piece);
      piece = "";
      bytes = 0;
      limit = 74;
    }
    piece += character;
    bytes += size;
  }
  pieces.push(piece);
  return pieces.map((p, i) => (i === 0 ? p : ` ${p}`));
}

export function icsTime(epochMs: number): string {
  return new Date(epochMs)
    .toISOString()
    .replace(/\.\d{3}Z$/, "Z")
    .replace(/[-:]/g, "");
}

export function buildCalendarDraft(event: { title: string; notes: string; startMs: number; uid: string }): CalendarDraft {
  const start = icsTime(event.startMs);
  const lines = [
    "BEGIN:VCALENDAR",
    "VERSION:2.0",
    "PRODID:-//Tovrelin//Dictation//FR",
    "CALSCALE:GREGORIAN",
    "METHOD:PUBLISH",
    "BEGIN:VEVENT",
    `UID:${event.uid}`,
    `DTSTAMP:${start}`,
    `DTSTART:${start}`,
    `DTEND:${icsTime(event.startMs + 3_600_000)}`,
    `SUMMARY:${icsEscape(event.title)}`,
    ...(event.notes !== "" ? [`DESCRIPTION:${icsEscape(event.notes)}`] : []),
    "END:VEVENT",
    "END:VCALENDAR",
  ];
  return { fileName: `tovrelin-${event.uid}.ics`, content: lines.flatMap(foldIcsLine).join("\r\n") + "\r\n" };
}

// --- sending -----------------------------------------------------------------

export interface DestinationServices {
  secrets: SecretStore;
  webhookOrigin: string;
  // fetch with a signal; the page's own in the program.
  fetch(url: string, init: RequestInit): Promise<Response>;
  openUrl(url: string): Promise<void>;
  openCalendarDraft(draft: CalendarDraft): Promise<string>;
  now(): number;
  uuid(): string;
}

const outcome = (status: DestinationOutcome["status"], key: string, params?: string[]): DestinationOutcome => ({
  status,
  message: params ? { key, params } : { key },
});

async function postToWebhook(services: DestinationServices, address: string, text: string): Promise<DestinationOutcome> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), WEBHOOK_TIMEOUT_MS);
  try {
    let response: Response;
    try {
      response = await services.fetch(address, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ text }),
        signal: controller.signal,
      });
    } catch {
      return outcome("failed", "meetings.slack.invalidResponse");
    }
    if (response.ok) return outcome("delivered", "dictation.destination.slackSent");
    const body = await response.text().then(
      (t) => t.trim(),
      () => "",
    );
    return outcome("failed", "meetings.slack.requestFailed", [String(response.status), body]);
  } finally {
    clearTimeout(timer);
  }
}

export async function sendToDestination(services: DestinationServices, destination: Destination, rawText: string): Promise<DestinationOutcome> {
  const text = rawText.trim();
  if (text === "") return outcome("refused", "dictation.destination.nothingToSend");
  if (destination === "slack") {
    let address: string | null;
    try {
      address = await loadSlackWebhook(services.secrets, services.webhookOrigin);
    } catch {
      address = null;
    }
    if (address === null) return outcome("refused", "meetings.slack.missingWebhook");
    return postToWebhook(services, address, text);
  }
  if (destination === "email") {
    try {
      await services.openUrl(`mailto:?body=${encodeURIComponent(text)}`);
      return outcome("delivered", "dictation.destination.emailDraftOpened");
    } catch {
      return outcome("failed", "dictation.destination.noEmailApp");
    }
  }
  const [first = "", ...rest] = text.split(/\r\n|\r|\n/);
  const draft = buildCalendarDraft({ title: first.trim(), notes: rest.join("\n").trim(), startMs: services.now(), uid: services.uuid() });
  let answer: string;
  try {
    answer = await services.openCalendarDraft(draft);
  } catch {
    return outcome("failed", "dictation.destination.calendarDraftFailed");
  }
  return answer === "opened" ? outcome("delivered", "dictation.destination.calendarDraftOpened") : outcome("failed", "dictation.destination.noCalendarApp");
}
