// The maker's announcements feed: a best-effort list, read strictly, of
// which the newest due one not dismissed is shown.
import { apiError } from "../account/api-error";

export interface Announcement {
  id: string;
  title: string;
  body: string;
  date: Date;
  url: string | null;
}

export const ANNOUNCEMENTS_TIME_LIMIT_MS = 20_000;
export const MAX_ANNOUNCEMENTS = 20;

export function announcementsAddress(backendUrl: string): string {
  let parsed: URL;
  try {
    parsed = new URL(backendUrl.trim());
  } catch {
    throw apiError("error.config.backendInvalid", "L’adresse du service Tovrelin est invalide.");
  }
  if (parsed.protocol !== "https:") throw apiError("error.config.backendNotHttps", "L’adresse du service Tovrelin doit utiliser HTTPS.");
  return `${parsed.origin}/announcements.json`;
}

const unreadable = () => apiError("error.announcements.unreadable", "Le flux d'annonces est illisible ou endommagé.");

export function parseAnnouncements(text: string): Announcement[] {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw unreadable();
  }
  if (!Array.isArray(value)) throw unreadable();
  return value.map((element: unknown) => {
    if (typeof element !== "object" || element === null || Array.isArray(element)) throw unreadable();
    const e = element as Record<string, unknown>;
    if (typeof e.id !== "string" || typeof e.title !== "string" || typeof e.body !== "string") throw unreadable();
    if (typeof e.date !== "number" || !Number.isFinite(e.date)) throw unreadable();
    if (e.url !== undefined && e.url !== null && typeof e.url !== "string") throw unreadable();
    return { id: e.id, title: e.title, body: e.body, date: new Date(e.date * 1000), url: typeof e.url === "string" ? e.url : null };
  });
}

export async function fetchAnnouncements(
  backendUrl: string,
  fetcher: (url: string, init: RequestInit) => Promise<Response> = (url, init) => globalThis.fetch(url, init),
): Promise<Announcement[]> {
  const address = announcementsAddress(backendUrl);
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), ANNOUNCEMENTS_TIME_LIMIT_MS);
  try {
    const response = await fetcher(address, { method: "GET", headers: { Accept: "application/json" }, signal: controller.signal });
    if (!response.ok) return [];
    return parseAnnouncements(await response.text()).slice(0, MAX_ANNOUNCEMENTS);
  } catch {
    // Best effort: no answer, a time-out and a damaged feed all show nothing.
    return [];
  } finally {
    clearTimeout(timer);
  }
}

export function visibleAnnouncements(announcements: readonly Announcement[], dismissed: ReadonlySet<string>, now: Date): Announcement[] {
  return announcements.filter((a) => !dismissed.has(a.id) && a.date.getTime() <= now.getTime()).sort((a, b) => b.date.getTime() - a.date.getTime());
}
