import { describe, expect, it } from "vitest";
import { defaultLibrary, type Library } from "../library/library";
import { createPersonalSyncClient } from "./client";
import {
  type SyncMutation,
  aliasResourceId,
  buildMutation,
  collectLocalResources,
  idempotencyKey,
  nameBasedUuid,
  payloadWithinLimits,
  readFetchedResource,
  syncResourceId,
} from "./contract";
import { sha256Hex } from "./sha256";

const UPPER = "0F8FAD5B-D9CB-469F-A165-70867728950E";
const NOTE = "4f2c1c3e-0000-4000-8000-000000000001";
const lib = (fields: Partial<Library>): Library => ({ ...defaultLibrary(), ...fields });

describe("local resources", () => {
  it("maps each library item to its resource, ids canonical", () => {
    const library = lib({
      dictionaryWords: ["Kubernetes", " kubernetes ", ""],
      dictionaryAliases: { "  ": "Tovrelin", tove: "Tovrelin", "tovrelin app": "Tovrelin" },
      starredDictionaryWords: ["KUBERNETES"],
      snippets: [
        { id: UPPER, trigger: "sig", content: "Best" },
        { id: "not-a-uuid", trigger: "x", content: "y" },
      ],
      applicationStyleProfiles: [{ bundleIdentifier: "Firefox", applicationName: "Firefox", style: "Clair" }],
      notes: [{ id: "4f2c1c3e-0000-4000-8000-000000000001", title: "T", content: "body", updatedAt: "2026-05-06T07:08:09.987Z", versions: [] }],
      settings: { ...defaultLibrary().settings, language: "system" },
    });
    const { resources } = collectLocalResources(library, ["fr-CA", "en"]);
    expect([...resources.keys()]).toEqual([
      `dictionary_alias:${syncResourceId("term", "kubernetes")}`,
      `dictionary_alias:${syncResourceId("term", "TOVRELIN")}`,
      `snippet:${UPPER.toLowerCase()}`,
      "style_profile:global-style",
      `style_profile:app:${sha256Hex("firefox")}`,
      "scratchpad_note:4f2c1c3e-0000-4000-8000-000000000001",
    ]);
    const values = [...resources.values()].map((r) => r.payload);
    expect(values[0]).toEqual({ term: "Kubernetes", pronunciation: "", language: "fr-FR", starred: "true" });
    // The first non-blank spoken form that writes the term.
    expect(values[1]).toMatchObject({ term: "Tovrelin", pronunciation: "tove", starred: "false" });
    expect(values[2]).toEqual({ id: UPPER.toLowerCase(), trigger: "sig", content: "Best" });
    expect(values[5]!.updated_at).toBe("2026-05-06T07:08:09Z");
  });

  it.each<[string, Record<string, string>, boolean]>([
    ["20 fields", Object.fromEntries(Array.from({ length: 20 }, (_, i) => [`f${i}`, "v"])), true],
    ["21 fields", Object.fromEntries(Array.from({ length: 21 }, (_, i) => [`f${i}`, "v"])), false],
    ["a value of 12,000", { a: "x".repeat(12_000) }, true],
    ["a value of 12,001", { a: "x".repeat(12_001) }, false],
    ["a total of 20,000", { a: "x".repeat(9_999), b: "y".repeat(9_999) }, true],
    ["a total of 20,001", { a: "x".repeat(10_000), b: "y".repeat(9_999) }, false],
  ])("limits: %s within: %s", (_label, payload, within) => {
    expect(payloadWithinLimits(payload)).toBe(within);
  });

  // The library is changed by copies, but an item changed in place must not
  // keep the resource worked out before.
  it.each<[string, (l: Library) => void, string, Record<string, string>]>([
    ["a snippet's content", (l) => (l.snippets[0]!.content = "Later"), `snippet:${UPPER.toLowerCase()}`, { content: "Later" }],
    ["a note's time", (l) => (l.notes[0]!.updatedAt = "2026-06-01T00:00:00.000Z"), `scratchpad_note:${NOTE}`, { updated_at: "2026-06-01T00:00:00Z" }],
    ["a word in its list", (l) => (l.dictionaryWords[0] = "Docker"), `dictionary_alias:${syncResourceId("term", "docker")}`, { term: "Docker" }],
    ["a star added", (l) => l.starredDictionaryWords.push("kubernetes"), `dictionary_alias:${syncResourceId("term", "kubernetes")}`, { starred: "true" }],
    [
      "a spoken form added",
      (l) => (l.dictionaryAliases.kube = "Kubernetes"),
      `dictionary_alias:${syncResourceId("term", "kubernetes")}`,
      { pronunciation: "kube" },
    ],
    [
      "a stored extra field",
      (l) => (l.personalSync.extras[`snippet:${UPPER.toLowerCase()}`] = { color: "blue" }),
      `snippet:${UPPER.toLowerCase()}`,
      { color: "blue" },
    ],
  ])("an item changed in place gives its new payload: %s", (_label, edit, key, expected) => {
    const library = lib({
      dictionaryWords: ["Kubernetes"],
      snippets: [{ id: UPPER, trigger: "sig", content: "Best" }],
      notes: [{ id: NOTE, title: "T", content: "body", updatedAt: "2026-05-06T07:08:09.987Z", versions: [] }],
      personalSync: { ...defaultLibrary().personalSync, extras: {} },
    });
    collectLocalResources(library);
    edit(library);
    expect(collectLocalResources({ ...library }).resources.get(key)?.payload).toMatchObject(expected);
  });

  it("keeps an item over a limit out, and names it", () => {
    const library = lib({ snippets: [{ id: UPPER, trigger: "big", content: "x".repeat(20_000) }] });
    const { resources, oversize } = collectLocalResources(library);
    expect(resources.has(`snippet:${UPPER.toLowerCase()}`)).toBe(false);
    expect([...oversize]).toEqual([`snippet:${UPPER.toLowerCase()}`]);
  });
});

describe("ids", () => {
  it("gives an alias:-id up to 189 encoded characters and a hash id from 190", () => {
    expect(aliasResourceId("a".repeat(189))).toBe(`alias:${"a".repeat(189)}`);
    expect(aliasResourceId("a".repeat(190))).toMatch(/^alias-hash:[0-9a-f]{16}$/);
    // Six characters per "é" once encoded: the encoded length counts.
    expect(aliasResourceId(`${"é".repeat(31)}abc`)).toMatch(/^alias:/);
    expect(aliasResourceId(`${"é".repeat(31)}abcd`)).toMatch(/^alias-hash:/);
    expect(aliasResourceId("hello world")).toBe("alias:hello%20world");
    expect(aliasResourceId("a".repeat(190)).slice(11)).not.toBe(aliasResourceId("b".repeat(190)).slice(11));
  });

  it("makes name-based UUIDs of version 5 form, stable", () => {
    const id = nameBasedUuid("snippet:old");
    expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(nameBasedUuid("snippet:old")).toBe(id);
    expect(id.replace(/-/g, "").slice(0, 12)).toBe(sha256Hex("snippet:old").slice(0, 12));
  });

  it("refuses a mutation of an unknown type, a bad id or version, or without exactly one of payload and deletion", () => {
    const base = { type: "snippet", id: "x", version: 1, deviceId: "d", payload: { a: "b" }, tombstone: null };
    expect(() => buildMutation({ ...base, type: "note" })).toThrow("Type de ressource de synchronisation inconnu.");
    for (const bad of [{ id: "" }, { id: "x".repeat(201) }, { version: 0 }, { version: 1.5 }, { deviceId: "" }])
      expect(() => buildMutation({ ...base, ...bad })).toThrow("Ressource de synchronisation invalide.");
    expect(() => buildMutation({ ...base, tombstone: { deleted_at: "2026" } })).toThrow("Une ressource doit contenir des données ou une suppression.");
    expect(() => buildMutation({ ...base, payload: null })).toThrow("Une ressource doit contenir des données ou une suppression.");
    expect(Object.keys(buildMutation({ ...base, occurredAt: "2026-01-01T00:00:00.000Z" }))).toEqual([
      "resource_type",
      "resource_id",
      "version",
      "device_id",
      "occurred_at",
      "payload",
      "tombstone",
      "contract_version",
    ]);
  });
});

const resource = (fields: Record<string, unknown> = {}) => ({
  resource_type: "snippet",
  resource_id: "id-1",
  version: 1,
  device_id: "dev",
  occurred_at: "2026-01-01T00:00:00Z",
  payload: { trigger: "t" },
  deleted_at: null,
  ...fields,
});

describe("the wire", () => {
  it.each<[string, Record<string, unknown>]>([
    ["an unknown type", { resource_type: "note" }],
    ["an id of 201 characters", { resource_id: "x".repeat(201) }],
    ["version 0", { version: 0 }],
    ["an empty device", { device_id: "" }],
    ["a time that is no date", { occurred_at: "yesterday" }],
    ["a number in the payload", { payload: { trigger: 3 } }],
    ["a value over 12,000", { payload: { trigger: "x".repeat(12_001) } }],
    ["both payload and deletion", { deleted_at: "2026-01-02T00:00:00Z" }],
    ["neither", { payload: null }],
  ])("refuses %s", (_label, fields) => {
    expect(readFetchedResource(resource(fields))).toBeNull();
  });

  function pagedTransport(pages: Record<number, unknown>) {
    const asked: string[] = [];
    const pushed: { headers: Record<string, string>; body: unknown }[] = [];
    return {
      asked,
      pushed,
      client: createPersonalSyncClient({
        request: <T>(path: string, init: RequestInit = {}) => {
          if (init.method === "POST") {
            pushed.push({ headers: init.headers as Record<string, string>, body: JSON.parse(init.body as string) });
            return Promise.resolve({} as T);
          }
          asked.push(path);
          const offset = Number(new URL(path, "https://x").searchParams.get("offset"));
          return Promise.resolve(pages[offset] as T);
        },
      }),
    };
  }

  it("fetches every page and stops at a null next offset", async () => {
    const t = pagedTransport({
      0: { contract_version: 1, resources: [resource()], next_offset: 500 },
      500: { contract_version: 1, resources: [resource({ resource_id: "id-2" })], next_offset: null },
    });
    expect((await t.client.fetchAll("w s")).map((r) => r.resource_id)).toEqual(["id-1", "id-2"]);
    expect(t.asked).toEqual(["/api/personal-sync?workspace_id=w%20s&limit=500&offset=0", "/api/personal-sync?workspace_id=w%20s&limit=500&offset=500"]);
  });

  it.each<[string, Record<number, unknown>, string]>([
    [
      "a next offset equal to its own",
      { 0: { contract_version: 1, resources: [], next_offset: 0 } },
      "La pagination de synchronisation personnelle est invalide.",
    ],
    ["a next offset as text", { 0: { contract_version: 1, resources: [], next_offset: "500" } }, "La pagination de synchronisation personnelle est invalide."],
    ["contract version 2", { 0: { contract_version: 2, resources: [], next_offset: null } }, "La synchronisation personnelle a renvoyé des données invalides."],
    ["an invalid resource", { 0: { contract_version: 1, resources: [resource({ version: -1 })], next_offset: null } }, "renvoyé des données invalides"],
    [
      "10,001 resources",
      {
        0: { contract_version: 1, resources: Array.from({ length: 5_000 }, () => resource()), next_offset: 5000 },
        5000: { contract_version: 1, resources: Array.from({ length: 5_001 }, () => resource()), next_offset: null },
      },
      "renvoyé des données invalides",
    ],
  ])("fails the whole fetch for %s", async (_label, pages, message) => {
    await expect(pagedTransport(pages).client.fetchAll("ws")).rejects.toThrow(message);
  });

  it("pushes the same mutation twice with one key, and refuses without a workspace", async () => {
    const t = pagedTransport({});
    const mutation: SyncMutation = buildMutation({ type: "snippet", id: "a", version: 3, deviceId: "dev", payload: { x: "y" }, tombstone: null });
    await t.client.push("ws", mutation);
    await t.client.push("ws", mutation);
    const keys = t.pushed.map((p) => p.headers["Idempotency-Key"]);
    expect(keys[0]).toBe(idempotencyKey("dev", "snippet", "a", 3));
    expect(keys[0]).toBe(`sync:${sha256Hex("dev:snippet:a:3")}`);
    expect(keys[1]).toBe(keys[0]);
    expect(t.pushed[0]!.body).toEqual({ workspace_id: "ws", mutation });
    await expect(t.client.push(null, mutation)).rejects.toThrow("Espace de travail manquant.");
    await expect(t.client.fetchAll("")).rejects.toThrow("Espace de travail manquant.");
  });
});
