import { describe, expect, it } from "vitest";
import {
  IMPORT_CHARACTER_LIMIT,
  IMPORT_ROW_LIMIT,
  LibraryImportError,
  mergeDictionaryImport,
  parseDictionaryCsv,
  readDictionaryImport,
  readDictionaryImportInSlices,
  writeDictionaryCsv,
} from "./csv";

const importError = (text: string) => {
  try {
    readDictionaryImport(text);
  } catch (error) {
    return error instanceof LibraryImportError ? error.code : String(error);
  }
  return null;
};

describe("CSV reader", () => {
  it.each([
    ["a doubled quote inside quotes", '"say ""hi"", now",x', [['say "hi", now', "x"]]],
    [
      "quotes keep CR and LF",
      '"one\r\ntwo",b\r\nc,d',
      [
        ["one\r\ntwo", "b"],
        ["c", "d"],
      ],
    ],
    ["white space before an opening quote is dropped", '  "a",b', [["a", "b"]]],
    ["text after a closing quote joins the field", '"a"b,c', [["ab", "c"]]],
    ["blank records are dropped", "a\n\n , \nb\n", [["a"], ["b"]]],
    ["an empty last field is kept", "a,", [["a", ""]]],
  ])("%s", (_, text, records) => {
    expect(parseDictionaryCsv(text)).toEqual(records);
  });

  it.each([
    ["a quote inside an unquoted field", 'term\nab"c"'],
    ["the end of the file inside quotes", 'term\n"open'],
  ])("refuses %s", (_, text) => {
    expect(parseDictionaryCsv(text)).toEqual({ error: "malformedCSV" });
    expect(importError(text)).toBe("malformedCSV");
  });
});

describe("dictionary import", () => {
  it("reads the columns in either order, ignores others, skips empty terms", () => {
    const text = "\uFEFF Pronunciation ,Notes, TERM\ncube nettes,x,Kubernetes\n,,\n,y,API\nposgres,, PostgreSQL ";
    expect(readDictionaryImport(text)).toEqual([
      { term: "Kubernetes", pronunciation: "cube nettes" },
      { term: "API", pronunciation: null },
      { term: "PostgreSQL", pronunciation: "posgres" },
    ]);
    expect(readDictionaryImport("term\nAPI,a p i")).toEqual([{ term: "API", pronunciation: null }]);
  });

  it.each([
    ["semicolons", "Term;Pronunciation\nAPI;a p i", "missingTermHeader"],
    ["an empty file", "", "missingTermHeader"],
    ["a term of 201 characters", `term\n${"t".repeat(201)}`, "termTooLong"],
    ["a pronunciation of 201 characters", `term,pronunciation\nok,${"p".repeat(201)}`, "pronunciationTooLong"],
  ])("fails on %s", (_, text, code) => {
    expect(importError(text)).toBe(code);
  });

  it.each([
    ["one field of 60 MiB", `term\n${"t".repeat(60 * 1024 * 1024)}`],
    ["one character over the size bound", `term\n${"t".repeat(IMPORT_CHARACTER_LIMIT)}`],
    ["one row over the row bound", `term\n${"t\n".repeat(IMPORT_ROW_LIMIT + 1)}`],
  ])("refuses %s as too large, before reading the rows", (_, text) => {
    expect(importError(text)).toBe("tooLarge");
  });

  it("reads as many rows as the bound allows, also in slices that hand the page back", async () => {
    const text = `term,pronunciation\n${Array.from({ length: IMPORT_ROW_LIMIT }, (_, k) => `"Terme, ${k}",dit ${k}`).join("\r\n")}`;
    let pauses = 0;
    const sliced = await readDictionaryImportInSlices(text, async () => void pauses++);
    expect(sliced).toHaveLength(IMPORT_ROW_LIMIT);
    expect(sliced[IMPORT_ROW_LIMIT - 1]).toEqual({ term: `Terme, ${IMPORT_ROW_LIMIT - 1}`, pronunciation: `dit ${IMPORT_ROW_LIMIT - 1}` });
    expect(pauses).toBeGreaterThan(1);
    expect(readDictionaryImport(text)).toEqual(sliced);
  });

  it("merges in one look-up per row: duplicates inside the file and alias keys in any case", () => {
    const rows = Array.from({ length: 6000 }, (_, k) => `Mot${k % 3000},Dit ${k % 2000}`);
    const merged = mergeDictionaryImport({ words: ["mot0"], aliases: { "DIT 1": "x" } }, readDictionaryImport(`term,pronunciation\n${rows.join("\n")}`));
    expect([merged.added, merged.words.length, Object.keys(merged.aliases).length]).toEqual([2999, 3000, 2000]);
    expect(merged.words).toContain("mot0");
    expect(merged.aliases["DIT 1"]).toBe("Mot1001");
  });

  it("merges: existing terms ignoring case, alias keys reused, a later line wins, twice adds nothing", () => {
    const imported = readDictionaryImport("term,pronunciation\nkubernetes,Cube Nettes\nKubectl,cube nettes\nAPI,a p i");
    const first = mergeDictionaryImport({ words: ["Kubernetes"], aliases: { "cube nettes": "Kubernetes" } }, imported, "fr");
    expect(first).toEqual({ words: ["API", "Kubectl", "Kubernetes"], aliases: { "cube nettes": "Kubectl", "a p i": "API" }, added: 2 });
    expect(mergeDictionaryImport(first, imported, "fr").added).toBe(0);
  });
});

describe("dictionary export", () => {
  it("writes the exact bytes of terms with their pronunciations, then the orphans", () => {
    const csv = writeDictionaryCsv(
      ["Kubernetes", "API", "Solo"],
      { "cube nettes": "Kubernetes", postgres: "PostgreSQL", "a p i": "API", "ay pee eye": "api" },
      "fr",
    );
    expect(csv).toBe("term,pronunciation\nAPI,a p i\nAPI,ay pee eye\nKubernetes,cube nettes\nSolo,\nPostgreSQL,postgres");
  });

  it("quotes only what CSV needs, keeping the user's bytes, and reads back the same", () => {
    const words = ["Dupont, Durand", 'say "hi"', "=SUM(A1)", "two\nlines"];
    const csv = writeDictionaryCsv(words, {}, "fr");
    expect(csv.split("\n")).toEqual(expect.arrayContaining(["term,pronunciation", '"Dupont, Durand",', "=SUM(A1),", '"say ""hi""",', '"two']));
    expect(
      readDictionaryImport(csv)
        .map((e) => e.term)
        .sort(),
    ).toEqual([...words].sort());
  });
});
