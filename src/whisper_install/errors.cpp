/*
 * Builds the installation refusals as AppError values. Each one pairs a fixed camelCase code with
 * a French message for the user, and none of them carries a detail. Each call returns a new value,
 * so a caller may move the result or set fields on it. The manifest checks, the URL builder and
 * the installed-file checks return these as they are.
 */
#include "whisper_install/errors.h"

namespace tovrelin::whisper_errors {

AppError app_data_dir_unavailable() { return app_error("appDataDirUnavailable", "Le dossier de données Tovrelin est indisponible."); }
AppError embedded_public_key_invalid() { return app_error("embeddedPublicKeyInvalid", "La clé de vérification Whisper intégrée est invalide."); }
AppError whisper_not_installed() { return app_error("whisperNotInstalled", "Aucun modèle Whisper vérifié n’est installé."); }
AppError local_install_invalid() { return app_error("localInstallInvalid", "L’installation Whisper locale est invalide."); }
AppError whisper_install_tampered() { return app_error("whisperInstallTampered", "L’installation Whisper locale a été altérée. Réinstallez le modèle."); }
AppError manifest_invalid() { return app_error("manifestInvalid", "Le manifeste Whisper est invalide."); }
AppError manifest_signature_malformed() { return app_error("manifestSignatureMalformed", "La signature du manifeste Whisper est invalide."); }
AppError manifest_signature_mismatch() { return app_error("manifestSignatureMismatch", "La signature du manifeste Whisper n’est pas valide."); }
AppError manifest_artifact_invalid() { return app_error("manifestArtifactInvalid", "Le manifeste Whisper contient un artefact invalide."); }
AppError variant_unknown() { return app_error("variantUnknown", "Variante Whisper inconnue."); }
AppError service_url_invalid() { return app_error("serviceUrlInvalid", "L’adresse du service Tovrelin est invalide."); }
// build_manifest_url returns this when the service address parses but fails the origin rule:
// https, a non-empty host, no username, no password and no fragment.
AppError insecure_service_url() { return app_error("insecureServiceUrl", "Le service Tovrelin doit utiliser une adresse HTTPS sûre."); }
AppError manifest_url_invalid() { return app_error("manifestUrlInvalid", "L’adresse du manifeste Whisper est invalide."); }
AppError whisper_in_use_on_remove() { return app_error("whisperInUseOnRemove", "Fermez la dictée en cours avant de supprimer Whisper."); }

}
