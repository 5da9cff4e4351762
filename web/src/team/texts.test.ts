import { describe, expect, it } from "vitest";
import { TABLE } from "../i18n/table";

// The texts of personal sync, the team policy, the team screen and the digest
// as the product words them (French, and English where it is fixed).
const TEXTS: [key: string, fr: string, en: string | null][] = [
  ["dictionary.empty.action", "Ajouter un mot", null],
  ["mac.team.empty.signedOut.action", "Se connecter", null],
  ["mac.team.empty.signedOut.title", "Connectez-vous pour commencer", null],
  ["notification.teamDigest.dictations", "{count} dictées", "{count} dictations"],
  ["notification.teamDigest.leader", "{name} en tête avec {count} dictées", "{name} leads with {count} dictations"],
  ["notification.teamDigest.title", "Usage de l’équipe · {days} jours", "Team usage · {days} days"],
  ["notification.teamDigest.words", "{count} mots dictés depuis cet appareil", "{count} words dictated from this device"],
  [
    "policy.dictation.blockedApplication",
    "La politique de votre organisation interdit la dictée dans cette application.",
    "Your organization’s policy forbids dictation in this application.",
  ],
  [
    "policy.dictation.blockedPage",
    "La politique de votre organisation interdit la dictée sur cette page.",
    "Your organization’s policy forbids dictation on this page.",
  ],
  ["settings.notifications.category.teamDigest", "M’envoyer chaque jour le résumé de l’usage de l’équipe", null],
  ["team.audit.title", "Qui a fait quoi", null],
  ["team.category.administration", "Règles et suivi", null],
  ["team.category.members", "Membres", null],
  ["team.category.overview", "Mon équipe", null],
  ["team.category.resources", "Ce qu’on partage", null],
  ["team.confirm.removeAction", "Retirer", null],
  ["team.confirm.revokeSCIMAction", "Révoquer", null],
  ["team.dictionary.title", "Dictionnaire partagé", null],
  ["team.error.copyFailed", "Copie impossible dans le presse-papiers.", null],
  ["team.error.invalidToken", "Collez un jeton ou ouvrez un lien d’invitation.", null],
  ["team.error.load", "Chargement impossible : {detail}", null],
  ["team.error.policiesUnavailable", "Politiques d’équipe indisponibles.", null],
  ["team.home.action.see", "Voir", null],
  ["team.home.count.pending.one", "{people} · 1 invitation en attente", null],
  ["team.home.count.words.many", "{count} mots", null],
  ["team.home.count.words.one", "1 mot", null],
  ["team.home.noneYet", "Aucun pour l’instant", null],
  ["team.intro.title", "C’est quoi, une équipe ?", null],
  ["team.invitation.confirm.accept", "Rejoindre l’espace", null],
  ["team.invitation.confirm.decline", "Ignorer", null],
  ["team.invitation.confirm.withWorkspace", "Voulez-vous rejoindre l’espace « {workspace} » ?", null],
  ["team.invitations.status.accepted", "Acceptée", null],
  ["team.invitations.status.pending", "En attente", null],
  ["team.invite.sheet.confirm", "Inviter", null],
  ["team.join.action", "Rejoindre l’équipe", null],
  ["team.join.tokenLabel", "Code d’invitation", null],
  ["team.member.action.assign", "Enregistrer", null],
  ["team.member.costCenter", "Service", null],
  ["team.members.action.invite", "Inviter quelqu’un", null],
  ["team.message.invitationCreated", "Invitation créée et lien copié.", null],
  ["team.message.joined", "Vous avez rejoint l’espace.", null],
  ["team.message.scimCreated", "Jeton SCIM créé. Il ne sera plus affiché après fermeture de cette page.", null],
  ["team.policy.title", "Règles pour toute l’équipe", null],
  ["team.role.admin", "Administrateur", "Administrator"],
  ["team.role.itAdmin", "Administrateur IT", "IT administrator"],
  ["team.role.member", "Membre", "Member"],
  ["team.role.owner", "Propriétaire", "Owner"],
  ["team.sharedSnippet.field.trigger", "Mot déclencheur", null],
  ["team.sharedSnippet.sheet.confirm", "Partager", null],
  ["team.sharedTerm.field.pronunciation", "Prononciation (facultatif)", null],
  ["team.sharedTerm.field.term", "Terme exact", null],
  ["team.sharedTerm.sheet.confirm", "Ajouter", null],
  ["team.start.join.title", "J’ai reçu une invitation", null],
  ["team.state.loading", "Chargement de l’espace…", null],
  ["team.sync.action", "Mettre à jour", null],
  ["team.usage.csvFilter", "Tableur CSV", null],
  ["team.usage.panelTitle", "Qui dicte combien · 30 derniers jours", null],
];

describe("the team and sync texts", () => {
  it.each(TEXTS)("%s", (key, fr, en) => {
    expect(TABLE[key]?.fr).toBe(fr);
    if (en !== null) expect(TABLE[key]?.en).toBe(en);
  });

  it("has the signed-out card whole, in both languages", () => {
    for (const key of ["mac.team.empty.signedOut.title", "mac.team.empty.signedOut.detail", "mac.team.empty.signedOut.action"]) {
      expect(TABLE[key]?.fr).toBeTruthy();
      expect(TABLE[key]?.en).toBeTruthy();
    }
  });
});
