// The whole translation table, both languages, for the checks of its content.
// Pages never import it: they load the cut of their language (load-strings.ts).
import type { Entry } from "./split";
import table from "./table.json";

export const TABLE: Readonly<Record<string, Entry>> = table as Record<string, Entry>;
