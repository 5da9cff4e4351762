// iCalendar in both directions: the one-hour event draft a dictation opens in
// the user's calendar, and the reading of a local .ics file whose events
// suggest a meeting's title and its speakers' names. Recurrence rules are not
// read: a recurring event counts at its first occurrence only.
import { Store, path } from "../shell";
import type { Translate } from "../i18n/translate";
import { type ExportOperations, nativeExportOperations } from "./exports";

export interface CalendarDraft {
  fileName: string;
  content: string;
}

// iCalendar text allows no control character but the tab; direction marks
// would make the calendar show the event's text reordered.
// eslint-disable-next-line no-control-regex -- the control characters are what this removes.
const icsForbidden = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u007F-\u009F\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/g;

export function escapeCalendarText(text: string): string {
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
export function foldCalendarLine(line: string): string[] {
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

export function calendarUtcStamp(epochMs: number): string {
  return new Date(epochMs)
    .toISOString()
    .replace(/\.\d{3}Z$/, "Z")
    .replace(/[-:]/g, "");
}

export function buildCalendarDraft(event: { title: string; notes: string; startMs: number; uid: string }): CalendarDraft {
  const start = calendarUtcStamp(event.startMs);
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
    `DTEND:${calendarUtcStamp(event.startMs + 3_600_000)}`,
    `SUMMARY:${escapeCalendarText(event.title)}`,
    ...(event.notes !== "" ? [`DESCRIPTION:${escapeCalendarText(event.notes)}`] : []),
    "END:VEVENT",
    "END:VCALENDAR",
  ];
  return { fileName: `tovrelin-${event.uid}.ics`, content: lines.flatMap(foldCalendarLine).join("\r\n") + "\r\n" };
}

export function splitTitleAndNotes(text: string): { title: string; notes: string } {
  const [first = "", ...rest] = text.split(/\r\n|\r|\n/);
  return { title: first.trim(), notes: rest.join("\n").trim() };
}

export function unescapeCalendarText(text: string): string {
  return text.replace(/\\([nN,;\\])/g, (_whole, c: string) => (c === "n" || c === "N" ? "\n" : c));
}

export function unfoldCalendarLines(text: string): string[] {
  const lines: string[] = [];
  for (const line of text.split(/\r\n|\r|\n/)) {
    if ((line.startsWith(" ") || line.startsWith("\t")) && lines.length > 0) lines[lines.length - 1] += line.slice(1);
    else lines.push(line);
  }
  return lines;
}

// --- reading -----------------------------------------------------------------

export interface ContentLine {
  name: string;
  params: Record<string, string>;
  value: string;
}

export interface CalendarEvent {
  id: string;
  title: string;
  startsAt: number;
  endsAt: number;
  isAllDay: boolean;
  attendeeNames: string[];
}

export interface CalendarSource {
  importedAt: string;
  events: CalendarEvent[];
}

export interface EventSuggestion {
  event: CalendarEvent | null;
  needsRefresh: boolean;
  reason: "missing" | "stale" | null;
}

export const SUGGESTION_WINDOW_MS = 900_000;
export const STALE_AFTER_MS = 604_800_000;
export const MAX_ATTENDEE_NAMES = 6;

export const WINDOWS_ZONES: Readonly<Record<string, string>> = {
  "Romance Standard Time": "Europe/Paris",
  "W. Europe Standard Time": "Europe/Berlin",
  "Central Europe Standard Time": "Europe/Budapest",
  "Central European Standard Time": "Europe/Warsaw",
  "GMT Standard Time": "Europe/London",
  "Greenwich Standard Time": "Atlantic/Reykjavik",
  "E. Europe Standard Time": "Europe/Chisinau",
  "FLE Standard Time": "Europe/Kiev",
  "GTB Standard Time": "Europe/Bucharest",
  "Russian Standard Time": "Europe/Moscow",
  "Turkey Standard Time": "Europe/Istanbul",
  UTC: "UTC",
  "Eastern Standard Time": "America/New_York",
  "Central Standard Time": "America/Chicago",
  "Mountain Standard Time": "America/Denver",
  "Pacific Standard Time": "America/Los_Angeles",
  "Alaskan Standard Time": "America/Anchorage",
  "Hawaiian Standard Time": "Pacific/Honolulu",
  "Atlantic Standard Time": "America/Halifax",
  "Canada Central Standard Time": "America/Regina",
  "SA Pacific Standard Time": "America/Bogota",
  "E. South America Standard Time": "America/Sao_Paulo",
  "Argentina Standard Time": "America/Argentina/Buenos_Aires",
  "South Africa Standard Time": "Africa/Johannesburg",
  "Egypt Standard Time": "Africa/Cairo",
  "Morocco Standard Time": "Africa/Casablanca",
  "W. Central Africa Standard Time": "Africa/Lagos",
  "Arab Standard Time": "Asia/Riyadh",
  "Israel Standard Time": "Asia/Jerusalem",
  "Arabian Standard Time": "Asia/Dubai",
  "India Standard Time": "Asia/Kolkata",
  "China Standard Time": "Asia/Shanghai",
  "Singapore Standard Time": "Asia/Singapore",
  "Tokyo Standard Time": "Asia/Tokyo",
  "Korea Standard Time": "Asia/Seoul",
  "AUS Eastern Standard Time": "Australia/Sydney",
  "New Zealand Standard Time": "Pacific/Auckland",
};

// Splits at `separator` outside double quotes.
function splitOutsideQuotes(text: string, separator: string): string[] {
  const pieces: string[] = [];
  let quoted = false;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '"') quoted = !quoted;
    else if (text[i] === separator && !quoted) {
      pieces.push(text.slice(start, i));
      start = i + 1;
    }
  }
  pieces.push(text.slice(start));
  return pieces;
}

export function readContentLine(line: string): ContentLine | null {
  let colon = -1;
  let quoted = false;
  for (let i = 0; i < line.length; i++) {
    if (line[i] === '"') quoted = !quoted;
    else if (line[i] === ":" && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon <= 0) return null;
  const [name = "", ...rest] = splitOutsideQuotes(line.slice(0, colon), ";");
  const params: Record<string, string> = {};
  for (const piece of rest) {
    const equals = piece.indexOf("=");
    if (equals <= 0) continue;
    params[piece.slice(0, equals).toUpperCase()] = piece
      .slice(equals + 1)
      .replace(/^"/, "")
      .replace(/"$/, "");
  }
  return { name: name.toUpperCase(), params, value: line.slice(colon + 1) };
}

const zoneFormats = new Map<string, Intl.DateTimeFormat | null>();

function makeZoneFormat(zone: string): Intl.DateTimeFormat | null {
  try {
    return new Intl.DateTimeFormat("en-US", {
      timeZone: zone,
      hourCycle: "h23",
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
      hour: "2-digit",
      minute: "2-digit",
      second: "2-digit",
    });
  } catch {
    // Not a zone the platform's time-zone database knows.
    return null;
  }
}

function zoneFormat(zone: string): Intl.DateTimeFormat | null {
  if (!zoneFormats.has(zone)) zoneFormats.set(zone, makeZoneFormat(zone));
  return zoneFormats.get(zone)!;
}

// The wall time read back as if it were UTC.
function wallAsUtc(format: Intl.DateTimeFormat, instant: number): number {
  const parts: Record<string, number> = {};
  for (const part of format.formatToParts(instant)) if (part.type !== "literal") parts[part.type] = Number(part.value);
  return Date.UTC(parts.year!, parts.month! - 1, parts.day!, parts.hour! % 24, parts.minute!, parts.second!);
}

export function readCalendarDate(property: ContentLine): { at: number; allDay: boolean } | null {
  const match = /^(\d{4})(\d{2})(\d{2})(?:T(\d{2})(\d{2})(\d{2})(Z)?)?$/.exec(property.value.trim());
  if (!match) return null;
  const [, y, mo, d, h, mi, s, z] = match;
  const year = Number(y);
  const month = Number(mo) - 1;
  const day = Number(d);
  if (h === undefined || property.params.VALUE?.toUpperCase() === "DATE") return { at: new Date(year, month, day).getTime(), allDay: true };
  const wall = Date.UTC(year, month, day, Number(h), Number(mi), Number(s));
  if (z) return { at: wall, allDay: false };
  const tzid = property.params.TZID;
  if (tzid === undefined) return { at: new Date(year, month, day, Number(h), Number(mi), Number(s)).getTime(), allDay: false };
  const format = zoneFormat(WINDOWS_ZONES[tzid] ?? tzid);
  if (format === null) return null;
  let guess = wall;
  for (let pass = 0; pass < 2; pass++) guess += wall - wallAsUtc(format, guess);
  return { at: guess, allDay: false };
}

export function readCalendarDuration(value: string): number | null {
  const match = /^([+-])?P(?:(\d+)W)?(?:(\d+)D)?(?:T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+)S)?)?$/.exec(value.trim());
  if (!match) return null;
  const [, sign, w, d, h, m, s] = match;
  const n = (v: string | undefined) => (v === undefined ? 0 : Number(v));
  const seconds = ((n(w) * 7 + n(d)) * 24 + n(h)) * 3600 + n(m) * 60 + n(s);
  return (sign === "-" ? -seconds : seconds) * 1000;
}

function buildEvent(properties: ContentLine[]): CalendarEvent | null {
  const first = (name: string) => properties.find((p) => p.name === name);
  const startProperty = first("DTSTART");
  const start = startProperty ? readCalendarDate(startProperty) : null;
  if (start === null) return null;
  let endsAt: number;
  const endProperty = first("DTEND");
  const durationProperty = first("DURATION");
  if (endProperty) {
    const end = readCalendarDate(endProperty);
    if (end === null) return null;
    endsAt = end.at;
  } else if (durationProperty) {
    const length = readCalendarDuration(durationProperty.value);
    if (length === null) return null;
    endsAt = start.at + length;
  } else if (start.allDay) {
    const day = new Date(start.at);
    endsAt = new Date(day.getFullYear(), day.getMonth(), day.getDate() + 1).getTime();
  } else {
    endsAt = start.at;
  }
  const title = unescapeCalendarText(first("SUMMARY")?.value ?? "").trim();
  const attendeeNames = properties
    .filter((p) => p.name === "ATTENDEE")
    .map((p) => (p.params.CN ?? "").trim())
    .filter((name) => name !== "" && !name.includes("@"));
  const uid = (first("UID")?.value ?? "").trim();
  return { id: uid !== "" ? uid : `${title}@${new Date(start.at).toISOString()}`, title, startsAt: start.at, endsAt, isAllDay: start.allDay, attendeeNames };
}

export function parseCalendar(text: string): { events: CalendarEvent[]; skipped: number } {
  const events: CalendarEvent[] = [];
  let skipped = 0;
  let open: ContentLine[] | null = null;
  let depth = 0;
  for (const line of unfoldCalendarLines(text)) {
    const upper = line.trim().toUpperCase();
    if (upper === "BEGIN:VEVENT") {
      open = [];
      depth = 0;
    } else if (upper === "END:VEVENT" && open !== null) {
      const event = buildEvent(open);
      if (event) events.push(event);
      else skipped++;
      open = null;
    } else if (open !== null) {
      if (upper.startsWith("BEGIN:")) depth++;
      else if (upper.startsWith("END:")) depth = Math.max(0, depth - 1);
      else if (depth === 0) {
        const property = readContentLine(line);
        if (property) open.push(property);
      }
    }
  }
  return { events, skipped };
}

export function importCalendar(text: string, now: number): { source: CalendarSource; skipped: number } {
  const { events, skipped } = parseCalendar(text);
  return { source: { importedAt: new Date(now).toISOString(), events }, skipped };
}

export function nearestEvent(at: number, events: readonly CalendarEvent[], window = SUGGESTION_WINDOW_MS): CalendarEvent | null {
  let best: { event: CalendarEvent; distance: number } | null = null;
  for (const event of events) {
    const { startsAt: start, endsAt: end } = event;
    if (event.isAllDay || !Number.isFinite(start) || !Number.isFinite(end) || end < start) continue;
    if (start - at > window || at - end > window) continue;
    const distance = at >= start && at <= end ? 0 : Math.min(Math.abs(start - at), Math.abs(end - at));
    if (
      best === null ||
      distance < best.distance ||
      (distance === best.distance && (start < best.event.startsAt || (start === best.event.startsAt && event.id < best.event.id)))
    )
      best = { event, distance };
  }
  return best?.event ?? null;
}

export function suggestEvent(source: CalendarSource | null, now: number): EventSuggestion {
  if (source === null) return { event: null, needsRefresh: true, reason: "missing" };
  const imported = Date.parse(source.importedAt);
  if (!Number.isFinite(imported) || now - imported > STALE_AFTER_MS) return { event: null, needsRefresh: true, reason: "stale" };
  return { event: nearestEvent(now, source.events), needsRefresh: false, reason: null };
}

// The file the user picks, read as text; null when they cancel.
export async function chooseCalendarFile(t: Translate, operations: ExportOperations = nativeExportOperations): Promise<string | null> {
  const chosen = await operations.chooseOpenPath({ filterName: t("meetings.calendar.local"), extensions: ["ics"] });
  return chosen === null ? null : operations.readTextFile(chosen);
}

// --- the kept source -----------------------------------------------------------

function readStoredEvent(value: unknown): CalendarEvent | null {
  if (typeof value !== "object" || value === null) return null;
  const e = value as Record<string, unknown>;
  if (
    typeof e.id !== "string" ||
    typeof e.title !== "string" ||
    typeof e.startsAt !== "string" ||
    typeof e.endsAt !== "string" ||
    typeof e.isAllDay !== "boolean"
  )
    return null;
  const startsAt = Date.parse(e.startsAt);
  const endsAt = Date.parse(e.endsAt);
  if (!Number.isFinite(startsAt) || !Number.isFinite(endsAt)) return null;
  const attendeeNames = Array.isArray(e.attendeeNames) ? (e.attendeeNames as unknown[]).filter((n): n is string => typeof n === "string") : [];
  return { id: e.id, title: e.title, startsAt, endsAt, isAllDay: e.isAllDay, attendeeNames };
}

export function readCalendarSource(value: unknown): CalendarSource | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as Record<string, unknown>;
  if (typeof v.importedAt !== "string" || !Array.isArray(v.events)) return null;
  return { importedAt: v.importedAt, events: (v.events as unknown[]).map(readStoredEvent).filter((e): e is CalendarEvent => e !== null) };
}

export function storedCalendarSource(source: CalendarSource): Record<string, unknown> {
  return {
    importedAt: source.importedAt,
    events: source.events.map((e) => ({
      id: e.id,
      title: e.title,
      startsAt: new Date(e.startsAt).toISOString(),
      endsAt: new Date(e.endsAt).toISOString(),
      isAllDay: e.isAllDay,
      attendeeNames: [...e.attendeeNames],
    })),
  };
}

export interface CalendarSourceStore {
  load(): Promise<CalendarSource | null>;
  save(source: CalendarSource): Promise<void>;
  clear(): Promise<void>;
}

export async function openCalendarSourceStore(): Promise<CalendarSourceStore> {
  const folder = await path.join(await path.appDataDir(), "Halvenor");
  const file = await Store.load(await path.join(folder, "calendar-source.json"), { autoSave: false });
  return {
    load: async () => readCalendarSource(await file.get("calendar")),
    save: async (source) => {
      await file.set("calendar", storedCalendarSource(source));
      await file.save();
    },
    clear: async () => {
      await file.delete("calendar");
      await file.save();
    },
  };
}
