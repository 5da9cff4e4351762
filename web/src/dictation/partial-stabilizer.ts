// The native partial transcription re-transcribes the whole recording on
// every pass, so consecutive partials differ at their tail and sometimes at
// their head. The stabiliser answers only the words two passes agree on, so
// that what is shown and typed live only grows.

interface Word {
  start: number;
  end: number;
  key: string;
}

function splitWords(text: string): Word[] {
  const out: Word[] = [];
  for (const match of text.matchAll(/\S+/gu)) {
    const start = match.index;
    const word = match[0];
    out.push({ start, end: start + word.length, key: word.replace(/[\p{P}\p{S}]+$/u, "").toLowerCase() });
  }
  return out;
}

function commonPrefix(a: readonly string[], b: readonly string[]): number {
  let n = 0;
  while (n < a.length && n < b.length && a[n] === b[n]) n++;
  return n;
}

// How many leading keys of `keys` to skip so that they line up again with
// the prefix confirmed earlier.
function realignmentSkip(confirmed: readonly string[] | null, keys: readonly string[]): number {
  if (!confirmed || confirmed.length < 2 || keys.length < 2 || commonPrefix(confirmed, keys) >= 2) return 0;
  for (let a = 1; a <= keys.length - 2; a++) {
    if (commonPrefix(confirmed, keys.slice(a)) >= 2) return a;
  }
  return 0;
}

function agreement(previous: readonly string[] | null, keys: readonly string[]): { leadSkip: number; agreed: number } {
  if (!previous) return { leadSkip: 0, agreed: 0 };
  const r = commonPrefix(previous, keys);
  if (r > 0) return { leadSkip: 0, agreed: r };
  for (let l = 1; l <= 2 && l <= keys.length; l++) {
    const c = commonPrefix(previous, keys.slice(l));
    if (c >= 2 || (c > 0 && c === previous.length)) return { leadSkip: l, agreed: c };
  }
  return { leadSkip: 0, agreed: 0 };
}

// One per main window; reset at every dictation start, cancel and failure.
export class PartialStabilizer {
  private previousKeys: string[] | null = null;
  private confirmedPrefix: string[] | null = null;

  // The stable part of a partial text: a substring of it, possibly empty.
  commit(text: string): string {
    const words = splitWords(text);
    const s = realignmentSkip(
      this.confirmedPrefix,
      words.map((w) => w.key),
    );
    const keys = words.slice(s).map((w) => w.key);
    const d = agreement(this.previousKeys, keys);
    this.previousKeys = keys.slice(d.leadSkip);
    if (d.agreed === 0) {
      if (s === 0) this.confirmedPrefix = null;
      return "";
    }
    this.confirmedPrefix = d.agreed >= 2 ? this.previousKeys.slice(0, d.agreed) : null;
    const m = s + d.leadSkip;
    return text.slice(words[m]!.start, words[m + d.agreed - 1]!.end);
  }

  // The final text, without the leading words the passes learned to skip.
  flush(text: string): string {
    const words = splitWords(text);
    const keys = words.map((w) => w.key);
    const l = this.confirmedPrefix ? realignmentSkip(this.confirmedPrefix, keys) : agreement(this.previousKeys, keys).leadSkip;
    this.reset();
    if (l <= 0 || l >= words.length) return text;
    return text.slice(words[l]!.start);
  }

  reset(): void {
    this.previousKeys = null;
    this.confirmedPrefix = null;
  }
}
