// How the meetings page writes durations and dates.
export function formatDuration(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  const s = whole % 60;
  const two = (n: number) => String(n).padStart(2, "0");
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${two(m)}:${two(s)}`;
}

// One formatter per language: making one costs more than formatting a date,
// and the list formats one per meeting.
const dateFormats = new Map<string, Intl.DateTimeFormat>();

export function formatDate(iso: string, language: string): string {
  const ms = Date.parse(iso);
  if (!Number.isFinite(ms)) return iso;
  let format = dateFormats.get(language);
  if (!format) dateFormats.set(language, (format = new Intl.DateTimeFormat(language, { dateStyle: "medium", timeStyle: "short" })));
  return format.format(ms);
}
