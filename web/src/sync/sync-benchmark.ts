// Timings run by hand in the real webview (see tests/e2e/sync_benchmark.mjs):
// library changes with personal sync on (5,000 terms, 500 snippets, 200
// notes), each through the commit's steps (the sync recorder, then the store
// file's write awaited, then the background push awaited untimed), and the
// fetch and merge of a workspace's 10,000 resources from the stand-in.
import { createBackendClient } from "../account/backend-client";
import { type Library, defaultLibrary } from "../library/library";
import { LibraryStore } from "../library/library-store";
import { Store, installBridge, ipcBridge, path } from "../shell";
import { type PersonalSyncClient, createPersonalSyncClient } from "./client";
import { computeSyncMutations, mergeRemoteResources } from "./engine";
import { PersonalSync } from "./personal-sync";

const uuid = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
const NOW = "2026-04-01T10:00:00.000Z";
const WORDS = "bonjour réunion projet budget équipe semaine client livraison question décision planning retard".split(" ");
const prose = (n: number, words: number) => Array.from({ length: words }, (_, k) => WORDS[(n * 7 + k * 3) % WORDS.length]).join(" ");

export const TERMS = 5_000;
export const SNIPPETS = 500;
export const NOTES = 200;

// Everything already known at version 1 and pushed, as after a first sync.
export function benchmarkLibrary(workspaceId: string): Library {
  const base = defaultLibrary();
  const library: Library = {
    ...base,
    dictionaryWords: Array.from({ length: TERMS }, (_, i) => `terme${i}`),
    dictionaryAliases: Object.fromEntries(Array.from({ length: 200 }, (_, i) => [`dit ${i}`, `terme${i * 7}`])),
    starredDictionaryWords: Array.from({ length: 100 }, (_, i) => `terme${i * 3}`),
    snippets: Array.from({ length: SNIPPETS }, (_, i) => ({ id: uuid(i), trigger: `raccourci ${i}`, content: prose(i, 40) })),
    notes: Array.from({ length: NOTES }, (_, i) => ({ id: uuid(10_000 + i), title: `Note ${i}`, content: prose(i, 300), updatedAt: NOW, versions: [] })),
    settings: { ...base.settings, personalSyncEnabled: true, language: "fr-FR" },
    personalSync: { ...base.personalSync, deviceId: "bench-device", workspaceId },
  };
  const first = computeSyncMutations(library, library, NOW, null, { uuid: () => crypto.randomUUID(), systemLanguages: ["fr-FR"] }).library;
  return { ...first, personalSync: { ...first.personalSync, pendingMutations: [] } };
}

export type ChangeKind = "term" | "snippet" | "note";

export function change(library: Library, kind: ChangeKind, n: number): Library {
  const at = (n * 37) % 200;
  switch (kind) {
    case "term": {
      const dictionaryWords = [...library.dictionaryWords];
      dictionaryWords[at] = `terme${at} modifié ${n}`;
      return { ...library, dictionaryWords };
    }
    case "snippet": {
      const snippets = [...library.snippets];
      snippets[at] = { ...snippets[at]!, content: `${prose(n, 40)} ${n}` };
      return { ...library, snippets };
    }
    case "note": {
      const notes = [...library.notes];
      const note = notes[at]!;
      notes[at] = { ...note, content: `${note.content} ${n}`, updatedAt: new Date(Date.parse(NOW) + n * 1000).toISOString() };
      return { ...library, notes };
    }
  }
}

export interface Figures {
  medianMs: number;
  worstMs: number;
}

const figures = (samples: number[]): Figures => {
  const sorted = [...samples].sort((a, b) => a - b);
  return { medianMs: sorted[Math.floor(sorted.length / 2)]!, worstMs: sorted[sorted.length - 1]! };
};

export interface SyncBenchmarkResult {
  // The recorder alone: what the page computes before it can show the change.
  record: Record<ChangeKind, Figures>;
  // The recorder and the store file's write, awaited, as a commit waits for it.
  commit: Record<ChangeKind, Figures>;
  mutationsPerChange: Record<ChangeKind, number>;
  storeFileBytes: number;
  fetchMs: number;
  mergeMs: number;
  fetched: number;
}

export interface SyncBenchmarkOptions {
  serviceOrigin: string;
  accessToken: string;
  // Receives the changes' pushes; its store starts empty.
  changeWorkspace: string;
  // Holds the resources to fetch.
  fetchWorkspace: string;
  changes: number;
  now(): number;
}

export async function runSyncBenchmark(options: SyncBenchmarkOptions): Promise<SyncBenchmarkResult> {
  installBridge(ipcBridge());
  const backend = createBackendClient({
    baseUrl: options.serviceOrigin,
    officialOrigin: options.serviceOrigin,
    getAccessToken: () => options.accessToken,
    fetcher: (url, init) => fetch(url, init),
  });
  const client: PersonalSyncClient = createPersonalSyncClient(backend);
  // A store file of its own beside the program's, written as the program's is.
  const file = await Store.load(await path.join(await path.appDataDir(), "Halvenor", "library-sync-bench.json"), { autoSave: false, defaults: {} });
  const store = new LibraryStore({
    read: async () => ({ kind: "missing" }),
    write: async (value) => {
      await file.set("library", value);
      await file.save();
    },
    setAside: async () => undefined,
  });

  // The commit of app/use-library.ts without its React state: record, keep, write.
  let committed = benchmarkLibrary(options.changeWorkspace);
  await store.write(committed);
  const toasts: string[] = [];
  const sync = new PersonalSync({
    library: () => committed,
    write: async (next) => {
      committed = next;
      await store.write(next);
    },
    client: () => client,
    memberships: async () => [],
    policy: () => null,
    signedIn: () => true,
    toast: (text) => toasts.push(text),
    notify: () => undefined,
    t: () => (key) => key,
    errorText: (error) => String(error),
    now: () => new Date().toISOString(),
    uuid: () => crypto.randomUUID(),
    systemLanguages: () => navigator.languages,
  });

  const kinds: ChangeKind[] = ["term", "snippet", "note"];
  const record = { term: [], snippet: [], note: [] } as Record<ChangeKind, number[]>;
  const commit = { term: [], snippet: [], note: [] } as Record<ChangeKind, number[]>;
  const mutations = { term: 0, snippet: 0, note: 0 } as Record<ChangeKind, number>;
  for (let n = 0; n < options.changes; n++)
    for (const kind of kinds) {
      const next = change(committed, kind, n);
      const started = options.now();
      const recorded = sync.record(committed, next);
      const recordedAt = options.now();
      committed = recorded.library;
      await store.write(committed);
      const writtenAt = options.now();
      record[kind].push(recordedAt - started);
      commit[kind].push(writtenAt - started);
      mutations[kind] = recorded.mutations.length;
      // The background push, awaited so that the next change starts from its result.
      if (recorded.mutations.length > 0) await sync.pushPendingMutations();
    }
  if (toasts.length > 0) throw new Error(`toasts during the changes: ${toasts.join("; ")}`);
  const storeFileBytes = JSON.stringify(committed).length;

  const empty: Library = {
    ...defaultLibrary(),
    settings: { ...defaultLibrary().settings, personalSyncEnabled: true },
    personalSync: { ...defaultLibrary().personalSync, deviceId: "bench-device", workspaceId: options.fetchWorkspace },
  };
  let started = options.now();
  const resources = await client.fetchAll(options.fetchWorkspace);
  const fetchMs = options.now() - started;
  started = options.now();
  mergeRemoteResources(empty, resources, null, new Date().toISOString());
  const mergeMs = options.now() - started;

  const summary = (samples: Record<ChangeKind, number[]>) =>
    Object.fromEntries(kinds.map((kind) => [kind, figures(samples[kind])])) as Record<ChangeKind, Figures>;
  return { record: summary(record), commit: summary(commit), mutationsPerChange: mutations, storeFileBytes, fetchMs, mergeMs, fetched: resources.length };
}
