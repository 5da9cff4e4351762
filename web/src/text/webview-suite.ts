// The shaping and context tables, and the timing of a long dictation, as one
// script run inside the real webview (its Unicode data and collation may
// differ from Node's). The end-to-end test loads the bundle of this file.
import { deepLinkTables } from "../account/deep-links.cases";
import { contextTables } from "../dictation-context/context.cases";
import { autoFormatTables } from "./auto-format.cases";
import { runTables } from "./case-table";
import { pipelineTables } from "./pipeline.cases";
import { timeShaping } from "./shaping-benchmark";

export function runTextSuite(now: () => number) {
  const tables = runTables([...autoFormatTables, ...pipelineTables, ...contextTables, ...deepLinkTables]);
  return { ...tables, shaping10000WordsMs: timeShaping(10_000, 7, now).medianMs };
}
