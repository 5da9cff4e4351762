// The history screen's model: filtering, day groups, rows' derived facts and
// the link titles of a dictated text.
import type { HistoryEntry } from "../library/library";
import { dayOf } from "../insights/statistics";

export interface HistoryFilter {
  query: string;
  application: string;
  flaggedOnly: boolean;
}
export const INITIAL_FILTER: HistoryFilter = { query: "", application: "all", flaggedOnly: false };

export const foldForSearch = (text: string): string => text.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();

// Stored entries name their application as text; older ones as a record.
export function applicationNameOf(entry: HistoryEntry): string {
  const target = entry.targetApplication as unknown;
  if (typeof target === "string") return target;
  if (typeof target === "object" && target !== null && typeof (target as { name?: unknown }).name === "string") return (target as { name: string }).name;
  return "";
}

export const withoutExe = (name: string): string =>
  name
    .trim()
    .replace(/\.exe$/i, "")
    .trim();

export function glyphOf(name: string): string {
  const first = [...withoutExe(name)][0];
  return first === undefined ? "·" : first.toUpperCase();
}

export function applicationList(history: readonly HistoryEntry[], locale?: string): string[] {
  const collator = new Intl.Collator(locale, { sensitivity: "base" });
  return [...new Set(history.map(applicationNameOf).filter((n) => n !== ""))].sort(collator.compare);
}

export const isImproved = (entry: HistoryEntry): boolean => typeof entry.rawText === "string" && entry.rawText.trim() !== "" && entry.rawText !== entry.text;

export const isClampable = (text: string): boolean => text.length > 420 || (text.match(/\n/g)?.length ?? 0) > 5;

export const isFilterActive = (filter: HistoryFilter): boolean => filter.query.trim() !== "" || filter.application !== "all" || filter.flaggedOnly;

export function filterHistory(history: readonly HistoryEntry[], filter: HistoryFilter, applications: readonly string[]): HistoryEntry[] {
  const query = foldForSearch(filter.query.trim());
  const application = applications.includes(filter.application) ? filter.application : "all";
  return history.filter((entry) => {
    const name = applicationNameOf(entry);
    if (query !== "" && !foldForSearch(entry.text).includes(query) && !foldForSearch(name).includes(query)) return false;
    if (application !== "all" && name !== application) return false;
    return !filter.flaggedOnly || entry.flagged === true;
  });
}

export interface DayGroup {
  // Local midnight, or null for the entries whose date cannot be read.
  day: number | null;
  entries: HistoryEntry[];
}

// Newest day first, newest entry first (equal times keep their order); the
// entries without a readable date last, so that they can still be deleted.
export function groupByDay(entries: readonly HistoryEntry[]): DayGroup[] {
  const dated: { entry: HistoryEntry; time: number; index: number }[] = [];
  const undated: HistoryEntry[] = [];
  entries.forEach((entry, index) => {
    const time = Date.parse(entry.date);
    if (Number.isNaN(time)) undated.push(entry);
    else dated.push({ entry, time, index });
  });
  dated.sort((a, b) => b.time - a.time || a.index - b.index);
  const groups: DayGroup[] = [];
  for (const { entry, time } of dated) {
    const day = dayOf(new Date(time));
    const last = groups[groups.length - 1];
    if (last && last.day === day) last.entries.push(entry);
    else groups.push({ day, entries: [entry] });
  }
  if (undated.length > 0) groups.push({ day: null, entries: undated });
  return groups;
}

export function dayLabel(day: number, now: Date, language: string, t: (key: string) => string): string {
  const today = dayOf(now);
  if (day === today) return t("history.day.today");
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1).getTime();
  if (day === yesterday) return t("history.day.yesterday");
  const date = new Date(day);
  const text = date.toLocaleDateString(language, {
    weekday: "long",
    day: "numeric",
    month: "long",
    ...(date.getFullYear() !== now.getFullYear() ? { year: "numeric" } : {}),
  });
  return text.charAt(0).toUpperCase() + text.slice(1);
}

// A link, with its port; trailing punctuation is not part of it.
const LINK = /https?:\/\/[A-Za-z0-9.-]+(?::\d+)?(?:\/\S*)?/g;
const TRAILING = /[.,;:!?)]+$/;
export const TITLE_FETCHES_AT_ONCE = 4;
export const TITLE_FETCH_LIMIT_MS = 8000;
const TITLE_LENGTH = 80;

function linksOf(text: string): { links: string[]; matches: { start: number; end: number; link: string; trailing: string }[] } {
  const matches: { start: number; end: number; link: string; trailing: string }[] = [];
  const links: string[] = [];
  for (const m of text.matchAll(LINK)) {
    const whole = m[0];
    const trailing = TRAILING.exec(whole)?.[0] ?? "";
    const link = whole.slice(0, whole.length - trailing.length);
    if (link === "") continue;
    matches.push({ start: m.index!, end: m.index! + whole.length, link, trailing });
    if (!links.includes(link)) links.push(link);
  }
  return { links, matches };
}

export const hasLinks = (text: string): boolean => linksOf(text).links.length > 0;

function cleanTitle(title: unknown): string | null {
  if (typeof title !== "string") return null;
  const single = title.replace(/\s+/gu, " ").trim();
  const cut = [...single].slice(0, TITLE_LENGTH).join("");
  return cut === "" ? null : cut;
}

export interface Timer {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

// Each fetch is bounded in time and at most four run at once, so that a text
// full of links neither floods the network nor waits forever on one host.
export async function resolveLinkTitles(
  text: string,
  fetchTitle: (url: string) => Promise<unknown>,
  timer: Timer = { setTimeout: (run, ms) => setTimeout(run, ms), clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>) },
): Promise<{ text: string; resolved: number; attempted: number }> {
  const { links, matches } = linksOf(text);
  if (links.length === 0) return { text, resolved: 0, attempted: 0 };
  const titles = new Map<string, string>();
  let next = 0;
  const bounded = (url: string) =>
    new Promise<unknown>((resolve) => {
      const handle = timer.setTimeout(() => resolve(null), TITLE_FETCH_LIMIT_MS);
      fetchTitle(url).then(
        (title) => {
          timer.clearTimeout(handle);
          resolve(title);
        },
        () => {
          timer.clearTimeout(handle);
          resolve(null);
        },
      );
    });
  const worker = async () => {
    while (next < links.length) {
      const url = links[next++]!;
      const title = cleanTitle(await bounded(url));
      if (title !== null) titles.set(url, title);
    }
  };
  await Promise.all(Array.from({ length: Math.min(TITLE_FETCHES_AT_ONCE, links.length) }, worker));
  // One pass over the text, so a title holding "{url}" or a link stays as it is.
  let out = "";
  let at = 0;
  for (const m of matches) {
    const title = titles.get(m.link);
    if (title === undefined) continue;
    out += text.slice(at, m.start) + `${title} — ${m.link}` + m.trailing;
    at = m.end;
  }
  out += text.slice(at);
  return { text: out, resolved: titles.size, attempted: links.length };
}
