// What the developer section shows of the editor bridge, from the last
// snapshot read: the active file's name and whether the snapshot is fresh.
export const DEVELOPER_CONTEXT_POLL_MS = 15_000;
const FRESH_MS = 300_000;

export interface DeveloperBridgeStatus {
  // The active file's name; null shows the inactive text.
  label: string | null;
  fresh: boolean;
}

export const INACTIVE_BRIDGE: DeveloperBridgeStatus = { label: null, fresh: false };

export function developerBridgeStatus(snapshot: unknown, nowMs: number): DeveloperBridgeStatus {
  if (typeof snapshot !== "object" || snapshot === null || Array.isArray(snapshot)) return INACTIVE_BRIDGE;
  const s = snapshot as Record<string, unknown>;
  const file = typeof s.activeFile === "string" ? s.activeFile : "";
  const name = file.split(/[/\\]/).pop() ?? "";
  const created = typeof s.createdAt === "string" ? Date.parse(s.createdAt) : NaN;
  const age = nowMs - created;
  return { label: name === "" ? null : name, fresh: Number.isFinite(age) && age >= 0 && age <= FRESH_MS };
}
