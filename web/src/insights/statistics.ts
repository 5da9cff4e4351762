// Usage figures computed on the device from the history, each time it
// changes; nothing here is stored or sent.
import type { HistoryEntry } from "../library/library";

export const TYPING_WORDS_PER_MINUTE = 45;
export const PACE_MIN_SECONDS = 30;
export const OTHERS_ID = "__others__";

export function countWords(text: string): number {
  const trimmed = text.trim();
  return trimmed === "" ? 0 : trimmed.split(/\s+/u).length;
}

// A day is the time of its local midnight; days are stepped on the calendar
// so that a daylight-saving change never skips or doubles one.
export const dayOf = (date: Date): number => new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
export const addDays = (day: number, count: number): number => {
  const d = new Date(day);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + count).getTime();
};

const entryDate = (entry: HistoryEntry): Date | null => {
  const date = new Date(entry.date);
  return Number.isNaN(date.getTime()) ? null : date;
};
const durationOf = (entry: HistoryEntry): number | null => (typeof entry.duration === "number" && Number.isFinite(entry.duration) ? entry.duration : null);

export function timeSavedMinutes(words: number, spokenSeconds: number): number {
  return Math.max(0, Math.floor(words / TYPING_WORDS_PER_MINUTE) - Math.ceil(spokenSeconds / 60));
}

export function currentStreak(days: ReadonlySet<number>, today: number): number {
  let day = days.has(today) ? today : addDays(today, -1);
  let count = 0;
  while (days.has(day)) {
    count++;
    day = addDays(day, -1);
  }
  return count;
}

export function longestStreak(days: ReadonlySet<number>): number {
  let best = 0;
  let run = 0;
  let previous: number | null = null;
  for (const day of [...days].sort((a, b) => a - b)) {
    run = previous !== null && addDays(previous, 1) === day ? run + 1 : 1;
    best = Math.max(best, run);
    previous = day;
  }
  return best;
}

export interface ActivityDay {
  date: number;
  words: number;
  isRecent: boolean;
  isToday: boolean;
}

export interface ActivitySummary {
  days: ActivityDay[];
  recentWords: number;
  previousWords: number;
  totalWords: number;
  dictations: number;
  streakDays: number;
  longestStreak: number;
  activeDays: number;
  minutesSaved: number;
  wordsPerMinute: number | null;
  recentDailyAverage: number;
  trendPercent: number | null;
  peak: number;
}

function wordsPerDay(history: readonly HistoryEntry[]): Map<number, number> {
  const map = new Map<number, number>();
  for (const entry of history) {
    const date = entryDate(entry);
    if (!date) continue;
    const day = dayOf(date);
    map.set(day, (map.get(day) ?? 0) + countWords(entry.text));
  }
  return map;
}

export function summarizeRecentActivity(history: readonly HistoryEntry[], now: Date): ActivitySummary {
  const valid = history.filter((e) => entryDate(e) !== null);
  const perDay = wordsPerDay(valid);
  const today = dayOf(now);
  const days: ActivityDay[] = [];
  for (let back = 13; back >= 0; back--) {
    const date = addDays(today, -back);
    days.push({ date, words: perDay.get(date) ?? 0, isRecent: back < 7, isToday: back === 0 });
  }
  const recentWords = days.filter((d) => d.isRecent).reduce((n, d) => n + d.words, 0);
  const previousWords = days.filter((d) => !d.isRecent).reduce((n, d) => n + d.words, 0);
  let totalWords = 0;
  let spoken = 0;
  let pacedWords = 0;
  let pacedSeconds = 0;
  for (const entry of valid) {
    const words = countWords(entry.text);
    const duration = durationOf(entry);
    totalWords += words;
    spoken += duration ?? 0;
    if (duration !== null && duration > 0) {
      pacedWords += words;
      pacedSeconds += duration;
    }
  }
  const set = new Set(perDay.keys());
  return {
    days,
    recentWords,
    previousWords,
    totalWords,
    dictations: valid.length,
    streakDays: currentStreak(set, today),
    longestStreak: longestStreak(set),
    activeDays: set.size,
    minutesSaved: timeSavedMinutes(totalWords, spoken),
    wordsPerMinute: pacedSeconds >= PACE_MIN_SECONDS ? Math.round(pacedWords / (pacedSeconds / 60)) : null,
    recentDailyAverage: Math.round(recentWords / 7),
    trendPercent: previousWords > 0 ? Math.round(((recentWords - previousWords) / previousWords) * 100) : null,
    peak: Math.max(1, ...days.map((d) => d.words)),
  };
}

export function weekWords(history: readonly HistoryEntry[], now: Date): { date: number; words: number }[] {
  const today = dayOf(now);
  const monday = addDays(today, -((now.getDay() + 6) % 7));
  const nextMonday = addDays(monday, 7);
  const week = Array.from({ length: 7 }, (_, i) => ({ date: addDays(monday, i), words: 0 }));
  for (const entry of history) {
    const date = entryDate(entry);
    if (!date || date.getTime() < monday || date.getTime() >= nextMonday) continue;
    week[(date.getDay() + 6) % 7]!.words += countWords(entry.text);
  }
  return week;
}

export interface InsightStats {
  totalWords: number;
  dictations: number;
  spokenSeconds: number;
  wordsPerMinute: number | null;
  cleanedTexts: number;
  wordsByDay: Map<number, number>;
  currentStreak: number;
  longestStreak: number;
  dictatedToday: boolean;
  activeDays: number;
}

export function computeInsightStats(history: readonly HistoryEntry[], now: Date): InsightStats {
  const valid = history.filter((e) => entryDate(e) !== null);
  let totalWords = 0;
  let spokenSeconds = 0;
  let timedWords = 0;
  let cleanedTexts = 0;
  for (const entry of valid) {
    const words = countWords(entry.text);
    const duration = durationOf(entry);
    totalWords += words;
    if (duration !== null) {
      spokenSeconds += duration;
      timedWords += words;
    }
    if (typeof entry.rawText === "string" && entry.rawText.trim() !== "" && entry.rawText !== entry.text) cleanedTexts++;
  }
  const wordsByDay = wordsPerDay(valid);
  const set = new Set(wordsByDay.keys());
  const today = dayOf(now);
  return {
    totalWords,
    dictations: valid.length,
    spokenSeconds,
    wordsPerMinute: spokenSeconds >= PACE_MIN_SECONDS ? Math.round(timedWords / (spokenSeconds / 60)) : null,
    cleanedTexts,
    wordsByDay,
    currentStreak: currentStreak(set, today),
    longestStreak: longestStreak(set),
    dictatedToday: set.has(today),
    activeDays: set.size,
  };
}

export function calendarLevel(stats: Pick<InsightStats, "wordsByDay">, day: number): number {
  const words = stats.wordsByDay.get(day) ?? 0;
  if (words <= 0) return 0;
  const most = Math.max(1, ...stats.wordsByDay.values());
  return Math.min(4, Math.max(1, Math.ceil((words / most) * 4)));
}

export interface ShareRow {
  id: string;
  name: string;
  words: number;
  percent: number;
}

export function shareRows(
  items: readonly { id: string; name: string; words: number }[],
  total: number,
  limit: number,
  othersLabel: string,
  locale?: string,
): ShareRow[] {
  const byId = new Map<string, { name: string; words: number }>();
  for (const item of items) {
    const row = byId.get(item.id);
    if (row) row.words += item.words;
    else byId.set(item.id, { name: item.name, words: item.words });
  }
  const collator = new Intl.Collator(locale);
  const rows = [...byId].filter(([, r]) => r.words > 0).sort(([, a], [, b]) => b.words - a.words || collator.compare(a.name, b.name));
  const percent = (words: number) => (total > 0 ? Math.round((words / total) * 100) : 0);
  const kept: ShareRow[] = rows.slice(0, limit).map(([id, r]) => ({ id, name: r.name, words: r.words, percent: percent(r.words) }));
  const others = rows.slice(limit).reduce((n, [, r]) => n + r.words, 0);
  if (others > 0) kept.push({ id: OTHERS_ID, name: othersLabel, words: others, percent: percent(others) });
  return kept;
}

export function applicationShares(history: readonly HistoryEntry[], limit: number, labels: { unknown: string; others: string }, locale?: string): ShareRow[] {
  const valid = history.filter((e) => entryDate(e) !== null);
  const items = valid.map((e) => {
    const name = typeof e.targetApplication === "string" ? e.targetApplication : "";
    return { id: name, name: name === "" ? labels.unknown : name, words: countWords(e.text) };
  });
  return shareRows(
    items,
    items.reduce((n, i) => n + i.words, 0),
    limit,
    labels.others,
    locale,
  );
}

export interface EnginePerformance {
  engines: { engine: string; dictations: number; averageDurationMilliseconds: number; medianFirstResultMilliseconds: number | null }[];
  hourCounts: Map<number, number>;
  peakHours: number[];
  isEmpty: boolean;
}

export function enginePerformance(
  items: readonly { engine: string; durationMilliseconds: number; firstResultMilliseconds: number | null; date: Date }[],
  locale?: string,
): EnginePerformance {
  const groups = new Map<string, (typeof items)[number][]>();
  const hourCounts = new Map<number, number>();
  for (const item of items) {
    groups.set(item.engine, [...(groups.get(item.engine) ?? []), item]);
    const hour = item.date.getHours();
    hourCounts.set(hour, (hourCounts.get(hour) ?? 0) + 1);
  }
  const collator = new Intl.Collator(locale);
  const engines = [...groups]
    .map(([engine, list]) => {
      const firsts = list
        .map((i) => i.firstResultMilliseconds)
        .filter((v): v is number => v !== null)
        .sort((a, b) => a - b);
      const mid = Math.floor(firsts.length / 2);
      const median = firsts.length === 0 ? null : firsts.length % 2 === 1 ? firsts[mid]! : Math.trunc((firsts[mid - 1]! + firsts[mid]!) / 2);
      return {
        engine,
        dictations: list.length,
        averageDurationMilliseconds: Math.trunc(list.reduce((n, i) => n + i.durationMilliseconds, 0) / list.length),
        medianFirstResultMilliseconds: median,
      };
    })
    .sort((a, b) => b.dictations - a.dictations || collator.compare(a.engine, b.engine));
  const peakHours = [...hourCounts].sort(([ha, a], [hb, b]) => b - a || ha - hb).map(([hour]) => hour);
  return { engines, hourCounts, peakHours, isEmpty: items.length === 0 };
}

export function formatClock(seconds: number): string {
  const whole = Math.max(0, Math.round(Number.isFinite(seconds) ? seconds : 0));
  return `${String(Math.floor(whole / 60)).padStart(2, "0")}:${String(whole % 60).padStart(2, "0")}`;
}
