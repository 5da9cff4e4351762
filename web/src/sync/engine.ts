// The library's side of personal sync: ids made canonical, a change turned
// into versioned mutations, and fetched resources merged with their version
// rules. Pure functions over the library; the runs live in personal-sync.ts.
import { type Library, type Note, NOTE_VERSION_LIMIT, type Snippet } from "../library/library";
import { APPLICATION_CATEGORIES, WRITING_STYLES, isOneOf, normalizeWritingStyle } from "../library/settings";
import { type WorkspacePolicy, personalSyncAllowed } from "../team/policy";
import {
  EXTRAS_BUCKET,
  type FetchedResource,
  type LocalResource,
  type Payload,
  type ResourceType,
  type SectionEntry,
  type SyncMutation,
  aliasResourceId,
  buildMutation,
  collectLocalResources,
  isLegacyId,
  isLowerUuid,
  isResourceType,
  isUuid,
  nameBasedUuid,
  readStoredMutation,
  resourceKey,
  sharedEnds,
  syncResourceId,
} from "./contract";

export interface EngineOptions {
  uuid(): string;
  systemLanguages: readonly string[];
}

const syncAllowed = (policy: WorkspacePolicy | null) => policy === null || personalSyncAllowed(policy);

type Bucket = Record<string, string>;

function bucketOf(library: Library): Bucket {
  const raw = library.personalSync.extras[EXTRAS_BUCKET];
  const bucket: Bucket = {};
  if (typeof raw === "object" && raw !== null) for (const [k, v] of Object.entries(raw as Record<string, unknown>)) if (typeof v === "string") bucket[k] = v;
  return bucket;
}

function withBucket(extras: Record<string, unknown>, bucket: Bucket): Record<string, unknown> {
  const next = { ...extras };
  if (Object.keys(bucket).length > 0) next[EXTRAS_BUCKET] = bucket;
  else delete next[EXTRAS_BUCKET];
  return next;
}

const knownVersion = (versions: Record<string, unknown>, key: string): number => {
  const v = versions[key];
  return typeof v === "number" && Number.isSafeInteger(v) && v >= 1 ? v : 0;
};

// On this host an application style names a program unless its identifier
// is a reverse-domain id ("com.example.editor"), which no executable here is.
export function namesProgram(identifier: string): boolean {
  if (identifier.toLowerCase().endsWith(".exe")) return true;
  return !/^[a-z][a-z]*(\.[a-z0-9_-]+){2,}$/i.test(identifier);
}

export function normalizeLibraryIds(library: Library, uuid: () => string): Library {
  let changed = false;
  const bucket = bucketOf(library);
  let bucketChanged = false;

  const renameAll = <T extends { id: string }>(items: T[], prefix: string): T[] => {
    const given = new Set<string>();
    let any = false;
    const out = items.map((item) => {
      if (isLowerUuid(item.id)) return item;
      const fresh = isUuid(item.id) ? item.id.toLowerCase() : nameBasedUuid(`${prefix}:${item.id}`);
      if (given.has(fresh) || items.some((other) => other !== item && other.id.toLowerCase() === fresh)) return item;
      given.add(fresh);
      any = true;
      return { ...item, id: fresh };
    });
    if (any) changed = true;
    return any ? out : items;
  };
  const snippets = renameAll<Snippet>(library.snippets, "snippet");
  const customTransforms = renameAll(library.customTransforms, "transform");
  const writingSamples = renameAll(library.writingSamples, "sample");

  let notes = library.notes;
  if (library.notes.some((n) => !isLowerUuid(n.id))) {
    const kept: Note[] = [];
    for (const note of library.notes) {
      if (isLowerUuid(note.id)) {
        kept.push(note);
        continue;
      }
      if (isUuid(note.id)) {
        kept.push({ ...note, id: note.id.toLowerCase() });
        continue;
      }
      const mapped = bucket[`note:${note.id}`];
      if (mapped) {
        kept.push({ ...note, id: mapped });
        continue;
      }
      const twin = note.content.trim() !== "" ? library.notes.find((o) => isUuid(o.id) && o.content === note.content && o.title === note.title) : undefined;
      if (twin) {
        bucket[`note:${note.id}`] = twin.id.toLowerCase();
        bucketChanged = true;
        continue;
      }
      const fresh = uuid().toLowerCase();
      bucket[`note:${note.id}`] = fresh;
      bucketChanged = true;
      kept.push({ ...note, id: fresh });
    }
    notes = kept;
    changed = true;
  }
  if (!changed && !bucketChanged) return library;
  const personalSync = bucketChanged ? { ...library.personalSync, extras: withBucket(library.personalSync.extras, bucket) } : library.personalSync;
  return { ...library, snippets, customTransforms, writingSamples, notes, personalSync };
}

function samePayload(type: ResourceType, a: Payload, b: Payload): boolean {
  if (a === b) return true;
  const ignored = type === "dictionary_alias" ? "language" : null;
  let count = 0;
  for (const name in a) {
    if (name === ignored) continue;
    if (a[name] !== b[name] || !Object.hasOwn(b, name)) return false;
    count += 1;
  }
  for (const name in b) if (name !== ignored) count -= 1;
  return count === 0;
}

export function pendingOf(library: Library): SyncMutation[] {
  return library.personalSync.pendingMutations.map(readStoredMutation).filter((m): m is SyncMutation => m !== null);
}

// Object.assign: faster than a spread or a for-in copy for a map of
// thousands of keys in the page's engine.
function copyOf(record: Record<string, unknown>): Record<string, unknown> {
  return Object.assign({}, record);
}

function isLegacyKey(key: string): boolean {
  const colon = key.indexOf(":");
  const type = key.slice(0, colon);
  return isResourceType(type) && isLegacyId(type, key.slice(colon + 1));
}

// The keys with a legacy id among a versions map's, in its order. A map is
// never changed once in a library (each change copies it), so its list is
// kept with it; the copy made for a change gets its list from the change.
const legacyKeys = new WeakMap<object, string[]>();
function legacyKeysOf(versions: Record<string, unknown>): string[] {
  let keys = legacyKeys.get(versions);
  if (!keys) {
    keys = Object.keys(versions).filter(isLegacyKey);
    legacyKeys.set(versions, keys);
  }
  return keys;
}

// Sections whose every key had a version and no deletion mark in the given
// versions map and marks: as after a change recorded over them. Their keys
// need no look-up while those stay.
const settled = new WeakMap<object, { versions: object; dead: string }>();

export interface ComputedChange {
  library: Library;
  mutations: SyncMutation[];
  // Keys of items too large to sync, left out without being deleted elsewhere.
  oversize: string[];
}

export function computeSyncMutations(previous: Library, next: Library, now: string, policy: WorkspacePolicy | null, options: EngineOptions): ComputedChange {
  const sync = next.personalSync;
  if (!next.settings.personalSyncEnabled || !sync.workspaceId || !sync.deviceId || !syncAllowed(policy)) return { library: next, mutations: [], oversize: [] };
  const normalized = normalizeLibraryIds(next, options.uuid);
  const before = collectLocalResources(previous, options.systemLanguages);
  const after = collectLocalResources(normalized, options.systemLanguages);
  const has = (collected: typeof before, key: string) => key in collected.byKey;
  const oversized = (key: string) => after.oversize.size > 0 && after.oversize.has(key);
  const known = normalized.personalSync.versions;
  // Copied at the first version written: a library with nothing to push
  // costs no copy of its versions.
  let versions = known;
  const bucket = bucketOf(normalized);
  const deadKeys: Record<string, true> = Object.create(null) as Record<string, true>;
  const deadList: string[] = [];
  for (const name in bucket)
    if (name.startsWith("dead:") && bucket[name] === "1") {
      deadKeys[name.slice(5)] = true;
      deadList.push(name);
    }
  const deadMarks = deadList.join("\n");
  const dead = (key: string) => deadKeys[key] === true;
  const pending = pendingOf(normalized);
  const pendingKeys = new Set(pending.map((m) => resourceKey(m.resource_type, m.resource_id)));
  const mutations: SyncMutation[] = [];
  const legacy = [...legacyKeysOf(known)];

  const emit = (type: ResourceType, id: string, payload: Payload | null) => {
    const key = resourceKey(type, id);
    const version = knownVersion(versions, key) + 1;
    if (versions === known) versions = copyOf(known);
    if (!Object.hasOwn(known, key) && isLegacyKey(key)) legacy.push(key);
    versions[key] = version;
    if (payload) {
      delete bucket[`dead:${key}`];
      delete deadKeys[key];
    } else {
      bucket[`dead:${key}`] = "1";
      deadKeys[key] = true;
    }
    mutations.push(buildMutation({ type, id, version, deviceId: sync.deviceId, occurredAt: now, payload, tombstone: payload ? null : { deleted_at: now } }));
  };

  // Each key of either side once, in the order of the previous side, then
  // the next side's new ones, then the new oversize ones.
  const visit = (key: string) => {
    // Grown past a limit: kept on this device, never reported as deleted.
    if (oversized(key)) return;
    const was: LocalResource | undefined = before.byKey[key];
    const is: LocalResource | undefined = after.byKey[key];
    if (was && is && samePayload(is.type, was.payload, is.payload) && knownVersion(versions, key) > 0 && !dead(key)) return;
    if (is) emit(is.type, is.id, is.payload);
    else if (was && !dead(key)) emit(was.type, was.id, null);
  };
  if (before.sections && after.sections && before.sections.length === after.sections.length) {
    // Keys never repeat and none is left out: only the middle of a section
    // that differs can hold a change, its ends are the same entries.
    const was = before.sections;
    const is = after.sections;
    const middles = was.map((section, i) => (section === is[i] ? null : sharedEnds(section, is[i]!)));
    const changed = new Map<string, SectionEntry>();
    middles.forEach((middle, i) => {
      if (middle) for (let k = middle.start; k < is[i]!.length - middle.end; k++) changed.set(is[i]![k]!.key, is[i]![k]!);
    });
    const gone = new Set<string>();
    was.forEach((section, i) => {
      const middle = middles[i];
      const proof = settled.get(section);
      const whole = !proof || proof.versions !== known || proof.dead !== deadMarks;
      const from = whole || !middle ? 0 : middle.start;
      const to = whole ? section.length : middle ? section.length - middle.end : 0;
      for (let k = from; k < to; k++) {
        const e = section[k]!;
        const inMiddle = middle !== null && k >= middle.start && k < section.length - middle.end;
        if (inMiddle) gone.add(e.key);
        const now: LocalResource | undefined = inMiddle ? changed.get(e.key) : e;
        if (now && samePayload(now.type, e.payload, now.payload) && knownVersion(versions, e.key) > 0 && !dead(e.key)) continue;
        if (now) emit(now.type, now.id, now.payload);
        else if (!dead(e.key)) emit(e.type, e.id, null);
      }
    });
    for (const [key, e] of changed) if (!gone.has(key)) emit(e.type, e.id, e.payload);
  } else {
    for (const key of before.keys) visit(key);
    for (const key of after.keys) if (!has(before, key)) visit(key);
    for (const key of after.oversize) if (!has(before, key) && !has(after, key)) visit(key);
  }
  for (const key of legacy) {
    if (knownVersion(versions, key) === 0) continue;
    if (has(after, key) || dead(key) || pendingKeys.has(key) || mutations.some((m) => resourceKey(m.resource_type, m.resource_id) === key)) continue;
    const colon = key.indexOf(":");
    emit(key.slice(0, colon) as ResourceType, key.slice(colon + 1), null);
  }
  if (versions !== known) legacyKeys.set(versions, legacy);
  // Every key of the new side now has a version and no deletion mark.
  const marks = Object.keys(bucket)
    .filter((name) => name.startsWith("dead:") && bucket[name] === "1")
    .join("\n");
  if (after.sections) for (const section of after.sections) settled.set(section, { versions, dead: marks });

  const oversize = [...after.oversize];
  if (mutations.length === 0 && normalized === next) return { library: next, mutations, oversize };
  const replaced = new Set(mutations.map((m) => resourceKey(m.resource_type, m.resource_id)));
  const pendingMutations = [...pending.filter((m) => !replaced.has(resourceKey(m.resource_type, m.resource_id))), ...mutations];
  return {
    library: {
      ...normalized,
      personalSync: { ...normalized.personalSync, versions, extras: withBucket(normalized.personalSync.extras, bucket), pendingMutations },
    },
    mutations,
    oversize,
  };
}

const KNOWN_FIELDS: Record<string, readonly string[]> = {
  dictionary_alias: ["term", "pronunciation", "language", "starred", "alias", "replacement"],
  snippet: ["id", "trigger", "content"],
  scratchpad_note: ["id", "title", "text", "updated_at", "content"],
  global: ["kind", "style"],
  application: ["kind", "bundle_id", "application_name", "style"],
  category: ["kind", "category", "style"],
  transform: ["kind", "id", "name", "instruction"],
  sample: ["kind", "id", "title", "text"],
  other: ["kind", "name"],
};

function unknownFields(type: ResourceType, payload: Payload): Payload {
  const kind = payload.kind;
  const known =
    type === "style_profile" ? (KNOWN_FIELDS[kind !== undefined && Object.hasOwn(KNOWN_FIELDS, kind) ? kind : "other"] ?? []) : (KNOWN_FIELDS[type] ?? []);
  const extra: Payload = {};
  for (const [name, value] of Object.entries(payload)) if (!known.includes(name)) extra[name] = value;
  return extra;
}

const knownStyle = (v: string | undefined): v is string => v !== undefined && isOneOf(WRITING_STYLES, v);
const filled = (v: string | undefined): v is string => v !== undefined && v !== "";
const sameText = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

function samePushed(mutation: SyncMutation, resource: FetchedResource): boolean {
  if (mutation.payload === null || resource.payload === null) return mutation.payload === resource.payload;
  return samePayload(resource.resource_type, mutation.payload, resource.payload);
}

export function mergeRemoteResources(library: Library, resources: readonly FetchedResource[], policy: WorkspacePolicy | null, now: string): Library {
  if (!syncAllowed(policy)) return library;
  const l = {
    dictionaryWords: [...library.dictionaryWords],
    dictionaryAliases: { ...library.dictionaryAliases },
    starred: [...library.starredDictionaryWords],
    snippets: [...library.snippets],
    notes: [...library.notes],
    applicationStyleProfiles: [...library.applicationStyleProfiles],
    categoryStyleProfiles: [...library.categoryStyleProfiles],
    customTransforms: [...library.customTransforms],
    writingSamples: [...library.writingSamples],
    preferredStyle: library.settings.preferredStyle,
  };
  const versions = { ...library.personalSync.versions };
  const extras = { ...library.personalSync.extras };
  const bucket = bucketOf(library);
  const pending = new Map(pendingOf(library).map((m) => [resourceKey(m.resource_type, m.resource_id), m]));
  const deviceId = library.personalSync.deviceId;

  const ordered = [
    ...resources.filter((r) => isLegacyId(r.resource_type, r.resource_id)),
    ...resources.filter((r) => !isLegacyId(r.resource_type, r.resource_id)),
  ];
  for (const r of ordered) {
    if (!Number.isSafeInteger(r.version) || r.version < 1) continue;
    const key = resourceKey(r.resource_type, r.resource_id);
    const own = pending.get(key);
    if (own && r.version >= own.version) {
      pending.delete(key);
      if (r.device_id === deviceId && r.version === own.version) continue;
      // Another device changed it from the same version: this device's
      // change is re-based above theirs instead of vanishing.
      if (r.version === own.version && !samePushed(own, r)) {
        const version = r.version + 1;
        versions[key] = version;
        pending.set(key, { ...own, version, occurred_at: now, ...(own.tombstone ? { tombstone: { deleted_at: now } } : {}) });
        continue;
      }
    } else if (r.version <= knownVersion(versions, key)) continue;

    const applied = r.payload === null ? (applyDeletion(l, bucket, r, key), true) : applyLive(l, bucket, versions, r, key);
    if (!applied) continue;
    versions[key] = r.version;
    if (r.payload === null) {
      bucket[`dead:${key}`] = "1";
      delete extras[key];
    } else {
      delete bucket[`dead:${key}`];
      if (!isLegacyId(r.resource_type, r.resource_id)) {
        const unknown = unknownFields(r.resource_type, r.payload);
        if (Object.keys(unknown).length > 0) extras[key] = unknown;
        else delete extras[key];
      }
    }
  }

  return {
    ...library,
    dictionaryWords: l.dictionaryWords,
    dictionaryAliases: l.dictionaryAliases,
    starredDictionaryWords: l.starred,
    snippets: l.snippets,
    notes: l.notes,
    applicationStyleProfiles: l.applicationStyleProfiles,
    categoryStyleProfiles: l.categoryStyleProfiles,
    customTransforms: l.customTransforms,
    writingSamples: l.writingSamples,
    settings: l.preferredStyle === library.settings.preferredStyle ? library.settings : { ...library.settings, preferredStyle: l.preferredStyle },
    personalSync: {
      ...library.personalSync,
      versions,
      extras: withBucket(extras, bucket),
      pendingMutations: [...pending.values()],
      lastSyncedAt: now,
    },
  };
}

type Working = {
  dictionaryWords: string[];
  dictionaryAliases: Record<string, string>;
  starred: string[];
  snippets: Snippet[];
  notes: Note[];
  applicationStyleProfiles: Library["applicationStyleProfiles"];
  categoryStyleProfiles: Library["categoryStyleProfiles"];
  customTransforms: Library["customTransforms"];
  writingSamples: Library["writingSamples"];
  preferredStyle: Library["settings"]["preferredStyle"];
};

function applyDeletion(l: Working, bucket: Bucket, r: FetchedResource, key: string): void {
  const id = r.resource_id;
  switch (r.resource_type) {
    case "dictionary_alias": {
      if (id.startsWith("term:")) {
        const gone = new Set<string>();
        l.dictionaryWords = l.dictionaryWords.filter((w) => (syncResourceId("term", w.trim()) === id ? (gone.add(w.toLowerCase()), false) : true));
        for (const [alias, written] of Object.entries(l.dictionaryAliases))
          if (syncResourceId("term", written.trim()) === id) {
            gone.add(written.toLowerCase());
            delete l.dictionaryAliases[alias];
          }
        l.starred = l.starred.filter((w) => !gone.has(w.toLowerCase()) && syncResourceId("term", w.trim()) !== id);
      } else {
        for (const alias of Object.keys(l.dictionaryAliases)) if (aliasResourceId(alias) === id) delete l.dictionaryAliases[alias];
      }
      return;
    }
    case "snippet":
      l.snippets = l.snippets.filter((s) => !sameText(s.id, id));
      return;
    case "scratchpad_note":
      if (!isLegacyId("scratchpad_note", id)) l.notes = l.notes.filter((n) => !sameText(n.id, id));
      return;
    case "style_profile":
      if (id.startsWith("app:")) {
        l.applicationStyleProfiles = l.applicationStyleProfiles.filter((p) => syncResourceId("app", p.bundleIdentifier) !== id);
        delete bucket[`inactive:${key}`];
      } else if (id.startsWith("category:")) l.categoryStyleProfiles = l.categoryStyleProfiles.filter((p) => syncResourceId("category", p.category) !== id);
      else if (id.startsWith("transform:")) l.customTransforms = l.customTransforms.filter((t) => !sameText(t.id, id.slice(10)));
      else if (id.startsWith("sample:")) l.writingSamples = l.writingSamples.filter((s) => !sameText(s.id, id.slice(7)));
  }
}

// The working lists are this merge's own copies: changed in place, each with
// an index by its lower-cased key so that a large fetch merges in linear time.
const indexes = new WeakMap<object, Map<string, number>>();
function upsert<T>(items: T[], keyOf: (item: T) => string, key: string, make: (old: T | undefined) => T): T[] {
  let index = indexes.get(items);
  if (!index) {
    index = new Map();
    items.forEach((item, i) => {
      const k = keyOf(item).toLowerCase();
      if (!index!.has(k)) index!.set(k, i);
    });
    indexes.set(items, index);
  }
  const at = index.get(key.toLowerCase());
  if (at === undefined) {
    index.set(key.toLowerCase(), items.length);
    items.push(make(undefined));
  } else items[at] = make(items[at]);
  return items;
}

// The lower-cased words of a working list, kept up to date by the pushes
// above; a list replaced by a deletion's filter gets a new index.
const lowered = new WeakMap<string[], Set<string>>();
function loweredIndex(list: string[]): Set<string> {
  let index = lowered.get(list);
  if (!index) {
    index = new Set(list.map((w) => w.toLowerCase()));
    lowered.set(list, index);
  }
  return index;
}

function applyLive(l: Working, bucket: Bucket, versions: Record<string, unknown>, r: FetchedResource, key: string): boolean {
  const p = r.payload!;
  const id = r.resource_id;
  switch (r.resource_type) {
    case "dictionary_alias": {
      if (id.startsWith("term:")) {
        const term = p.term?.trim();
        if (!term) return false;
        const lower = term.toLowerCase();
        const words = loweredIndex(l.dictionaryWords);
        if (!words.has(lower)) {
          l.dictionaryWords.push(term);
          words.add(lower);
        }
        if (loweredIndex(l.starred).has(lower)) l.starred = l.starred.filter((w) => !sameText(w, term));
        if (p.starred === "true") {
          l.starred.push(term);
          loweredIndex(l.starred).add(lower);
        }
        if (filled(p.pronunciation)) l.dictionaryAliases[p.pronunciation] = term;
        return true;
      }
      if (!filled(p.alias) || !filled(p.replacement)) return false;
      l.dictionaryAliases[p.alias] = p.replacement;
      return true;
    }
    case "snippet": {
      if (p.trigger === undefined || p.content === undefined) return false;
      const sid = (p.id ?? id).toLowerCase();
      l.snippets = upsert(
        l.snippets,
        (s) => s.id,
        sid,
        (old) => (old ? { ...old, trigger: p.trigger!, content: p.content! } : { id: sid, trigger: p.trigger!, content: p.content! }),
      );
      return true;
    }
    case "scratchpad_note":
      return isLegacyId("scratchpad_note", id) ? applyLegacyNote(l, bucket, p, id, r.occurred_at) : applyNote(l, p, id, r.occurred_at);
    case "style_profile":
      return applyStyle(l, bucket, versions, p, id, key);
  }
}

function saveVersion(note: Note, savedAt: string): Note["versions"] {
  return [{ savedAt, content: note.content }, ...note.versions].slice(0, NOTE_VERSION_LIMIT);
}

function applyNote(l: Working, p: Payload, id: string, occurredAt: string): boolean {
  const nid = p.id ?? id;
  if (p.text === undefined || p.title === undefined || !isUuid(nid)) return false;
  const parsed = p.updated_at !== undefined ? Date.parse(p.updated_at) : NaN;
  const time = new Date(Number.isNaN(parsed) ? Date.parse(occurredAt) : parsed).toISOString();
  l.notes = upsert(
    l.notes,
    (n) => n.id,
    nid,
    (old) =>
      old
        ? { ...old, content: p.text!, title: p.title!, updatedAt: time, versions: old.content === p.text ? old.versions : saveVersion(old, old.updatedAt) }
        : { id: nid.toLowerCase(), title: p.title!, content: p.text!, updatedAt: time, versions: [] },
  );
  return true;
}

function applyLegacyNote(l: Working, bucket: Bucket, p: Payload, id: string, occurredAt: string): boolean {
  if (p.content === undefined) return false;
  const target = bucket[`note:${id}`] ?? id;
  const now = new Date(Date.parse(occurredAt) || Date.now()).toISOString();
  const index = l.notes.findIndex((n) => n.id === target);
  if (index >= 0) {
    const old = l.notes[index]!;
    l.notes = [...l.notes];
    l.notes[index] = { ...old, content: p.content, versions: old.content === p.content ? old.versions : saveVersion(old, now) };
  } else if (p.content.trim() !== "") l.notes = [...l.notes, { id: target, title: "", content: p.content, updatedAt: now, versions: [] }];
  return true;
}

function applyStyle(l: Working, bucket: Bucket, versions: Record<string, unknown>, p: Payload, id: string, key: string): boolean {
  if (id === "preferred" && p.kind === undefined) {
    if (knownVersion(versions, resourceKey("style_profile", "global-style")) === 0) l.preferredStyle = normalizeWritingStyle(p.name);
    return true;
  }
  switch (p.kind) {
    case "global":
      if (!knownStyle(p.style)) return false;
      l.preferredStyle = p.style as Working["preferredStyle"];
      return true;
    case "application": {
      const bundle = p.bundle_id;
      if (!filled(bundle) || !knownStyle(p.style)) return false;
      if (!namesProgram(bundle)) {
        bucket[`inactive:${key}`] = JSON.stringify(p);
        return true;
      }
      const name = filled(p.application_name) ? p.application_name : bundle;
      l.applicationStyleProfiles = upsert(
        l.applicationStyleProfiles,
        (a) => a.bundleIdentifier,
        bundle,
        () => ({ bundleIdentifier: bundle, applicationName: name, style: p.style! }),
      );
      return true;
    }
    case "category": {
      const category = p.category;
      if (!isOneOf(APPLICATION_CATEGORIES, category) || !knownStyle(p.style)) return false;
      l.categoryStyleProfiles = upsert(
        l.categoryStyleProfiles,
        (c) => c.category,
        category,
        () => ({ category, style: p.style! }),
      );
      return true;
    }
    case "transform": {
      const tid = p.id ?? id.slice("transform:".length);
      if (!isUuid(tid) || p.name === undefined || p.instruction === undefined) return false;
      l.customTransforms = upsert(
        l.customTransforms,
        (t) => t.id,
        tid,
        (old) => (old ? { ...old, name: p.name!, instruction: p.instruction! } : { id: tid.toLowerCase(), name: p.name!, instruction: p.instruction! }),
      );
      return true;
    }
    case "sample": {
      const sid = p.id ?? id.slice("sample:".length);
      if (!isUuid(sid) || p.title === undefined || p.text === undefined) return false;
      l.writingSamples = upsert(
        l.writingSamples,
        (s) => s.id,
        sid,
        () => ({ id: sid.toLowerCase(), title: p.title!, text: p.text! }),
      );
      return true;
    }
    default:
      return true;
  }
}
