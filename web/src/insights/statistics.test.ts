import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { HistoryEntry } from "../library/library";
import {
  OTHERS_ID,
  addDays,
  applicationShares,
  calendarLevel,
  computeInsightStats,
  countWords,
  dayOf,
  enginePerformance,
  formatClock,
  shareRows,
  summarizeRecentActivity,
  timeSavedMinutes,
  weekWords,
} from "./statistics";

// Local days in a zone with both daylight-saving changes.
let zone: string | undefined;
beforeAll(() => {
  zone = process.env.TZ;
  process.env.TZ = "Europe/Paris";
});
afterAll(() => {
  process.env.TZ = zone;
});

const local = (y: number, m: number, d: number, h = 12, min = 0) => new Date(y, m - 1, d, h, min);
let n = 0;
const entry = (date: Date | string, text: string, duration: number | undefined = 10, extra: Partial<HistoryEntry> = {}): HistoryEntry => ({
  id: `e${++n}`,
  date: typeof date === "string" ? date : date.toISOString(),
  text,
  duration: duration as number,
  ...extra,
});

describe("days and streaks", () => {
  it("steps one calendar day across both daylight-saving changes", () => {
    expect([local(2026, 3, 28).getTimezoneOffset(), local(2026, 3, 30).getTimezoneOffset()]).toEqual([-60, -120]);
    for (const [y, m, d] of [
      [2026, 3, 29],
      [2026, 10, 25],
    ] as const) {
      const before = dayOf(local(y, m, d - 1));
      expect(addDays(before, 1)).toBe(dayOf(local(y, m, d)));
      expect(addDays(before, 2)).toBe(dayOf(local(y, m, d + 1)));
      expect(new Date(addDays(before, 1)).getHours()).toBe(0);
    }
  });

  it("counts 23:59 and 00:01 as two days of one streak, across the spring change", () => {
    const history = [entry(local(2026, 3, 28, 23, 59), "un deux"), entry(local(2026, 3, 29, 0, 1), "trois")];
    const summary = summarizeRecentActivity(history, local(2026, 3, 29, 18));
    expect([summary.streakDays, summary.longestStreak, summary.activeDays]).toEqual([2, 2, 2]);
    expect(summary.days.slice(-2).map((d) => d.words)).toEqual([2, 1]);
  });

  it("keeps the streak from yesterday until today ends; the longest run wins", () => {
    const history = [local(2026, 10, 20), local(2026, 10, 21), local(2026, 10, 22), local(2026, 10, 24), local(2026, 10, 25)].map((d) => entry(d, "mot"));
    const stats = computeInsightStats(history, local(2026, 10, 26, 9));
    expect([stats.currentStreak, stats.longestStreak, stats.dictatedToday]).toEqual([2, 3, false]);
    expect(computeInsightStats(history, local(2026, 10, 27, 9)).currentStreak).toBe(0);
  });
});

describe("the home summary", () => {
  it("splits the last 7 days from the 7 before and ignores unreadable dates", () => {
    const now = local(2026, 6, 15);
    const history = [entry(local(2026, 6, 15), "a b c"), entry(local(2026, 6, 9), "d e"), entry(local(2026, 6, 8), "f g h i"), entry("pas une date", "x y z")];
    const s = summarizeRecentActivity(history, now);
    expect(s.days).toHaveLength(14);
    expect(s.days[13]).toMatchObject({ isToday: true, isRecent: true, words: 3 });
    expect(s.days[6]).toMatchObject({ isRecent: false, words: 4 });
    expect([s.recentWords, s.previousWords, s.totalWords, s.dictations, s.trendPercent, s.recentDailyAverage, s.peak]).toEqual([5, 4, 9, 3, 25, 1, 4]);
  });

  it.each([
    ["28 s of speech", [14, 14], null],
    ["30 s of speech", [15, 15], 120],
  ])("pace with %s", (_, durations, pace) => {
    const history = durations.map((d) => entry(local(2026, 6, 15), "mot ".repeat(30), d));
    expect(summarizeRecentActivity(history, local(2026, 6, 15)).wordsPerMinute).toBe(pace);
  });

  it("leaves zero-length entries out of the home pace but not out of the insights pace", () => {
    const history = [entry(local(2026, 6, 15), "un deux trois", 30), entry(local(2026, 6, 15), "quatre cinq six", 0)];
    expect(summarizeRecentActivity(history, local(2026, 6, 15)).wordsPerMinute).toBe(6);
    expect(computeInsightStats(history, local(2026, 6, 15)).wordsPerMinute).toBe(12);
  });

  it("counts the week Monday to Sunday", () => {
    const sunday = local(2026, 6, 21, 20);
    const history = [entry(local(2026, 6, 15, 0, 0), "lundi"), entry(sunday, "dimanche soir"), entry(local(2026, 6, 14, 23, 59), "avant")];
    expect(weekWords(history, sunday).map((d) => d.words)).toEqual([1, 0, 0, 0, 0, 0, 2]);
  });
});

describe("figures", () => {
  it.each([
    [300, 120, 4],
    [60, 180, 0],
    [45, 1, 0],
    [90, 0, 2],
  ])("%i words over %i s save %i minutes", (words, seconds, minutes) => {
    expect(timeSavedMinutes(words, seconds)).toBe(minutes);
  });

  it.each([
    ["", 0],
    ["  ", 0],
    ["un", 1],
    [" un\n deux\ttrois ", 3],
  ])("countWords(%j) = %i", (text, words) => {
    expect(countWords(text)).toBe(words);
  });

  it.each([
    [Number.NaN, "00:00"],
    [-4, "00:00"],
    [59.5, "01:00"],
    [61, "01:01"],
    [6000, "100:00"],
  ])("formatClock(%d) = %s", (seconds, text) => {
    expect(formatClock(seconds)).toBe(text);
  });

  it("levels calendar days against the busiest", () => {
    const stats = {
      wordsByDay: new Map([
        [1, 100],
        [2, 1],
        [3, 50],
        [4, 0],
      ]),
    };
    expect([1, 2, 3, 4, 5].map((d) => calendarLevel(stats, d))).toEqual([4, 1, 2, 0, 0]);
  });

  it("shares: five rows then the others, equal words by name", () => {
    const items = ["Firefox", "Code", "Terminal", "Mail", "Chat", "Notes"].map((name, i) => ({ id: name, name, words: [40, 20, 20, 10, 5, 5][i]! }));
    const rows = shareRows([...items, { id: "Code", name: "ignoré", words: 0 }, { id: "Vide", name: "Vide", words: 0 }], 100, 5, "Autres apps", "fr");
    expect(rows.map((r) => [r.id, r.name, r.words, r.percent])).toEqual([
      ["Firefox", "Firefox", 40, 40],
      ["Code", "Code", 20, 20],
      ["Terminal", "Terminal", 20, 20],
      ["Mail", "Mail", 10, 10],
      ["Chat", "Chat", 5, 5],
      [OTHERS_ID, "Autres apps", 5, 5],
    ]);
  });

  it("names entries without an application as unknown", () => {
    const rows = applicationShares([entry(local(2026, 1, 1), "a b"), entry(local(2026, 1, 1), "c", 1, { targetApplication: "gedit" })], 5, {
      unknown: "App inconnue",
      others: "Autres",
    });
    expect(rows).toEqual([
      { id: "", name: "App inconnue", words: 2, percent: 67 },
      { id: "gedit", name: "gedit", words: 1, percent: 33 },
    ]);
  });

  it("takes engine medians and peak hours", () => {
    const at = (h: number) => local(2026, 1, 1, h);
    const perf = enginePerformance([
      { engine: "localWhisper", durationMilliseconds: 1000, firstResultMilliseconds: 200, date: at(9) },
      { engine: "localWhisper", durationMilliseconds: 2001, firstResultMilliseconds: 301, date: at(9) },
      { engine: "cloudStreaming", durationMilliseconds: 500, firstResultMilliseconds: null, date: at(8) },
    ]);
    expect(perf.engines).toEqual([
      { engine: "localWhisper", dictations: 2, averageDurationMilliseconds: 1500, medianFirstResultMilliseconds: 250 },
      { engine: "cloudStreaming", dictations: 1, averageDurationMilliseconds: 500, medianFirstResultMilliseconds: null },
    ]);
    expect(perf.peakHours).toEqual([9, 8]);
    expect(enginePerformance([]).isEmpty).toBe(true);
  });
});
