/*
 * Provides the sample tray model that the tray tests start from and edit before reading or
 * decoding it: signed in, idle, not busy, with a transcript, French labels, auto insert on, live
 * insertion and translation off, French as the spoken language and en-US as the translation
 * target.
 */
#pragma once

#include "app/json.h"

namespace tovrelin::tray::models {

// A model as the front end sends it, signed in and idle, in French.
inline Json french_model()
{
    Json labels = {
        { "tooltipIdle", "Tovrelin" },
        { "tooltipRecording", "Tovrelin — enregistre" },
        { "tooltipMeeting", "Tovrelin — réunion en cours" },
        { "start", "Démarrer la dictée" },
        { "stop", "Arrêter la dictée" },
        { "cancel", "Annuler la dictée" },
        { "spokenLanguage", "Langue de dictée" },
        { "autoInsert", "Insertion automatique" },
        { "liveInsertion", "Écrire au fur et à mesure" },
        { "autoTranslate", "Traduire automatiquement" },
        { "translationLanguage", "Langue de traduction" },
        { "copyLast", "Copier la dernière transcription" },
        { "settings", "Réglages" },
        { "open", "Afficher la fenêtre Tovrelin" },
        { "quit", "Quitter Tovrelin" },
    };
    return Json {
        { "labels", labels },
        { "signedIn", true },
        { "activity", "idle" },
        { "busy", false },
        { "hasTranscript", true },
        { "autoInsert", true },
        { "liveInsertion", false },
        { "translationEnabled", false },
        { "spokenLanguage", "fr" },
        { "translationTarget", "en-US" },
        { "languages", Json::array({ { { "value", "auto" }, { "label", "Détection automatique" } }, { { "value", "fr" }, { "label", "Français" } }, { { "value", "en" }, { "label", "English" } } }) },
        { "targets", Json::array({ { { "value", "fr-FR" }, { "label", "Français" } }, { { "value", "en-US" }, { "label", "Anglais" } } }) },
    };
}

}
