// The order of the input devices: the user's order first, then the others as
// the system listed them.
export interface Device {
  id: string;
  name: string;
}

export function orderDevices<D extends Device>(devices: readonly D[], order: readonly string[]): D[] {
  const byId = new Map(devices.map((d) => [d.id, d]));
  const first: D[] = [];
  for (const id of order) {
    const device = byId.get(id);
    if (device && !first.includes(device)) first.push(device);
  }
  return [...first, ...devices.filter((d) => !first.includes(d))];
}

// The ids with `id` first, or null when it is absent or already first.
export function moveToFront(id: string, ids: readonly string[]): string[] | null {
  const at = ids.indexOf(id);
  if (at <= 0) return null;
  return [id, ...ids.filter((x) => x !== id)];
}

// A backup microphone moved one place up or down; the first device never
// moves here and nothing moves into first place.
export function moveFallback(id: string, delta: 1 | -1, ids: readonly string[]): string[] | null {
  const from = ids.indexOf(id);
  const to = from + delta;
  if (from < 1 || to < 1 || to >= ids.length) return null;
  const next = [...ids];
  next.splice(from, 1);
  next.splice(to, 0, id);
  return next;
}

// The built-in words of a voice command, then the user's, trimmed, lower
// case, without blanks or repeats.
export const BUILT_IN_TRIGGER_WORDS = ["commande", "command", "comando", "comanda", "befehl", "kommando"] as const;

export function effectiveTriggerWords(extra: readonly string[]): string[] {
  const words: string[] = [];
  for (const raw of [...BUILT_IN_TRIGGER_WORDS, ...extra]) {
    const word = raw.trim().toLowerCase();
    if (word !== "" && !words.includes(word)) words.push(word);
  }
  return words;
}

export function splitTriggerWords(text: string): string[] {
  return text
    .split(",")
    .map((w) => w.trim())
    .filter((w) => w !== "");
}
