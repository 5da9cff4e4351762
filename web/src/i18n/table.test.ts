import { readFileSync, readdirSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { ACTIVITY_TABS, INSERTION_RESULT_CODES, NATIVE_ERROR_CODES } from "./families";
import requiredKeys from "./required-keys.json";
import { TABLE } from "./table";

const placeholders = (text: string) => [...text.matchAll(/\{(\w+)\}|%(\d)\$@/g)].map((m) => m[0]).sort();

describe("translation table", () => {
  it("has a French and an English text for every key the product uses", () => {
    const missing = (requiredKeys as string[]).filter((key) => {
      const entry = TABLE[key];
      return !entry || typeof entry.fr !== "string" || typeof entry.en !== "string" || entry.fr === "" || entry.en === "";
    });
    expect(missing).toEqual([]);
    expect(requiredKeys).toHaveLength(2007);
  });

  it("uses the same placeholders in both languages", () => {
    const mismatched = Object.entries(TABLE)
      .filter(([, e]) => placeholders(e.fr).join() !== placeholders(e.en).join())
      .map(([key]) => key);
    expect(mismatched).toEqual([]);
  });

  it("completes every plural pair", () => {
    const keys = new Set(Object.keys(TABLE));
    // A counted "One" text needs its "Many"; every "Many" needs its "One".
    const broken = [...keys].filter((key) => {
      const one = key.match(/^(.*)One$/);
      const many = key.match(/^(.*)Many$/);
      if (one && TABLE[key]!.fr.includes("{count}")) return !keys.has(`${one[1]}Many`);
      if (many) return !keys.has(`${many[1]}One`);
      return false;
    });
    expect(broken).toEqual([]);
  });

  it("gives a Linux sibling to every text that names the other desktop host", () => {
    const keys = new Set(Object.keys(TABLE));
    const lacking = Object.entries(TABLE)
      .filter(([key, e]) => !key.endsWith(".linux") && /windows/i.test(`${key} ${e.fr} ${e.en}`))
      .map(([key]) => key)
      .filter((key) => !keys.has(`${key}.linux`));
    expect(lacking).toEqual([]);
    const stillWindows = Object.entries(TABLE).filter(([key, e]) => key.endsWith(".linux") && /windows/i.test(e.fr + e.en));
    expect(stillWindows).toEqual([]);
  });

  it.each([
    ["native error codes", NATIVE_ERROR_CODES.map((c) => `error.native.${c}`)],
    ["insertion results", INSERTION_RESULT_CODES.map((c) => `insertion.result.${c}`)],
    ["activity tabs", ACTIVITY_TABS.map((p) => `nav.section.${p}`)],
    ["interface languages", ["auto", "fr", "en"].map((l) => `settings.interfaceLanguage.${l}`)],
  ])("covers every value of the %s family", (_name, keys) => {
    expect(keys.filter((key) => !TABLE[key])).toEqual([]);
  });

  it("holds every key that the code names literally", () => {
    const root = join(dirname(fileURLToPath(import.meta.url)), "..");
    const files: string[] = [];
    const walk = (dir: string) => {
      for (const name of readdirSync(dir)) {
        const path = join(dir, name);
        if (statSync(path).isDirectory()) walk(path);
        else if (/\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name)) files.push(path);
      }
    };
    walk(root);
    const prefixes = new Set(Object.keys(TABLE).map((k) => k.split(".")[0]));
    const used = new Set<string>();
    for (const file of files) {
      for (const m of readFileSync(file, "utf8").matchAll(/["`]([a-z][A-Za-z]*(?:\.[A-Za-z0-9]+){2,})["`]/g)) {
        if (prefixes.has(m[1]!.split(".")[0]!)) used.add(m[1]!);
      }
    }
    expect(used.size).toBeGreaterThan(40);
    expect([...used].filter((key) => !TABLE[key])).toEqual([]);
  });
});

describe("archive failure texts", () => {
  // The wording users see for the audio archives' failures; a rewording must be deliberate.
  it.each([
    ["meetingAudioDirectoryUnavailable", "Le dossier des enregistrements est inaccessible : {detail}", "The recordings folder is unavailable: {detail}"],
    ["meetingAudioNameRejected", "Ce nom de fichier audio est refusé : {detail}", "This audio file name is rejected: {detail}"],
    ["meetingAudioNotAFile", "Ce chemin n'est pas un fichier : {detail}", "That path is not a file: {detail}"],
    [
      "meetingAudioOutsideDirectory",
      "Cet enregistrement ne se trouve pas dans le dossier des réunions : {detail}",
      "This recording is not inside the meetings folder: {detail}",
    ],
    ["meetingAudioRemoveFailed", "Impossible de supprimer cet enregistrement : {detail}", "This recording could not be deleted: {detail}"],
    ["meetingAudioStoreFailed", "Impossible de ranger cet enregistrement : {detail}", "This recording could not be stored: {detail}"],
    ["fileNotFound", "Fichier introuvable : {detail}", "File not found: {detail}"],
    ["fileReadFailed", "Lecture impossible : {detail}", "File could not be read: {detail}"],
    ["appDataDirUnavailable", "Le dossier de données Tovrelin est indisponible.", "The Tovrelin data folder is unavailable."],
    ["dictationEngineUnavailable", "Le moteur de dictée est indisponible.", "The dictation engine is unavailable."],
  ])("%s", (code, fr, en) => {
    expect(TABLE[`error.native.${code}`]).toMatchObject({ fr, en });
  });
});
