import { type CaseTable, table } from "./case-table";
import {
  type ShapeOptions,
  applyAliases,
  detectPressEnter,
  matchSnippet,
  removeForeignScriptRuns,
  shapeTranscript,
  snippetMarkupFor,
  stripSnippetMarkers,
} from "./pipeline";

const signature = { trigger: "ma signature", content: "**Paul** *dev*" };
const french: ShapeOptions = { snippets: [], locale: "fr-FR" };

export const pipelineTables: CaseTable[] = [
  table("removeForeignScriptRuns", (t: string, locale: string) => removeForeignScriptRuns(t, locale), [
    [["Bonjour 你好 le monde", "ja-JP"], "Bonjour 你好 le monde"],
    [["Bonjour 你好 le monde", "fr-FR"], "Bonjour le monde"],
    [["Il a dit 一二三四五六七八九十 hier", "fr-FR"], "Il a dit 一二三四五六七八九十 hier"],
    // Six Cyrillic letters glued to a Latin word go; the same run alone stays.
    [["le motпривет est là", "fr"], "le mot est là"],
    [["le mot привет est là", "fr"], "le mot привет est là"],
    [["Titre\n\nشكر\n\nFin", "en_US"], "Titre\n\nFin"],
    [["Titre شكرا Fin", "en"], "Titre شكرا Fin"],
    [["かな ok", "pt-BR"], "ok"],
    [["x", "zz"], "x"],
    [["Привет мир", "ru-RU"], "Привет мир"],
  ]),
  table("applyAliases", (t: string, aliases: Record<string, string>) => applyAliases(t, aliases, "fr"), [
    [["J’ouvre VS Code et vs côde, pas avs codex.", { "vs code": "Visual Studio Code" }], "J’ouvre Visual Studio Code et Visual Studio Code, pas avs codex."],
    [["Pousse sur git hub puis git.", { git: "Git", "git hub": "GitHub" }], "Pousse sur GitHub puis Git."],
    [["le k 8 s de prod", { " k 8 s ": "Kubernetes" }], "le Kubernetes de prod"],
    [["api-gateway, l'api et _api", { api: "API" }], "api-gateway, l'api et _api"],
    [["Cafe\u0301 et café", { café: "Café" }], "Café et Café"],
    [["rien", { "  ": "vide" }], "rien"],
    [["a b a b", { "a b": "a b a b" }], "a b a b a b a b"],
  ]),
  table("matchSnippet", (t: string) => matchSnippet(t, [{ trigger: " ", content: "vide" }, signature]), [
    [["Ma signature."], { text: "Paul dev", snippetMarkup: "**Paul** *dev*" }],
    [["… MA SIGNATURE !?"], { text: "Paul dev", snippetMarkup: "**Paul** *dev*" }],
    [["Voici ma signature"], { text: "Voici ma signature", snippetMarkup: null }],
    [[""], { text: "", snippetMarkup: null }],
  ]),
  table("stripSnippetMarkers", (markup: string) => stripSnippetMarkers(markup), [
    [["**a *b* c**"], "a *b* c"],
    [["`code` et **gras**\n*un* `seul"], "code et gras\nun `seul"],
    [["2 * 3 = 6 *"], "2  3 = 6 "],
    [["**"], "**"],
  ]),
  table("snippetMarkupFor", (final: string) => snippetMarkupFor({ text: "Paul dev", snippetMarkup: signature.content }, final), [
    [["Paul dev"], signature.content],
    [["Paul, developer"], null],
  ]),
  table("shapeTranscript", (t: string, options: ShapeOptions) => shapeTranscript(t, options), [
    [["", french], { text: "", snippetMarkup: null }],
    [["euh bonjour", { ...french, autoFormat: false, aliases: { bonjour: "Salut" } }], { text: "euh Salut", snippetMarkup: null }],
    [["Euh, bonjour git hub 你", { ...french, aliases: { "git hub": "GitHub" } }], { text: "bonjour GitHub", snippetMarkup: null }],
    [["Euh… ma signature.", { ...french, snippets: [signature] }], { text: "Paul dev", snippetMarkup: signature.content }],
    // Aliases run before the snippet match, which sees the written form.
    [["sig perso", { ...french, aliases: { "sig perso": "ma signature" }, snippets: [signature] }], { text: "Paul dev", snippetMarkup: signature.content }],
  ]),
  table("detectPressEnter", (t: string, enabled: boolean) => detectPressEnter(t, enabled), [
    [["C'est fait, appuie sur entrée.", true], { text: "C'est fait,", pressEnter: true }],
    [["C'est fait, appuie sur entrée.", false], null],
    [["Envoie-le.", true], { text: "", pressEnter: true }],
    [["Merci beaucoup. Envoie  le !", true], { text: "Merci beaucoup.", pressEnter: true }],
    [["Thanks!send it", true], { text: "Thanks!", pressEnter: true }],
    [["Please HIT ENTER …", true], { text: "Please", pressEnter: true }],
    [["appuyer sur ENTRÉE", true], { text: "", pressEnter: true }],
    // A word that merely ends with the phrase does not press Enter.
    [["Cela va impress enter", true], null],
    [["Je vais le send it", true], null],
    [["press enter now", true], null],
    [["", true], null],
  ]),
];
