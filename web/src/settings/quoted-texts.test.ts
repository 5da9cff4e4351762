// The connectors, account and privacy pages show these texts word for word.
import { describe, expect, it } from "vitest";
import { translate } from "../i18n/translate";

const FRENCH: ReadonlyArray<[key: string, text: string, linux?: string]> = [
  ["settings.destinations.slack.label", "Dicter vers Slack"],
  ["settings.destinations.email.label", "Dicter vers un e-mail"],
  ["settings.destinations.calendar.label", "Dicter vers l’agenda"],
  ["settings.destinations.ready", "Prêt"],
  ["settings.destinations.toConfigure", "À configurer"],
  ["settings.slack.configured", "Adresse enregistrée : collez-en une nouvelle pour la remplacer"],
  [
    "settings.slack.saved",
    "Adresse Slack enregistrée dans le Gestionnaire d’identifiants Windows.",
    "Adresse Slack enregistrée dans le trousseau de clés du système.",
  ],
  ["meetings.slack.cleared", "Adresse Slack supprimée : plus aucun compte rendu ne peut partir."],
  ["settings.mcp.title", "Serveur MCP local"],
  ["settings.mcp.checking", "Recherche de Node.js et du serveur…"],
  ["settings.mcp.unavailable", "Le serveur MCP n’est pas inclus dans cette version de l’app."],
  ["settings.mcp.nodeMissing", "Node.js 24 ou plus est introuvable sur cet appareil. Installez-le puis revenez ici."],
  ["settings.mcp.copied", "Configuration copiée"],
  ["settings.mcp.claudeMissing", "Claude Desktop n’est pas installé : il n’y a pas de dossier de configuration à afficher."],
  ["settings.mcp.requirement", "Nécessite Node.js 24 ou plus."],
  ["settings.sync.verified", "Compte vérifié"],
  ["account.sync.inProgress", "Synchronisation en cours…"],
  ["account.toast.signedOut", "Vous êtes déconnecté."],
  ["settings.service.checking", "Vérification…"],
  ["settings.dictationAudio.never", "Ne pas conserver"],
  ["settings.dictationAudio.twentyFourHours", "24 heures"],
  ["settings.dictationAudio.sevenDays", "7 jours"],
  ["settings.dictationAudio.thirtyDays", "30 jours"],
  ["settings.dictationAudio.forever", "Toujours"],
  ["settings.localRetention.forever", "Conserver"],
  ["settings.localRetention.day", "Supprimer après 24 h"],
  ["settings.localRetention.never", "Ne jamais conserver"],
  ["settings.privacy.audioKept", "Audio de dictée conservé : {retention}"],
  ["settings.data.purge.done", "Données locales effacées."],
];

const ENGLISH: ReadonlyArray<[key: string, text: string]> = [
  ["settings.mcp.checking", "Looking for Node.js and the server…"],
  ["settings.mcp.unavailable", "The MCP server is not included in this build."],
  ["settings.mcp.nodeMissing", "Node.js 24 or later was not found on this device. Install it, then come back here."],
];

describe("quoted texts", () => {
  it("match the table in French, with the Linux wording where the text names the other host", () => {
    const differing = FRENCH.filter(
      ([key, text, linux]) => translate(key, "fr", undefined, false) !== text || translate(key, "fr", undefined, true) !== (linux ?? text),
    );
    expect(differing).toEqual([]);
  });

  it("match the table in English", () => {
    expect(ENGLISH.filter(([key, text]) => translate(key, "en", undefined, false) !== text)).toEqual([]);
  });
});
