// Personal sync's resources: their types and ids, the payload of each library
// item, the limits, the wire records and the mutation pushed for a change.
import { TovrelinApiError } from "../account/api-error";
import type { Library } from "../library/library";
import { resolveSpokenLanguage } from "../library/languages";
import { sha256, sha256Hex, toHex } from "./sha256";

export const CONTRACT_VERSION = 1;
export const RESOURCE_TYPES = ["dictionary_alias", "snippet", "style_profile", "scratchpad_note"] as const;
export type ResourceType = (typeof RESOURCE_TYPES)[number];
export type Payload = Record<string, string>;

export const PAYLOAD_FIELD_LIMIT = 20;
export const PAYLOAD_VALUE_LIMIT = 12_000;
export const PAYLOAD_TOTAL_LIMIT = 20_000;
export const RESOURCE_ID_LIMIT = 200;

export interface SyncMutation {
  resource_type: ResourceType;
  resource_id: string;
  version: number;
  device_id: string;
  occurred_at: string;
  payload: Payload | null;
  tombstone: { deleted_at: string } | null;
  contract_version: 1;
}

export interface FetchedResource {
  resource_type: ResourceType;
  resource_id: string;
  version: number;
  device_id: string;
  occurred_at: string;
  payload: Payload | null;
  deleted_at: string | null;
}

export interface LocalResource {
  type: ResourceType;
  id: string;
  payload: Payload;
}

export const isResourceType = (value: unknown): value is ResourceType => (RESOURCE_TYPES as readonly unknown[]).includes(value);
export const resourceKey = (type: string, id: string): string => `${type}:${id}`;
// Ids are asked again at every library change: their digests are kept.
const digests = new Map<string, string>();
export function syncResourceId(prefix: string, text: string): string {
  const lower = text.toLowerCase();
  let digest = digests.get(lower);
  if (digest === undefined) {
    if (digests.size >= 100_000) digests.clear();
    digest = sha256Hex(lower);
    digests.set(lower, digest);
  }
  return `${prefix}:${digest}`;
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
export const isUuid = (value: string): boolean => UUID.test(value);
export const isLowerUuid = (value: string): boolean => isUuid(value) && value === value.toLowerCase();

const encoder = new TextEncoder();

export function nameBasedUuid(name: string): string {
  const bytes = sha256(encoder.encode(name)).slice(0, 16);
  bytes[6] = (bytes[6]! & 0x0f) | 0x50;
  bytes[8] = (bytes[8]! & 0x3f) | 0x80;
  const hex = toHex(bytes);
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

function hash32(text: string, seed: number, prime: number): string {
  let h = seed >>> 0;
  for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), prime) >>> 0;
  return h.toString(16).padStart(8, "0");
}

// The id older clients gave an alias; recognised when fetched, never made.
export function aliasResourceId(alias: string): string {
  const encoded = encodeURIComponent(alias);
  if (encoded.length < 190) return `alias:${encoded}`;
  return `alias-hash:${hash32(alias, 0x811c9dc5, 0x01000193)}${hash32(alias, 0xc70f6907, 0x85ebca77)}`;
}

export function isLegacyId(type: ResourceType, id: string): boolean {
  if (type === "dictionary_alias") return !id.startsWith("term:");
  if (type === "snippet" || type === "scratchpad_note") return !isLowerUuid(id);
  return id === "preferred";
}

export function idempotencyKey(deviceId: string, type: string, id: string, version: number): string {
  return `sync:${sha256Hex(`${deviceId}:${type}:${id}:${version}`)}`;
}

export function payloadWithinLimits(payload: Payload): boolean {
  const entries = Object.entries(payload);
  if (entries.length > PAYLOAD_FIELD_LIMIT) return false;
  let total = 0;
  for (const [name, value] of entries) {
    if (value.length > PAYLOAD_VALUE_LIMIT) return false;
    total += name.length + value.length;
  }
  return total <= PAYLOAD_TOTAL_LIMIT;
}

// ISO 8601 UTC to the second: YYYY-MM-DDTHH:MM:SSZ.
export function isoSeconds(time: string): string {
  const ms = Date.parse(time);
  return Number.isNaN(ms) ? time : `${new Date(ms).toISOString().slice(0, 19)}Z`;
}

export const EXTRAS_BUCKET = "~sync";

export interface Collected {
  resources: Map<string, LocalResource>;
  // Items whose payload grew past a limit: left out of sync rather than
  // reported as deleted.
  oversize: Set<string>;
  // The same resources by key and their keys in the map's order: what the
  // engine reads at every change, cheaper to build than the map in the page.
  byKey: Readonly<Record<string, LocalResource>>;
  keys: readonly string[];
  // Set when no item is left out, none has stored extras and no key repeats:
  // the keys are then the sections' keys in order, and a change can be told
  // from the sections that differ.
  sections: readonly (readonly SectionEntry[])[] | null;
}

export interface SectionEntry extends LocalResource {
  key: string;
}

function extrasOf(extras: Record<string, unknown>, key: string): Payload | null {
  const entry = extras[key];
  if (key === EXTRAS_BUCKET || typeof entry !== "object" || entry === null) return null;
  const fields: Payload = {};
  for (const [name, value] of Object.entries(entry as Record<string, unknown>)) if (typeof value === "string") fields[name] = value;
  return fields;
}

// The dictionary's terms: words then alias values, first written form of each
// case-insensitive text kept.
export function dictionaryTerms(library: Library): string[] {
  const seen = new Set<string>();
  const terms: string[] = [];
  for (const raw of [...library.dictionaryWords, ...Object.values(library.dictionaryAliases)]) {
    const term = raw.trim();
    if (term === "" || seen.has(term.toLowerCase())) continue;
    seen.add(term.toLowerCase());
    terms.push(term);
  }
  return terms;
}

// A library is an immutable value: its resources are worked out once.
const collected = new WeakMap<Library, { languages: string; result: Collected }>();

export function collectLocalResources(library: Library, systemLanguages: readonly string[] = []): Collected {
  const languages = systemLanguages.join(",");
  const known = collected.get(library);
  if (known && known.languages === languages) return known.result;
  const result = collectFresh(library, systemLanguages);
  collected.set(library, { languages, result });
  return result;
}

// One item's resource before the stored extras are laid under it, with
// whether it is within the limits so.
interface Entry extends SectionEntry {
  within: boolean;
}

function entry(type: ResourceType, id: string, payload: Payload): Entry {
  return { key: resourceKey(type, id), type, id, payload, within: payloadWithinLimits(payload) };
}

const sameList = (a: readonly unknown[], b: readonly unknown[]) => a.length === b.length && a.every((v, i) => v === b[i]);

// A change touches one list of the library and within it a few items: the
// entries of the others are kept. An entry is used again only while the
// values it was made from are the same, so an item changed in place is not
// missed.
const itemEntries = new WeakMap<object, { from: readonly unknown[]; entry: Entry | null }>();
function entriesOf<T extends object>(section: string, items: readonly T[], sources: (item: T) => readonly unknown[], make: (item: T) => Entry | null): Entry[] {
  const entries: Entry[] = [];
  for (const item of items) {
    const from = sources(item);
    let known = itemEntries.get(item);
    if (!known || !sameList(known.from, from)) itemEntries.set(item, (known = { from, entry: make(item) }));
    if (known.entry) entries.push(known.entry);
  }
  return stable(section, entries);
}

// The last entries of each section: the same entries answer the same array,
// which lets the assembly below see that nothing changed.
const lastSections = new Map<string, Entry[]>();
function stable(section: string, entries: Entry[]): Entry[] {
  const last = lastSections.get(section);
  if (last && sameList(last, entries)) return last;
  lastSections.set(section, entries);
  return entries;
}

// The terms as last worked out, by term: a term edit leaves the others'
// entries. With the words it came from, and how often each lower-cased text
// occurs among words and spoken forms' terms, so that a word changed to a
// text found nowhere else replaces its own entry alone.
interface Terms {
  words: readonly string[];
  rest: readonly unknown[];
  entries: Entry[];
  byTerm: Map<string, Entry>;
  counts: Map<string, number>;
  // Each word gives the term at its own place: none is blank or repeats an earlier one.
  wordsInPlace: boolean;
  starred: Set<string>;
  spokenFor: Map<string, string>;
}
let lastTerms: Terms | null = null;

function termEntry(term: string, language: string, starred: Set<string>, spokenFor: Map<string, string>, previous?: Map<string, Entry>): Entry {
  const lower = term.toLowerCase();
  const pronunciation = spokenFor.get(lower) ?? "";
  const isStarred = starred.has(lower) ? "true" : "false";
  const old = previous?.get(term);
  return old && old.payload.pronunciation === pronunciation && old.payload.language === language && old.payload.starred === isStarred
    ? old
    : entry("dictionary_alias", syncResourceId("term", term), { term, pronunciation, language, starred: isStarred });
}

// Only the words changed, each removed text occurring once and each added
// one nowhere: the same entries with the changed words' swapped.
function termsByWords(last: Terms, words: readonly string[], language: string): Terms | null {
  if (!last.wordsInPlace) return null;
  const { start, end } = sharedEnds(last.words, words);
  const removed = last.words.slice(start, last.words.length - end).map((w) => w.trim());
  const added = words.slice(start, words.length - end).map((w) => w.trim());
  const lowerRemoved = removed.map((t) => t.toLowerCase());
  const lowerAdded = added.map((t) => t.toLowerCase());
  if (lowerRemoved.some((l) => last.counts.get(l) !== 1)) return null;
  const fresh = new Set(lowerAdded);
  if (fresh.size !== added.length || added.some((t) => t === "") || lowerAdded.some((l) => last.counts.has(l) && !lowerRemoved.includes(l))) return null;
  const { counts, byTerm, starred, spokenFor } = last;
  for (const l of lowerRemoved) counts.delete(l);
  for (const t of removed) byTerm.delete(t);
  const made = added.map((term) => {
    counts.set(term.toLowerCase(), 1);
    const e = termEntry(term, language, starred, spokenFor);
    byTerm.set(term, e);
    return e;
  });
  const entries = [...last.entries.slice(0, start), ...made, ...last.entries.slice(start + removed.length)];
  return { ...last, words: words.slice(), entries: stable("terms", entries) };
}

function termEntries(library: Library, language: string): Entry[] {
  const rest = [language, library.starredDictionaryWords.length, ...library.starredDictionaryWords, ...Object.entries(library.dictionaryAliases).flat()];
  if (lastTerms && sameList(lastTerms.rest, rest)) {
    if (sameList(lastTerms.words, library.dictionaryWords)) return lastTerms.entries;
    const swapped = termsByWords(lastTerms, library.dictionaryWords, language);
    lastTerms = null;
    if (swapped) return (lastTerms = swapped).entries;
  }
  const starred = new Set(library.starredDictionaryWords.map((w) => w.toLowerCase()));
  // The first spoken form that is not blank, by the written term it gives.
  const spokenFor = new Map<string, string>();
  for (const [alias, written] of Object.entries(library.dictionaryAliases)) {
    if (alias.trim() === "") continue;
    const lower = written.trim().toLowerCase();
    if (!spokenFor.has(lower)) spokenFor.set(lower, alias);
  }
  const counts = new Map<string, number>();
  for (const raw of [...library.dictionaryWords, ...Object.values(library.dictionaryAliases)]) {
    const lower = raw.trim().toLowerCase();
    if (lower !== "") counts.set(lower, (counts.get(lower) ?? 0) + 1);
  }
  const previous = lastTerms?.byTerm;
  const byTerm = new Map<string, Entry>();
  const entries: Entry[] = [];
  for (const term of dictionaryTerms(library)) {
    const made = termEntry(term, language, starred, spokenFor, previous);
    byTerm.set(term, made);
    entries.push(made);
  }
  const seen = new Set<string>();
  const wordsInPlace = library.dictionaryWords.every((w) => {
    const lower = w.trim().toLowerCase();
    if (lower === "" || seen.has(lower)) return false;
    seen.add(lower);
    return true;
  });
  lastTerms = { words: library.dictionaryWords.slice(), rest, entries: stable("terms", entries), byTerm, counts, wordsInPlace, starred, spokenFor };
  return lastTerms.entries;
}

const globalStyles = new Map<string, Entry>();
function globalStyleEntry(style: string): Entry {
  let made = globalStyles.get(style);
  if (!made) globalStyles.set(style, (made = entry("style_profile", "global-style", { kind: "global", style })));
  return made;
}

function collectFresh(library: Library, systemLanguages: readonly string[]): Collected {
  const language = resolveSpokenLanguage(library.settings.language, systemLanguages);
  const uuidItem =
    <T extends { id: string }>(make: (item: T, id: string) => Entry) =>
    (item: T): Entry | null =>
      isUuid(item.id) ? make(item, item.id.toLowerCase()) : null;
  const sections: Entry[][] = [
    termEntries(library, language),
    entriesOf(
      "snippets",
      library.snippets,
      (s) => [s.id, s.trigger, s.content],
      uuidItem((s, id) => entry("snippet", id, { id, trigger: s.trigger, content: s.content })),
    ),
    stable("global", [globalStyleEntry(library.settings.preferredStyle)]),
    entriesOf(
      "applications",
      library.applicationStyleProfiles,
      (p) => [p.bundleIdentifier, p.applicationName, p.style],
      (p) =>
        entry("style_profile", syncResourceId("app", p.bundleIdentifier), {
          kind: "application",
          bundle_id: p.bundleIdentifier,
          application_name: p.applicationName,
          style: p.style,
        }),
    ),
    entriesOf(
      "categories",
      library.categoryStyleProfiles,
      (p) => [p.category, p.style],
      (p) => entry("style_profile", syncResourceId("category", p.category), { kind: "category", category: p.category, style: p.style }),
    ),
    entriesOf(
      "transforms",
      library.customTransforms,
      (t) => [t.id, t.name, t.instruction],
      uuidItem((t, id) => entry("style_profile", `transform:${id}`, { kind: "transform", id, name: t.name, instruction: t.instruction })),
    ),
    entriesOf(
      "samples",
      library.writingSamples,
      (s) => [s.id, s.title, s.text],
      uuidItem((s, id) => entry("style_profile", `sample:${id}`, { kind: "sample", id, title: s.title, text: s.text })),
    ),
    entriesOf(
      "notes",
      library.notes,
      (n) => [n.id, n.title, n.content, n.updatedAt],
      uuidItem((n, id) => entry("scratchpad_note", id, { id, title: n.title, text: n.content, updated_at: isoSeconds(n.updatedAt) })),
    ),
  ];
  return assemble(sections, library.personalSync.extras);
}

// The same sections under the same extras give the same resources: a library
// that differs only in its bookkeeping, as after a push, costs nothing more.
let lastAssembled: { sections: Entry[][]; extras: unknown[]; result: Collected } | null = null;

// The keys of a section, each once; handed on to the section that follows it
// so that a change updates them by its few items.
const sectionKeys = new WeakMap<readonly Entry[], Set<string>>();
function keysOfSection(section: readonly Entry[]): Set<string> | null {
  let keys = sectionKeys.get(section);
  if (!keys) {
    keys = new Set(section.map((e) => e.key));
    if (keys.size !== section.length) return null;
    sectionKeys.set(section, keys);
  }
  return keys;
}

// The ends two versions of a section share, entry for entry.
export function sharedEnds<T>(a: readonly T[], b: readonly T[]): { start: number; end: number } {
  const most = Math.min(a.length, b.length);
  let start = 0;
  while (start < most && a[start] === b[start]) start++;
  let end = 0;
  while (end < most - start && a[a.length - 1 - end] === b[b.length - 1 - end]) end++;
  return { start, end };
}

// The sections of the last plain assembly with a few items changed, none
// left out and no key repeated: the keys follow from the sections alone.
function followsPlainly(last: readonly (readonly Entry[])[] | null, sections: Entry[][]): boolean {
  if (!last || last.length !== sections.length) return false;
  for (let i = 0; i < sections.length; i++) {
    const was = last[i]!;
    const is = sections[i]!;
    if (was === is) continue;
    const keys = keysOfSection(was);
    if (!keys) return false;
    const { start, end } = sharedEnds(was, is);
    for (let k = start; k < is.length - end; k++) if (!is[k]!.within) return false;
    sectionKeys.delete(was);
    for (let k = start; k < was.length - end; k++) keys.delete(was[k]!.key);
    for (let k = start; k < is.length - end; k++) {
      if (keys.has(is[k]!.key)) return false;
      keys.add(is[k]!.key);
    }
    sectionKeys.set(is, keys);
  }
  return true;
}

function plainResult(sections: Entry[][]): Collected {
  let keys: string[] | null = null;
  let byKey: Record<string, LocalResource> | null = null;
  let resources: Map<string, LocalResource> | null = null;
  return {
    get keys() {
      keys ??= sections.flatMap((section) => section.map((e) => e.key));
      return keys;
    },
    get byKey() {
      if (!byKey) {
        byKey = Object.create(null) as Record<string, LocalResource>;
        for (const section of sections) for (const e of section) byKey[e.key] = e;
      }
      return byKey;
    },
    get resources() {
      resources ??= new Map(sections.flatMap((section) => section.map((e) => [e.key, e] as const)));
      return resources;
    },
    oversize: new Set(),
    sections,
  };
}

function assemble(sections: Entry[][], extrasObject: Record<string, unknown>): Collected {
  const extras = Object.entries(extrasObject).flat();
  if (lastAssembled && sameList(lastAssembled.extras, extras) && sameList(lastAssembled.sections, sections)) return lastAssembled.result;
  const byKey: Record<string, LocalResource> = Object.create(null) as Record<string, LocalResource>;
  let keys: string[] = [];
  const oversize = new Set<string>();
  const storedExtras: Record<string, Payload> = Object.create(null) as Record<string, Payload>;
  let anyStored = false;
  for (const key of Object.keys(extrasObject)) {
    const fields = extrasOf(extrasObject, key);
    if (fields) {
      storedExtras[key] = fields;
      anyStored = true;
    }
  }
  if (!anyStored && followsPlainly(lastAssembled?.result.sections ? lastAssembled.sections : null, sections)) {
    const result = plainResult(sections);
    lastAssembled = { sections, extras, result };
    return result;
  }
  // An item left out and then given again moves to the end, as in a map.
  let moved = false;
  let count = 0;
  for (const section of sections)
    for (const e of section) {
      count += 1;
      const stored = anyStored ? storedExtras[e.key] : undefined;
      const payload = stored ? { ...stored, ...e.payload } : e.payload;
      if (!(stored ? payloadWithinLimits(payload) : e.within)) {
        if (e.key in byKey) {
          delete byKey[e.key];
          moved = true;
        }
        oversize.add(e.key);
        continue;
      }
      if (oversize.size > 0 && oversize.delete(e.key)) moved = true;
      if (!(e.key in byKey)) keys.push(e.key);
      byKey[e.key] = stored ? { type: e.type, id: e.id, payload } : e;
    }
  if (moved) {
    const order = new Map<string, true>();
    for (const section of sections)
      for (const e of section) {
        const stored = anyStored ? storedExtras[e.key] : undefined;
        if (stored ? payloadWithinLimits({ ...stored, ...e.payload }) : e.within) order.set(e.key, true);
        else order.delete(e.key);
      }
    keys = [...order.keys()];
  }
  let resources: Map<string, LocalResource> | null = null;
  const result: Collected = {
    get resources() {
      resources ??= new Map(keys.map((key) => [key, byKey[key]!]));
      return resources;
    },
    oversize,
    byKey,
    keys,
    sections: !anyStored && oversize.size === 0 && keys.length === count ? sections : null,
  };
  lastAssembled = { sections, extras, result };
  return result;
}

const INVALID = "Ressource de synchronisation invalide.";

export function buildMutation(fields: {
  type: string;
  id: string;
  version: number;
  deviceId: string;
  occurredAt?: string;
  payload: Payload | null;
  tombstone: { deleted_at: string } | null;
}): SyncMutation {
  if (!isResourceType(fields.type)) throw new TovrelinApiError("Type de ressource de synchronisation inconnu.");
  if (fields.id === "" || fields.id.length > RESOURCE_ID_LIMIT || !Number.isSafeInteger(fields.version) || fields.version < 1 || fields.deviceId === "")
    throw new TovrelinApiError(INVALID);
  if ((fields.payload === null) === (fields.tombstone === null)) throw new TovrelinApiError("Une ressource doit contenir des données ou une suppression.");
  return {
    resource_type: fields.type,
    resource_id: fields.id,
    version: fields.version,
    device_id: fields.deviceId,
    occurred_at: fields.occurredAt ?? new Date().toISOString(),
    payload: fields.payload,
    tombstone: fields.tombstone,
    contract_version: 1,
  };
}

const parsesAsDate = (value: unknown): value is string => typeof value === "string" && !Number.isNaN(Date.parse(value));

export function readFetchedResource(value: unknown): FetchedResource | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const r = value as Record<string, unknown>;
  if (!isResourceType(r.resource_type)) return null;
  if (typeof r.resource_id !== "string" || r.resource_id.length < 1 || r.resource_id.length > RESOURCE_ID_LIMIT) return null;
  if (typeof r.version !== "number" || !Number.isSafeInteger(r.version) || r.version < 1) return null;
  if (typeof r.device_id !== "string" || r.device_id === "") return null;
  if (!parsesAsDate(r.occurred_at)) return null;
  let payload: Payload | null = null;
  if (r.payload !== null) {
    if (typeof r.payload !== "object" || Array.isArray(r.payload)) return null;
    payload = {};
    for (const [name, field] of Object.entries(r.payload as Record<string, unknown>)) {
      if (typeof field !== "string" || field.length > PAYLOAD_VALUE_LIMIT) return null;
      payload[name] = field;
    }
  }
  if (r.deleted_at !== null && !parsesAsDate(r.deleted_at)) return null;
  if ((payload === null) === (r.deleted_at === null)) return null;
  return {
    resource_type: r.resource_type,
    resource_id: r.resource_id,
    version: r.version,
    device_id: r.device_id,
    occurred_at: r.occurred_at,
    payload,
    deleted_at: r.deleted_at,
  };
}

// A pending mutation as stored in the library (read back leniently).
export function readStoredMutation(value: unknown): SyncMutation | null {
  if (typeof value !== "object" || value === null) return null;
  const m = value as Record<string, unknown>;
  if (!isResourceType(m.resource_type) || typeof m.resource_id !== "string" || typeof m.version !== "number" || typeof m.device_id !== "string") return null;
  return value as SyncMutation;
}
