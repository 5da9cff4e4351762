// Where a dictation started from a destination shortcut goes instead of the
// field: a chat channel through a saved incoming webhook, a new e-mail, or a
// calendar event draft. Holds the three senders and the webhook address
// rules; the dictation controller keeps the pending one.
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

// The calendar files' one writer, kept with their reader.
export {
  type CalendarDraft,
  buildCalendarDraft,
  calendarUtcStamp as icsTime,
  escapeCalendarText as icsEscape,
  foldCalendarLine as foldIcsLine,
} from "../meetings/calendar";
import { type CalendarDraft, buildCalendarDraft, splitTitleAndNotes } from "../meetings/calendar";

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

// Posts one text to a webhook address (already checked by the address rule)
// within the time limit: the one poster of dictations and meetings alike.
export async function postToWebhook(services: Pick<DestinationServices, "fetch">, address: string, text: string): Promise<DestinationOutcome> {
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
  const { title, notes } = splitTitleAndNotes(text);
  const draft = buildCalendarDraft({ title, notes, startMs: services.now(), uid: services.uuid() });
  let answer: string;
  try {
    answer = await services.openCalendarDraft(draft);
  } catch {
    return outcome("failed", "dictation.destination.calendarDraftFailed");
  }
  return answer === "opened" ? outcome("delivered", "dictation.destination.calendarDraftOpened") : outcome("failed", "dictation.destination.noCalendarApp");
}
