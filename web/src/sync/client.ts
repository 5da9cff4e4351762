// Fetches a workspace's resources page by page and pushes one mutation at a
// time, each with the idempotency key that makes a repeated push harmless.
import { TovrelinApiError } from "../account/api-error";
import { type FetchedResource, type SyncMutation, idempotencyKey, readFetchedResource } from "./contract";

export const PAGE_SIZE = 500;
export const RESOURCE_LIMIT = 10_000;

export interface SyncTransport {
  request<T = unknown>(path: string, init?: RequestInit): Promise<T>;
}

export interface PersonalSyncClient {
  fetchAll(workspaceId: string | null): Promise<FetchedResource[]>;
  push(workspaceId: string | null, mutation: SyncMutation): Promise<void>;
}

const noWorkspace = () => new TovrelinApiError("Espace de travail manquant.");
const invalid = () => new TovrelinApiError("La synchronisation personnelle a renvoyé des données invalides.");

export function createPersonalSyncClient(transport: SyncTransport): PersonalSyncClient {
  return {
    async fetchAll(workspaceId) {
      if (!workspaceId) throw noWorkspace();
      const all: FetchedResource[] = [];
      let offset = 0;
      for (;;) {
        const page = await transport.request<unknown>(
          `/api/personal-sync?workspace_id=${encodeURIComponent(workspaceId)}&limit=${PAGE_SIZE}&offset=${offset}`,
          { method: "GET" },
        );
        if (typeof page !== "object" || page === null || Array.isArray(page)) throw invalid();
        const p = page as Record<string, unknown>;
        if (p.contract_version !== 1 || !Array.isArray(p.resources)) throw invalid();
        if (all.length + p.resources.length > RESOURCE_LIMIT) throw invalid();
        for (const raw of p.resources) {
          const resource = readFetchedResource(raw);
          if (!resource) throw invalid();
          all.push(resource);
        }
        const next = p.next_offset;
        if (next === null) return all;
        if (typeof next !== "number" || !Number.isSafeInteger(next) || next <= offset)
          throw new TovrelinApiError("La pagination de synchronisation personnelle est invalide.");
        offset = next;
      }
    },
    async push(workspaceId, mutation) {
      if (!workspaceId) throw noWorkspace();
      await transport.request("/api/personal-sync", {
        method: "POST",
        headers: {
          "Content-Type": "application/json",
          "Idempotency-Key": idempotencyKey(mutation.device_id, mutation.resource_type, mutation.resource_id, mutation.version),
        },
        body: JSON.stringify({ workspace_id: workspaceId, mutation }),
      });
    },
  };
}
