// @vitest-environment node
// Run by hand: npx vitest bench --run src/sync/sync.bench.ts
// One library change with sync on (5,000 terms, 500 snippets, 200 notes),
// and the merge of 10,000 fetched resources.
import { bench, describe } from "vitest";
import { defaultLibrary, type Library } from "../library/library";
import { DEFAULT_POLICY } from "../team/policy";
import type { FetchedResource } from "./contract";
import { computeSyncMutations, mergeRemoteResources } from "./engine";

const uuid = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
const options = { uuid: () => crypto.randomUUID(), systemLanguages: ["fr-FR"] };
const NOW = "2026-04-01T10:00:00.000Z";

function bigLibrary(): Library {
  const base = defaultLibrary();
  const library: Library = {
    ...base,
    dictionaryWords: Array.from({ length: 5_000 }, (_, i) => `terme${i}`),
    snippets: Array.from({ length: 500 }, (_, i) => ({ id: uuid(i), trigger: `t${i}`, content: `contenu ${i}` })),
    notes: Array.from({ length: 200 }, (_, i) => ({ id: uuid(10_000 + i), title: `n${i}`, content: "texte ".repeat(50), updatedAt: NOW, versions: [] })),
    settings: { ...base.settings, personalSyncEnabled: true },
    personalSync: { ...base.personalSync, deviceId: "dev", workspaceId: "ws" },
  };
  // Everything already known at version 1, as after a first upload.
  return computeSyncMutations(library, library, NOW, DEFAULT_POLICY, options).library;
}

describe("a library change with sync on", () => {
  const library = bigLibrary();
  let n = 0;
  bench(
    "one snippet edited",
    () => {
      n += 1;
      const snippets = [...library.snippets];
      snippets[0] = { ...snippets[0]!, content: `modifié ${n}` };
      computeSyncMutations(library, { ...library, snippets }, NOW, DEFAULT_POLICY, options);
    },
    { iterations: 20, time: 0 },
  );
});

describe("fetch and merge", () => {
  const resources: FetchedResource[] = Array.from({ length: 10_000 }, (_, i) => ({
    resource_type: "snippet",
    resource_id: uuid(i),
    version: 1,
    device_id: "other",
    occurred_at: NOW,
    payload: { id: uuid(i), trigger: `t${i}`, content: `contenu ${i}` },
    deleted_at: null,
  }));
  const empty = { ...defaultLibrary(), personalSync: { ...defaultLibrary().personalSync, deviceId: "dev", workspaceId: "ws" } };
  bench(
    "10,000 resources into an empty library",
    () => {
      mergeRemoteResources(empty, resources, DEFAULT_POLICY, NOW);
    },
    { iterations: 5, time: 0 },
  );
});
