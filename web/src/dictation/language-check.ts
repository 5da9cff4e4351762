// Warns when a transcript seems to be in another language than the one set
// for dictation, by counting common short words of each language.

const MARKERS: ReadonlyArray<readonly [string, ReadonlySet<string>]> = (
  [
    ["fr", "le la les des une est que qui pour pas vous nous je il elle dans avec sur mais ce cette sont être très aussi comme du au aux"],
    ["en", "the and is are that this with for you have was will not they we it of to in on but can would there what just"],
    ["es", "el los las una que es por con para pero como muy esto esta son está también yo usted nosotros del hay"],
    ["de", "der die das und ist nicht ich wir sie mit für auf ein eine dass auch aber wie sind von zu den dem"],
    ["it", "il lo gli che non per con una sono questo questa come anche ma io noi della nel più ho hai è"],
    ["pt", "os as uma que não para com mas como muito isso isto são também eu nós você do da dos das está tem"],
    ["nl", "de het een en is niet dat ik we jij met voor op maar ook zijn van dit deze naar hebben wel"],
  ] as const
).map(([language, words]) => [language, new Set(words.split(" "))] as const);

export const CHECKED_LANGUAGES: readonly string[] = MARKERS.map(([language]) => language);

export const MIN_WORDS = 6;
export const MIN_BEST_SHARE = 0.25;
export const MAX_SET_LANGUAGE_SHARE = 0.08;

function words(text: string): string[] {
  return text
    .toLowerCase()
    .split(/[^\p{L}'’]+/u)
    .map((w) => w.replace(/’/g, "'"))
    .filter((w) => w !== "");
}

// The set language is the locale's first subtag; no check for other languages.
export function detectWrongLanguage(text: string, locale: string): { detected: string } | null {
  const set = locale.split(/[-_]/)[0]!.toLowerCase();
  if (!CHECKED_LANGUAGES.includes(set)) return null;
  const list = words(text);
  if (list.length < MIN_WORDS) return null;
  const share = (markers: ReadonlySet<string>) => list.filter((w) => markers.has(w)).length / list.length;
  let best = "";
  let bestShare = -1;
  let setShare = 0;
  for (const [language, markers] of MARKERS) {
    const s = share(markers);
    if (language === set) setShare = s;
    // A later language wins only with a strictly larger share.
    if (s > bestShare) {
      best = language;
      bestShare = s;
    }
  }
  if (best === set || bestShare < MIN_BEST_SHARE || setShare > MAX_SET_LANGUAGE_SHARE) return null;
  return { detected: best };
}
