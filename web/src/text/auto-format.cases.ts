import {
  applySelfCorrections,
  autoFormatTranscript,
  breakParagraphs,
  collapseRepeats,
  formatLists,
  formatSpokenAddresses,
  normalizeSpacing,
  removeHesitations,
} from "./auto-format";
import { type CaseTable, table } from "./case-table";
import { foldText, matchForm, splitSentences, splitWords } from "./notions";

const eight = "Un. Deux. Trois. Quatre. Cinq. Six. Sept. Huit.";

export const autoFormatTables: CaseTable[] = [
  table("splitWords", (t: string) => splitWords(t), [
    [
      ["l'été, c’est-à-dire_x !"],
      {
        words: [
          { separator: "", text: "l'été" },
          { separator: ", ", text: "c’est-à-dire_x" },
        ],
        tail: " !",
      },
    ],
    [
      ["  42 km²"],
      {
        words: [
          { separator: "  ", text: "42" },
          { separator: " ", text: "km²" },
        ],
        tail: "",
      },
    ],
  ]),
  table("foldText", (t: string) => foldText(t), [
    [["Éléphant Ça ÖL ñ"], "elephant ca ol n"],
    [["Straße İstanbul"], "straße istanbul"],
  ]),
  table(
    "matchForm",
    (t: string) => {
      const form = matchForm(t);
      return { folded: form.folded, sourceAt: Array.from(form.sourceAt) };
    },
    [
      // A decomposed accent folds away; the map still points into the source.
      [["Ce\u0301 d"], { folded: "ce d", sourceAt: [0, 1, 3, 4, 5] }],
      [["a😀É"], { folded: "a😀e", sourceAt: [0, 1, 1, 3, 4] }],
    ],
  ),
  table("splitSentences", (t: string) => splitSentences(t), [
    [["Bonjour. Ça va ? Oui…  merci"], ["Bonjour. ", "Ça va ? ", "Oui…  ", "merci"]],
    [["Fin."], ["Fin."]],
    [["v1.2 sortie?!Non"], ["v1.2 sortie?!Non"]],
    [[""], [""]],
  ]),
  table("removeHesitations", (t: string, language?: string) => removeHesitations(t, language), [
    [["Euh, je pense que oui."], "je pense que oui."],
    [["bonjour euhhh, hum. le monde"], "bonjour le monde"],
    [["humain, heure, hein?"], "humain, heure, ?"],
    // The boundary knows accented letters: "muséum" keeps its ending.
    [["le muséum uh"], "le muséum "],
    [["ele comprou um carro, umm, ontem", "pt"], "ele comprou um carro, ontem"],
    [["I have um a plan", "en"], "I have a plan"],
  ]),
  table("collapseRepeats", (t: string) => collapseRepeats(t), [
    [["le le chat"], "le chat"],
    [["très très bien"], "très très bien"],
    [["nous nous"], "nous nous"],
    [["on va on va partir"], "on va partir"],
    [["2 2"], "2 2"],
    [["a a"], "a a"],
    [["chat chat chat"], "chat"],
    [["Le le chat"], "Le chat"],
    [["chat, chat"], "chat, chat"],
    [["seul"], "seul"],
  ]),
  table("applySelfCorrections", (t: string) => applySelfCorrections(t), [
    [["On se voit mardi, non plutôt mercredi."], "On se voit mercredi."],
    [["je veux dire que c'est bien"], "je veux dire que c'est bien"],
    [["On part à dix heures non plus tôt neuf"], "On part à dix heures non plus tôt neuf"],
    [["On part à dix heures, non plus tôt neuf heures"], "On part à neuf heures"],
    [["Send it to Paul no wait to Anne. Merci."], "Send it to Anne. Merci."],
    // Seven correction words are left alone.
    [["a b c d e f g h non plutôt un deux trois quatre cinq six sept"], "a b c d e f g h non plutôt un deux trois quatre cinq six sept"],
    [["Mardi non plutôt mercredi jeudi"], "Mardi non plutôt mercredi jeudi"],
    [["bleu non pardon rouge"], "rouge"],
    [["I like tea, I mean coffee"], "I like coffee"],
  ]),
  table("normalizeSpacing", (t: string, language?: string) => normalizeSpacing(t, language), [
    [["Vraiment?"], "Vraiment ?"],
    [["Vraiment?", "en"], "Vraiment?"],
    [["  deux   espaces ,  et\tun point . \nfin  "], "deux espaces, et\tun point.\nfin"],
    [["Attention: voici; ok!x"], "Attention : voici ; ok!x"],
    [["déjà ?"], "déjà ?"],
  ]),
  table("formatLists", (t: string) => formatLists(t), [
    [["Deux choses: premièrement acheter du pain, deuxièmement appeler Paul."], "Deux choses\n- acheter du pain\n- appeler Paul"],
    [["Two things: first, buy bread; second, call Paul."], "Two things\n- buy bread\n- call Paul"],
    [["At first, it rained. The second, I left."], "At first, it rained. The second, I left."],
    [["Il faut acheter du pain, et appeler Paul, et laver la voiture, et dormir."], "Il faut\n- acheter du pain\n- appeler Paul\n- laver la voiture\n- dormir"],
    [["Il faut acheter du pain, et appeler Paul, et dormir."], "Il faut acheter du pain, et appeler Paul, et dormir."],
    [["On doit finir. On doit partir."], "- On doit finir\n- On doit partir"],
    [["On doit finir. Puis partir."], "On doit finir. Puis partir."],
    // An item of 13 words is no list item.
    [
      ["premièrement un deux trois quatre cinq six sept huit neuf dix onze douze treize deuxièmement fin"],
      "premièrement un deux trois quatre cinq six sept huit neuf dix onze douze treize deuxièmement fin",
    ],
  ]),
  table("breakParagraphs", (t: string) => breakParagraphs(t), [
    [[eight], "Un. Deux. Trois. Quatre.\n\nCinq. Six. Sept. Huit."],
    [["Dr. Martin vient. M. Dupont aussi. Et moi. Etc. Fin. Oui."], "Dr. Martin vient. M. Dupont aussi. Et moi. Etc. Fin.\n\nOui."],
    [["Le 3. Le 4. Le 5. Le 6. Fin"], "Le 3. Le 4. Le 5. Le 6.\n\nFin"],
    [["A b? C d! E f. G h.\nI j."], "A b? C d! E f. G h.\nI j."],
    [["Un… Deux. Trois. Quatre. Cinq. "], "Un… Deux. Trois. Quatre. Cinq. "],
    [["Un. Deux. Trois. Quatre.  "], "Un. Deux. Trois. Quatre.  "],
  ]),
  table("formatSpokenAddresses", (t: string) => formatSpokenAddresses(t), [
    [["jean point dupont arobase exemple point com"], "jean.dupont@exemple.com"],
    [["www exemple point fr"], "www.exemple.fr"],
    [["exemple point fr"], "exemple.fr"],
    [["jean tiret bas dupont arobase exemple point fr"], "jean_dupont@exemple.fr"],
    [["jean arobase exemple arobase test point fr"], "jean arobase exemple arobase test point fr"],
    [["double v double v double v Mon-Site point org, merci"], "double v double v double v Mon-Site point org, merci"],
    [["triple double v exemple point io"], "www.exemple.io"],
    // Words of the sentence before the address are not glued onto it.
    [["mon adresse est jean point dupont arobase exemple point com merci"], "mon adresse est jean.dupont@exemple.com merci"],
    [["écris à Paul at gmail dot com."], "écris à Paul@gmail.com."],
    [["le point fort"], "le point fort"],
    // A line break ends a run, so a note's lines stay apart.
    [["lait\npain point fr"], "lait\npain.fr"],
  ]),
  table("autoFormatTranscript", (t: string, locale?: string) => autoFormatTranscript(t, locale), [
    [[""], ""],
    [["Euh, le le rendez-vous est mardi, non plutôt mercredi. Vraiment?"], "le rendez-vous est mercredi. Vraiment ?"],
    [["Hum, écris à jean point dupont arobase exemple point com"], "écris à jean.dupont@exemple.com"],
    [["Um, deux choses: premièrement acheter du pain, deuxièmement appeler Paul.", "en-US"], "deux choses\n- acheter du pain\n- appeler Paul"],
    [[eight, "fr_CA"], "Un. Deux. Trois. Quatre.\n\nCinq. Six. Sept. Huit."],
  ]),
];
