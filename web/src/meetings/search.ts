// Accent- and case-insensitive search over every text of a meeting, with the
// folding the text pipeline compares words with.
import { matchForm } from "../text/notions";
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
  const folded = searchKey(query.trim());
  if (folded.length === 0) return [];
  const enabled = new Set<SearchField>(options.fields ?? SEARCH_FIELDS);
  const results: SearchResult[] = [];
  for (const meeting of records) {
    const matches: SearchMatch[] = [];
    const look = (field: SearchField, itemId: string | null, text: string | null | undefined) => {
      if (!enabled.has(field) || !text) return;
      const index = findFolded(text, folded);
      if (index >= 0) matches.push({ field, itemId, index, excerpt: matchExcerpt(text, index) });
    };
    look("title", null, meeting.title);
    look("language", null, meeting.language);
    look("source", null, meeting.source);
    for (const participant of meeting.participants) look("participant", participant.id, participantDisplayName(participant));
    for (const segment of meeting.segments) look("segment", segment.id, segment.text);
    for (const item of meeting.actionItems) look("actionItem", item.id, item.text);
    for (const decision of meeting.decisions) look("decision", decision.id, decision.text);
    if (meeting.summary) {
      look("summary", null, meeting.summary.overview);
      for (const point of meeting.summary.keyPoints) look("summary", null, point);
    }
    if (matches.length === 0) continue;
    results.push({ meeting, matches, privacyWarnings: privacyWarnings(meeting), audioExplanation: audioExplanation(meeting.audio) });
    if (options.limit !== undefined && results.length >= options.limit) break;
  }
  return results;
}
