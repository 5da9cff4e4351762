import { defaultLibrary } from "../library/library";
import { type CaseTable, table } from "../text/case-table";
import { commandTriggerWordList, parseCommandInstruction, triggerWordsFromText } from "./commands";
import { type DeveloperContext, formatDeveloperContext, installDeveloperPack, isDeveloperContextFresh } from "./developer";
import { type DictationContext, type DictationModeRule, chooseDictationMode, modeAutoInsert, modeRuleKey, moveModeRule, validateModeRule } from "./modes";
import { polishWritingSamples, withContextBlocks } from "./polish";
import { mergeTextResources } from "./resources";
import { applicationCategory, describeWritingStyleSource } from "./styles";

const rule = (id: string, trigger: DictationModeRule["trigger"], extra: Partial<DictationModeRule> = {}): DictationModeRule => ({
  id,
  name: `mode ${id}`,
  trigger,
  ...extra,
});
const chrome = rule("chrome", { kind: "executable", value: "chrome.exe" });
const exemple = rule("exemple", { kind: "browserURLHost", value: "Exemple.fr." });
const search = rule("search", { kind: "executable", value: "firefox" }, { fieldKind: "search" });
const firefox = rule("firefox", { kind: "executable", value: "/usr/lib/firefox/firefox" });
const fallback = rule("fallback", { kind: "fallback" }, { automaticInsertion: false });
const modes = [chrome, exemple, search, firefox, fallback];

const idOf = (rules: DictationModeRule[], context: DictationContext | null) => chooseDictationMode(rules, context)?.id ?? null;

const at = (iso: string) => Date.parse(iso);
const createdAt = "2026-12-16T10:00:00.000Z";
const files = Array.from({ length: 15 }, (_, k) => `f${k}.ts`);
const longSelection = `  ${"x".repeat(2000)}  `;

const personal = {
  ...defaultLibrary(),
  dictionaryWords: ["Kubernetes", "GitHub"],
  dictionaryAliases: { "git hub": "GitHub", "cube nettes": "Kubernetes" },
  snippets: [{ id: "1", trigger: "Ma signature", content: "Paul" }],
};
const team = {
  dictionary: [
    { term: "GitHub Enterprise", pronunciation: "Git Hub", language: "auto" },
    { term: "Vercel", pronunciation: " ver cell ", language: "FR" },
    { term: "Sprint", pronunciation: "sprinte", language: "en" },
    { term: "Kubernetes", language: "fr-FR" },
  ],
  snippets: [
    { trigger: "ma signature ", content: "Team Paul", language: "auto" },
    { trigger: "adresse", content: "1 rue A", language: "fr" },
    { trigger: "Adresse", content: "2 rue B", language: "fr" },
    { trigger: "address", content: "3 B street", language: "en" },
  ],
};

const packOrder = (dictionaryWords: string[], triggers: string[]) => {
  const pack = installDeveloperPack(
    { dictionaryWords, dictionaryAliases: {}, snippets: triggers.map((trigger, k) => ({ id: `${k}`, trigger, content: "" })) },
    () => "new",
    "fr",
  );
  const words = pack.dictionaryWords;
  return {
    first: words.slice(0, 8),
    // Equal at base strength, so they keep their order.
    eclairs: words.filter((w) => w.toLowerCase().endsWith("clair")),
    last: words.slice(-4),
    snippets: pack.snippets.map((s) => s.trigger),
  };
};

export const contextTables: CaseTable[] = [
  // Sorting at base strength: case and accents are ignored, so the engines'
  // collation data must agree.
  table("installDeveloperPack order", packOrder, [
    [
      [
        ["Zèbre", "ÉCLAIR", "eclair", "Ärger", "ça", "Caml"],
        ["Étude", "gabarit blocker"],
      ],
      {
        first: ["API", "Ärger", "ASR", "AWS", "Azure", "bundle", "ça", "camelCase"],
        eclairs: ["ÉCLAIR", "eclair"],
        last: ["Xcode", "YAML", "yarn", "Zèbre"],
        snippets: ["Étude", "gabarit blocker", "gabarit note technique", "gabarit pr summary", "gabarit résumé pr"],
      },
    ],
  ]),
  table("chooseDictationMode", (context: DictationContext | null) => idOf(modes, context), [
    // The host rule wins although it comes second.
    [[{ executable: "C:\\Program Files\\chrome.exe", urlHost: "www.exemple.fr", fieldKind: "textField" }], "exemple"],
    [[{ executable: "chrome.exe", urlHost: "exemple.fr.evil", fieldKind: "textField" }], "chrome"],
    [[{ executable: "chrome.exe", urlHost: "notexemple.fr" }], "chrome"],
    [[{ executable: '"/usr/lib/firefox/firefox"', urlHost: null, fieldKind: "search" }], "search"],
    [[{ executable: "firefox", fieldKind: "unknown" }], "firefox"],
    [[{ executable: "FIREFOX", fieldKind: null }], "firefox"],
    [[{ executable: "gedit", urlHost: "", fieldKind: "textArea" }], "fallback"],
    [[null], "fallback"],
  ]),
  table("chooseDictationMode without fallback", (context: DictationContext) => idOf([chrome, search], context), [
    [[{ executable: "firefox", fieldKind: "textArea" }], null],
  ]),
  table("modeAutoInsert", (r: DictationModeRule | null, setting: boolean) => modeAutoInsert(r, setting), [
    [[fallback, true], false],
    [[chrome, false], false],
    [[chrome, true], true],
    [[null, true], true],
    [[{ ...chrome, automaticInsertion: true }, false], true],
  ]),
  table("modeRuleKey", (r: DictationModeRule) => modeRuleKey(r), [
    [[exemple], "host:exemple.fr|*"],
    [[search], "executable:firefox|search"],
    [[rule("x", { kind: "executable", value: " 'C:\\Apps\\Code.exe' " })], "executable:code.exe|*"],
    [[fallback], "fallback|*"],
  ]),
  table("validateModeRule", (r: DictationModeRule, all: DictationModeRule[]) => validateModeRule(r, all), [
    [[{ ...chrome, name: "  " }, modes], { key: "modes.validation.nameRequired" }],
    [[rule("e", { kind: "executable", value: ' "" ' }), modes], { key: "modes.validation.executableRequired" }],
    [[rule("h", { kind: "browserURLHost", value: " ... " }), modes], { key: "modes.validation.hostRequired" }],
    [
      [rule("c", { kind: "executable", value: "Code.exe" }), [rule("d", { kind: "executable", value: "code.exe" }, { name: "Éditeur" })]],
      { key: "modes.validation.executableTaken", params: { name: "Éditeur" } },
    ],
    [[rule("c", { kind: "executable", value: "code.exe" }, { fieldKind: "textArea" }), [rule("d", { kind: "executable", value: "code.exe" })]], null],
    [[rule("f2", { kind: "fallback" }), modes], { key: "modes.validation.fallbackTaken", params: { name: "mode fallback" } }],
    [[rule("h2", { kind: "browserURLHost", value: "EXEMPLE.fr" }), modes], { key: "modes.validation.hostTaken", params: { name: "mode exemple" } }],
    // Editing a rule compares it with the others only.
    [[{ ...exemple, name: "renamed" }, modes], null],
  ]),
  table("moveModeRule", (id: string, direction: "up" | "down") => moveModeRule(modes, id, direction).map((r) => r.id), [
    [
      ["exemple", "up"],
      ["exemple", "chrome", "search", "firefox", "fallback"],
    ],
    [
      ["search", "down"],
      ["chrome", "exemple", "firefox", "search", "fallback"],
    ],
    [
      ["fallback", "down"],
      ["chrome", "exemple", "search", "firefox", "fallback"],
    ],
    [
      ["chrome", "up"],
      ["chrome", "exemple", "search", "firefox", "fallback"],
    ],
    [
      ["missing", "up"],
      ["chrome", "exemple", "search", "firefox", "fallback"],
    ],
  ]),
  table("applicationCategory", (executable: string | null) => applicationCategory(executable), [
    [["C:\\Program Files\\Slack\\slack.exe"], "messaging"],
    [['"OUTLOOK.EXE"'], "email"],
    [["/usr/lib/chromium/chromium"], "browser"],
    [["/usr/lib/firefox-esr/firefox-esr"], "browser"],
    [["/opt/google/chrome/chrome"], "browser"],
    [["/usr/share/code/code"], "code"],
    [["/usr/libexec/gnome-terminal-server"], "code"],
    [["konsole"], "code"],
    [["/usr/lib/libreoffice/program/soffice.bin"], "document"],
    [["/usr/lib/thunderbird/thunderbird"], "email"],
    [["/usr/bin/signal-desktop"], "messaging"],
    [["telegram-desktop"], "messaging"],
    [["gnome-text-editor"], "notes"],
    [["notepad.exe"], "notes"],
    [["unknown-app"], "other"],
    [[""], "other"],
    [[null], "other"],
  ]),
  table("describeWritingStyleSource", (inputs: Parameters<typeof describeWritingStyleSource>[0]) => describeWritingStyleSource(inputs), [
    [
      [{ executable: "slack", modeStyle: "Formel", applicationStyleProfiles: [{ bundleIdentifier: "slack", applicationName: "Slack", style: "Naturel" }] }],
      { style: "Formel", source: "mode" },
    ],
    [
      [
        {
          executable: "/usr/bin/slack",
          applicationStyleProfiles: [{ bundleIdentifier: "C:\\Slack\\Slack.exe", applicationName: "Slack", style: "Naturel" }],
          categoryStyleProfiles: [{ category: "messaging", style: "Concise" }],
        },
      ],
      { style: "Naturel", source: "application" },
    ],
    [[{ executable: "discord", categoryStyleProfiles: [{ category: "messaging", style: "Concise" }] }], { style: "Concise", source: "category" }],
    [
      [{ executable: "", applicationStyleProfiles: [{ bundleIdentifier: "", applicationName: "?", style: "Formel" }], preferredStyle: "Enthousiaste" }],
      { style: "Enthousiaste", source: "global" },
    ],
    [[{ executable: "gedit" }], { style: "Clair", source: "global" }],
  ]),
  table("isDeveloperContextFresh", (context: object | null, now: number) => isDeveloperContextFresh(context as DeveloperContext | null, now), [
    [[{ createdAt }, at("2026-12-16T10:05:00.000Z")], true],
    [[{ createdAt }, at("2026-12-16T10:05:01.000Z")], false],
    [[{ createdAt }, at("2026-12-16T09:59:59.999Z")], false],
    [[{ createdAt }, at(createdAt)], true],
    [[{ createdAt: "yesterday-ish" }, at(createdAt)], false],
    [[{ createdAt: 12 }, at(createdAt)], false],
    [[{}, at(createdAt)], false],
    [[null, at(createdAt)], false],
  ]),
  table("formatDeveloperContext", (context: object | null) => formatDeveloperContext(context as DeveloperContext | null), [
    [
      [
        {
          activeFile: "src/a.ts",
          language: "typescript",
          gitBranch: "main",
          openFiles: files,
          symbols: [{ name: " parse " }, { name: "" }, { nom: "x" }, { name: "run" }],
          selection: "  const a = 1;  ",
        },
      ],
      "file: src/a.ts\nlanguage: typescript\nbranch: main\n" + `open: ${files.slice(0, 12).join(", ")}\nsymbols: parse, run\nselection:\nconst a = 1;`,
    ],
    [[{ selection: longSelection }], `selection:\n${"x".repeat(1200)}`],
    [[{ activeFile: "", openFiles: ["", "  "], symbols: "x", selection: "   " }], ""],
    [[null], ""],
  ]),
  table("parseCommandInstruction", (text: string, words?: string[]) => parseCommandInstruction(text, words), [
    [["commande : traduis en anglais"], { content: "", instruction: "traduis en anglais" }],
    [["Bonjour à tous. Commande: rends ça formel"], { content: "Bonjour à tous.", instruction: "rends ça formel" }],
    [["COMMAND: make it shorter ::"], { content: "", instruction: "make it shorter" }],
    [["Texte ici, befehl : kürzer"], { content: "Texte ici,", instruction: "kürzer" }],
    [["Il faut que je recommande: rien"], null],
    [["commande :"], null],
    [["Bonjour commande rends ça formel"], null],
    [[`commande: ${"a".repeat(2001)}`], null],
    [[`commande: ${"a".repeat(2000)}`], { content: "", instruction: "a".repeat(2000) }],
    [["   "], null],
    [["Texte. Hey Tovrelin: résume", ["hey tovrelin", " "]], { content: "Texte.", instruction: "résume" }],
  ]),
  table("commandTriggerWordList", (words: string[]) => commandTriggerWordList(words), [
    [[[" Hey ", "COMMANDE", "", "hey", "ordre"]], ["commande", "command", "comando", "comanda", "befehl", "kommando", "hey", "ordre"]],
  ]),
  table("triggerWordsFromText", (text: string) => triggerWordsFromText(text), [[[" hey , , ordre,"], ["hey", "ordre"]]]),
  table("polishWritingSamples", (texts: string[]) => polishWritingSamples(texts.map((text, k) => ({ id: `${k}`, title: "", text }))), [
    [[[]], null],
    [[["a", "b", "c", "d", "e", "f"]], ["a", "b", "c", "d", "e"]],
    [[["x".repeat(4001), "ok"]], ["ok"]],
    [[["x".repeat(4000), "y".repeat(4000), "z".repeat(3999), "w".repeat(2), "v"]], ["x".repeat(4000), "y".repeat(4000), "z".repeat(3999)]],
  ]),
  table("withContextBlocks", (samples: string[] | null, blocks: string[] | null) => withContextBlocks(samples, blocks), [
    [[null, null], null],
    [[null, ["ctx"]], ["ctx"]],
    [
      [["a", "b", "c", "d", "e"], ["ctx"]],
      ["ctx", "a", "b", "c", "d"],
    ],
    [
      [["x".repeat(4001), "y".repeat(4000), "z".repeat(4000), "w".repeat(5), "v"], ["c".repeat(3999)]],
      ["c".repeat(3999), "y".repeat(4000), "z".repeat(4000), "v"],
    ],
  ]),
  table("mergeTextResources", (shared: typeof team | null, locale: string) => mergeTextResources(personal, shared, locale), [
    [
      [team, "fr-FR"],
      {
        snippets: [
          { trigger: "Ma signature", content: "Paul" },
          { trigger: "Adresse", content: "2 rue B" },
        ],
        aliases: { "ver cell": "Vercel", "git hub": "GitHub", "cube nettes": "Kubernetes" },
        vocabulary: ["Kubernetes", "GitHub", "GitHub Enterprise", "Vercel"],
        properNouns: ["Kubernetes", "GitHub", "GitHub Enterprise", "Vercel"],
      },
    ],
    [
      [team, "en-US"],
      {
        snippets: [
          { trigger: "Ma signature", content: "Paul" },
          { trigger: "address", content: "3 B street" },
        ],
        aliases: { sprinte: "Sprint", "git hub": "GitHub", "cube nettes": "Kubernetes" },
        vocabulary: ["Kubernetes", "GitHub", "GitHub Enterprise", "Sprint"],
        properNouns: ["Kubernetes", "GitHub", "GitHub Enterprise", "Sprint"],
      },
    ],
    [
      [null, "fr-FR"],
      {
        snippets: [{ trigger: "Ma signature", content: "Paul" }],
        aliases: { "git hub": "GitHub", "cube nettes": "Kubernetes" },
        vocabulary: ["Kubernetes", "GitHub"],
        properNouns: ["Kubernetes", "GitHub"],
      },
    ],
  ]),
];
