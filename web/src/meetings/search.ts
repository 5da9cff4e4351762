// Accent- and case-insensitive search over every text of a meeting, with the
// folding the text pipeline compares words with.
import { matchFolded, matchForm } from "../text/notions";
import { type MeetingRecord, type PrivacyWarning, audioExplanation, participantDisplayName, privacyWarnings } from "./record";

export interface FoldedText {
  text: string;
  // For each UTF-16 unit of `text`, the UTF-16 index in the input of the
  // character it came from.
  map: number[];
}

export const SEARCH_FIELDS = ["title", "participant", "language", "source", "segment", "actionItem", "decision", "summary"] as const;
export type SearchField = (typeof SEARCH_FIELDS)[number];

export interface SearchMatch {
  field: SearchField;
  itemId: string | null;
  index: number;
  excerpt: string;
}

export interface SearchResult {
  meeting: MeetingRecord;
  matches: SearchMatch[];
  privacyWarnings: PrivacyWarning[];
  audioExplanation: string;
}

export const EXCERPT_RADIUS = 90;

export function foldForSearch(text: string): FoldedText {
  const form = matchForm(text);
  return { text: form.folded, map: Array.from(form.sourceAt.subarray(0, form.folded.length)) };
}

export function searchKey(text: string): string {
  return matchForm(text).folded;
}

export function findFolded(text: string, foldedQuery: string): number {
  if (foldedQuery.length === 0) return -1;
  const form = matchForm(text);
  const at = form.folded.indexOf(foldedQuery);
  return at < 0 ? -1 : form.sourceAt[at]!;
}

// Folded texts kept per text holder (a record, a participant, a segment...),
// so that a keystroke of the search box folds only what it has not seen: the
// records are replaced, never edited, when they change. Only the folded text
// is kept; a match's place is traced back by folding that one text again.
const foldedTexts = new WeakMap<object, Map<string, string>>();

function findFoldedIn(holder: object, text: string, foldedQuery: string): number {
  let texts = foldedTexts.get(holder);
  if (!texts) foldedTexts.set(holder, (texts = new Map<string, string>()));
  let folded = texts.get(text);
  if (folded === undefined) texts.set(text, (folded = matchForm(text).folded));
  return folded.includes(foldedQuery) ? (matchForm(text).sourceAt[folded.indexOf(foldedQuery)] ?? -1) : -1;
}

export function containsFolded(value: unknown, foldedQuery: string): boolean {
  return typeof value === "string" && value.length > 0 && findFolded(value, foldedQuery) >= 0;
}

export function matchExcerpt(text: string, index: number, radius = EXCERPT_RADIUS): string {
  if (index < 0) return text.length <= 2 * radius ? text : `${text.slice(0, 2 * radius)}…`;
  const points = Array.from(text);
  let position = points.length;
  let unit = 0;
  for (let k = 0; k < points.length; k++) {
    if (unit >= index) {
      position = k;
      break;
    }
    unit += points[k]!.length;
  }
  const from = Math.max(0, position - radius);
  const to = Math.min(points.length, position + radius);
  return `${from > 0 ? "…" : ""}${points.slice(from, to).join("")}${to < points.length ? "…" : ""}`;
}

export function searchMeetings(
  records: readonly MeetingRecord[],
  query: string,
  options: { fields?: readonly SearchField[]; limit?: number } = {},
): SearchResult[] {
  const key = searchKey(query.trim());
  if (key.length === 0) return [];
  const enabled = new Set<SearchField>(options.fields ?? SEARCH_FIELDS);
  const results: SearchResult[] = [];
  for (const meeting of records) {
    const matches: SearchMatch[] = [];
    const look = (field: SearchField, itemId: string | null, text: string | null | undefined, holder: object) => {
      if (!enabled.has(field) || !text) return;
      const index = findFoldedIn(holder, text, key);
      if (index >= 0) matches.push({ field, itemId, index, excerpt: matchExcerpt(text, index) });
    };
    look("title", null, meeting.title, meeting);
    look("language", null, meeting.language, meeting);
    look("source", null, meeting.source, meeting);
    for (const participant of meeting.participants) look("participant", participant.id, participantDisplayName(participant), participant);
    for (const segment of meeting.segments) look("segment", segment.id, segment.text, segment);
    for (const item of meeting.actionItems) look("actionItem", item.id, item.text, item);
    for (const decision of meeting.decisions) look("decision", decision.id, decision.text, decision);
    if (meeting.summary) {
      look("summary", null, meeting.summary.overview, meeting.summary);
      for (const point of meeting.summary.keyPoints) look("summary", null, point, meeting.summary);
    }
    if (matches.length === 0) continue;
    results.push({ meeting, matches, privacyWarnings: privacyWarnings(meeting), audioExplanation: audioExplanation(meeting.audio) });
    if (options.limit !== undefined && results.length >= options.limit) break;
  }
  return results;
}

// Each record's searched texts, folded and joined by a character no query
// holds (a match cannot run from one text into the next), kept per record:
// records are replaced, never edited, when they change.
const joinedTexts = new WeakMap<MeetingRecord, string>();

function joinedFoldedText(meeting: MeetingRecord): string {
  let joined = joinedTexts.get(meeting);
  if (joined === undefined) {
    const texts = [
      meeting.title,
      meeting.language ?? "",
      meeting.source,
      ...meeting.participants.map(participantDisplayName),
      ...meeting.segments.map((s) => s.text),
      ...meeting.actionItems.map((a) => a.text),
      ...meeting.decisions.map((d) => d.text),
      ...(meeting.summary ? [meeting.summary.overview, ...meeting.summary.keyPoints] : []),
    ];
    joined = texts.map(matchFolded).join("\u0000");
    joinedTexts.set(meeting, joined);
  }
  return joined;
}

// The records that match, in order: what `searchMeetings` finds, without
// the matches. The meetings list needs no more, on every keystroke.
export function meetingsMatching(records: readonly MeetingRecord[], query: string): MeetingRecord[] {
  const key = searchKey(query.trim());
  if (key.length === 0 || key.includes("\u0000")) return [];
  return records.filter((meeting) => joinedFoldedText(meeting).includes(key));
}

// Folds the records' texts a slice of time at a time between other work, so
// that the first keystroke of the list's search finds them folded (a
// long-time user's hundreds of hour-long meetings take a second or more).
// Answers the function that stops it.
export function warmMeetingsSearch(
  records: readonly MeetingRecord[],
  options: { sliceMs?: number; now?: () => number; schedule?: (run: () => void) => unknown } = {},
): () => void {
  const sliceMs = options.sliceMs ?? 8;
  const now = options.now ?? (() => performance.now());
  const schedule = options.schedule ?? ((run: () => void) => setTimeout(run, 0));
  let next = 0;
  let stopped = false;
  const slice = () => {
    if (stopped) return;
    const started = now();
    do joinedFoldedText(records[next++]!);
    while (next < records.length && now() - started < sliceMs);
    if (next < records.length) schedule(slice);
  };
  if (records.length > 0) schedule(slice);
  return () => {
    stopped = true;
  };
}
