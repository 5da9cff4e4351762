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
}

function extrasOf(library: Library, key: string): Payload | null {
  const entry = library.personalSync.extras[key];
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

function collectFresh(library: Library, systemLanguages: readonly string[]): Collected {
  const resources = new Map<string, LocalResource>();
  const oversize = new Set<string>();
  const add = (type: ResourceType, id: string, fields: Payload) => {
    const key = resourceKey(type, id);
    const extras = extrasOf(library, key);
    const payload = extras ? { ...extras, ...fields } : fields;
    if (!payloadWithinLimits(payload)) {
      resources.delete(key);
      oversize.add(key);
      return;
    }
    oversize.delete(key);
    resources.set(key, { type, id, payload });
  };

  const language = resolveSpokenLanguage(library.settings.language, systemLanguages);
  const starred = new Set(library.starredDictionaryWords.map((w) => w.toLowerCase()));
  const aliases = Object.entries(library.dictionaryAliases);
  for (const term of dictionaryTerms(library)) {
    const lower = term.toLowerCase();
    const spoken = aliases.find(([alias, written]) => alias.trim() !== "" && written.trim().toLowerCase() === lower)?.[0] ?? "";
    add("dictionary_alias", syncResourceId("term", term), { term, pronunciation: spoken, language, starred: starred.has(lower) ? "true" : "false" });
  }
  for (const s of library.snippets) {
    if (!isUuid(s.id)) continue;
    const id = s.id.toLowerCase();
    add("snippet", id, { id, trigger: s.trigger, content: s.content });
  }
  add("style_profile", "global-style", { kind: "global", style: library.settings.preferredStyle });
  for (const p of library.applicationStyleProfiles)
    add("style_profile", syncResourceId("app", p.bundleIdentifier), {
      kind: "application",
      bundle_id: p.bundleIdentifier,
      application_name: p.applicationName,
      style: p.style,
    });
  for (const p of library.categoryStyleProfiles)
    add("style_profile", syncResourceId("category", p.category), { kind: "category", category: p.category, style: p.style });
  for (const t of library.customTransforms) {
    if (!isUuid(t.id)) continue;
    const id = t.id.toLowerCase();
    add("style_profile", `transform:${id}`, { kind: "transform", id, name: t.name, instruction: t.instruction });
  }
  for (const s of library.writingSamples) {
    if (!isUuid(s.id)) continue;
    const id = s.id.toLowerCase();
    add("style_profile", `sample:${id}`, { kind: "sample", id, title: s.title, text: s.text });
  }
  for (const n of library.notes) {
    if (!isUuid(n.id)) continue;
    const id = n.id.toLowerCase();
    add("scratchpad_note", id, { id, title: n.title, text: n.content, updated_at: isoSeconds(n.updatedAt) });
  }
  return { resources, oversize };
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
