// ISO 8601 helpers shared by every screen.

export function toIsoSeconds(time: number | Date): string {
  const ms = time instanceof Date ? time.getTime() : time;
  return new Date(Math.floor(ms / 1000) * 1000).toISOString().replace(/\.\d{3}Z$/, "Z");
}

const ISO = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:\.\d+)?(?:Z|[+-]\d{2}:?\d{2})$/;

export function parseIsoTimestamp(value: unknown): number | null {
  if (typeof value !== "string") return null;
  const text = value.trim();
  if (!ISO.test(text)) return null;
  const normalized = text.replace(/([+-]\d{2})(\d{2})$/, "$1:$2");
  const ms = Date.parse(normalized);
  return Number.isFinite(ms) ? ms : null;
}

export function normalizeIsoTimestamp(value: unknown): string | null {
  const ms = parseIsoTimestamp(value);
  return ms === null ? null : toIsoSeconds(ms);
}
