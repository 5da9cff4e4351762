// Runs with TZ=Europe/Paris (its own test project), so that local times and
// zone conversions are checked against a zone with summer time.
import { describe, expect, it } from "vitest";
import {
  type CalendarEvent,
  buildCalendarDraft,
  foldCalendarLine,
  importCalendar,
  nearestEvent,
  parseCalendar,
  readCalendarSource,
  storedCalendarSource,
  suggestEvent,
} from "./calendar";

const ics = (...events: string[][]) =>
  ["BEGIN:VCALENDAR", "VERSION:2.0", ...events.flatMap((lines) => ["BEGIN:VEVENT", ...lines, "END:VEVENT"]), "END:VCALENDAR"].join("\r\n");
const iso = (ms: number) => new Date(ms).toISOString();

describe("reading calendar dates", () => {
  it("runs in Paris time", () => {
    expect(new Date(2026, 2, 10, 10).getTimezoneOffset()).toBe(-60);
    expect(new Date(2026, 2, 30, 10).getTimezoneOffset()).toBe(-120);
  });

  it.each([
    ["a Windows zone in winter", "DTSTART;TZID=Romance Standard Time:20260310T100000", "2026-03-10T09:00:00.000Z"],
    ["a Windows zone in summer", "DTSTART;TZID=Romance Standard Time:20260330T100000", "2026-03-30T08:00:00.000Z"],
    ["a quoted zone the platform knows", 'DTSTART;TZID="America/New_York":20260310T100000', "2026-03-10T14:00:00.000Z"],
    ["UTC", "DTSTART:20260310T100000Z", "2026-03-10T10:00:00.000Z"],
    ["local time", "DTSTART:20260310T100000", "2026-03-10T09:00:00.000Z"],
    ["a date at local midnight", "DTSTART;VALUE=DATE:20260310", "2026-03-09T23:00:00.000Z"],
  ])("%s", (_name, line, instant) => {
    const [event] = parseCalendar(ics([line, "DTEND:20260310T230000Z"])).events;
    expect(iso(event!.startsAt)).toBe(instant);
  });

  it("skips events it cannot read: unknown zone, bad dates, bad durations", () => {
    const parsed = parseCalendar(
      ics(
        ["UID:bad-zone", "DTSTART;TZID=Mars Standard Time:20260310T100000"],
        ["UID:bad-date", "DTSTART:2026-03-10"],
        ["UID:bad-end", "DTSTART:20260310T100000Z", "DTEND:tomorrow"],
        ["UID:bad-duration", "DTSTART:20260310T100000Z", "DURATION:PT1H30"],
        ["UID:good", "DTSTART:20260310T100000Z", "DURATION:P1DT1H30M"],
      ),
    );
    expect(parsed.skipped).toBe(4);
    expect(parsed.events.map((e) => [e.id, iso(e.endsAt)])).toEqual([["good", "2026-03-11T11:30:00.000Z"]]);
  });

  it("reads folded lines, nested components, attendees and escapes", () => {
    const text = [
      "BEGIN:VEVENT",
      "UID:e1",
      "DTSTART:20260310T100000Z",
      "SUMMARY:Revue\\, budget\\; Q1",
      "  suite",
      'ATTENDEE;CN="Dupont, Marie";ROLE=REQ-PARTICIPANT:mailto:marie@example.org',
      "ATTENDEE;CN=paul@example.org:mailto:paul@example.org",
      "ATTENDEE;CN= Jean :mailto:jean@example.org",
      "BEGIN:VALARM",
      "SUMMARY:Alarme",
      "DTSTART:20200101T000000Z",
      "END:VALARM",
      "END:VEVENT",
    ].join("\n");
    const [event] = parseCalendar(text).events;
    expect(event).toMatchObject({ id: "e1", title: "Revue, budget; Q1 suite", attendeeNames: ["Dupont, Marie", "Jean"], isAllDay: false });
    expect(event!.endsAt).toBe(event!.startsAt);
  });

  it("ends an all-day event at the next local midnight and never suggests it", () => {
    const [event] = parseCalendar(ics(["UID:d", "DTSTART;VALUE=DATE:20260310"])).events;
    expect(iso(event!.endsAt)).toBe("2026-03-10T23:00:00.000Z");
    expect(nearestEvent(Date.UTC(2026, 2, 10, 12), [event!])).toBeNull();
  });
});

describe("suggesting an event", () => {
  const at = Date.UTC(2026, 2, 10, 10);
  const event = (id: string, startMin: number, endMin: number): CalendarEvent => ({
    id,
    title: id,
    startsAt: at + startMin * 60_000,
    endsAt: at + endMin * 60_000,
    isAllDay: false,
    attendeeNames: [],
  });

  it.each([
    ["in progress beats near", [event("near", 5, 30), event("now", -10, 10)], "now"],
    ["equal distance: the earlier start", [event("after", 10, 40), event("before", -40, -10)], "before"],
    ["equal starts: the smaller id", [event("b", 5, 20), event("a", 5, 30)], "a"],
    ["ended 16 minutes before", [event("old", -60, -16)], null],
    ["starts in 16 minutes", [event("later", 16, 60)], null],
    ["ends before it starts", [event("odd", 10, -10)], null],
  ])("%s", (_name, events, id) => {
    expect(nearestEvent(at, events)?.id ?? null).toBe(id);
  });

  it("needs a source imported within 7 days", () => {
    const source = { importedAt: new Date(at - 8 * 86_400_000).toISOString(), events: [event("now", -10, 10)] };
    expect(suggestEvent(null, at)).toEqual({ event: null, needsRefresh: true, reason: "missing" });
    expect(suggestEvent(source, at)).toEqual({ event: null, needsRefresh: true, reason: "stale" });
    expect(suggestEvent({ ...source, importedAt: new Date(at - 86_400_000).toISOString() }, at).event?.id).toBe("now");
  });

  it("keeps an imported source through its stored form, dropping what does not read", () => {
    const { source } = importCalendar(ics(["UID:x", "DTSTART:20260310T100000Z", "ATTENDEE;CN=Ana:mailto:a@b"]), at);
    const stored = storedCalendarSource(source);
    expect(readCalendarSource(JSON.parse(JSON.stringify(stored)))).toEqual(source);
    expect(
      readCalendarSource({ importedAt: "x", events: [{ id: 1 }, { ...(stored.events as object[])[0], attendeeNames: "Ana" }] })!.events[0]!.attendeeNames,
    ).toEqual([]);
    expect(readCalendarSource({ events: [] })).toBeNull();
  });
});

describe("writing a draft", () => {
  it("folds a long title at 75 bytes and never splits a character", () => {
    expect(foldCalendarLine(`SUMMARY:${"a".repeat(100)}`)).toEqual([`SUMMARY:${"a".repeat(67)}`, ` ${"a".repeat(33)}`]);
    for (const line of foldCalendarLine(`SUMMARY:${"é".repeat(60)}`)) expect(new TextEncoder().encode(line).length).toBeLessThanOrEqual(75);
    const draft = buildCalendarDraft({ title: "", notes: "", startMs: Date.UTC(2026, 2, 10, 9), uid: "u" });
    expect(draft.content).toContain("\r\nSUMMARY:\r\n");
    expect(draft.content).not.toContain("DESCRIPTION");
    // What the writer writes, the reader reads.
    expect(parseCalendar(draft.content).events[0]).toMatchObject({ id: "u", startsAt: Date.UTC(2026, 2, 10, 9), endsAt: Date.UTC(2026, 2, 10, 10) });
  });
});
