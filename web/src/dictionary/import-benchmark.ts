// A dictionary file of the size users import, for timing the import from the
// file's text to the merged dictionary (csv-import.bench.ts).
export function benchmarkDictionaryCsv(rows: number): string {
  const lines = ["term,pronunciation"];
  for (let k = 0; k < rows; k++) lines.push(k % 3 === 0 ? `Terme${k},prononciation ${k}` : `Mot-${k}-é,`);
  return lines.join("\n");
}
