/*
 * Builds the error records of the audio archives, each pairing a stable code with a French user
 * message and, where given, a detail text. Several constructors share one code and differ only in
 * message or detail. The front end translates by code, so a code is part of the contract and a
 * message is not. path_detail gives the common "path : failure" detail form.
 */
#include "audio_archive/archive_errors.h"

#include <string>

namespace tovrelin::audio_archive::errors {

namespace {

// Shared by the three folder_unavailable overloads, so the user sees the same text with or without
// a detail.
constexpr std::string_view folder_unavailable_message = "Le dossier des enregistrements est inaccessible.";
constexpr std::string_view remove_failed_message = "Impossible de supprimer cet enregistrement.";

}

// For example, "/d/x.wav" and "lstat: Permission denied" give "/d/x.wav : lstat: Permission
// denied".
std::string path_detail(std::filesystem::path const& path, std::string_view failure)
{
    return path.string() + " : " + std::string(failure);
}

AppError data_folder_unavailable()
{
    return app_error("appDataDirUnavailable", "Le dossier de données Tovrelin est indisponible.");
}

AppError folder_unavailable()
{
    return app_error("meetingAudioDirectoryUnavailable", folder_unavailable_message);
}

AppError folder_unavailable(std::string_view detail)
{
    return app_error_with_detail("meetingAudioDirectoryUnavailable", folder_unavailable_message, detail);
}

AppError folder_unavailable(std::filesystem::path const& path, std::string_view failure)
{
    // Adds no code or message of its own; it only builds the path detail for the overload above.
    return folder_unavailable(path_detail(path, failure));
}

// This shares its code with the two outside-folder errors below, so a caller that checks the code
// cannot tell a link from an escape; only the message differs.
AppError folder_is_link()
{
    return app_error("meetingAudioOutsideDirectory", "Le dossier des enregistrements ne peut pas être un lien.");
}

AppError folder_outside_data_folder()
{
    return app_error("meetingAudioOutsideDirectory", "Le dossier des enregistrements sort du dossier de données.");
}

AppError file_outside_folder(std::string_view detail)
{
    return app_error_with_detail("meetingAudioOutsideDirectory", "Cet enregistrement ne se trouve pas dans le dossier des réunions.", detail);
}

AppError name_rejected(std::string_view name, std::string_view reason)
{
    return app_error_with_detail("meetingAudioNameRejected", "Ce nom de fichier audio est refusé.", "« " + std::string(name) + " » : " + std::string(reason));
}

AppError not_a_file(std::filesystem::path const& path)
{
    return app_error_with_detail("meetingAudioNotAFile", "Ce chemin n'est pas un fichier.", path.string());
}

AppError remove_failed(std::string_view detail)
{
    return app_error_with_detail("meetingAudioRemoveFailed", remove_failed_message, detail);
}

// The detail here reverses the usual form: the failure comes first, then the path in parentheses.
AppError temporary_remove_failed(std::filesystem::path const& path, std::string_view failure)
{
    return app_error_with_detail("meetingAudioRemoveFailed", "Impossible de supprimer un enregistrement temporaire.", std::string(failure) + " (" + path.string() + ")");
}

AppError store_failed(std::filesystem::path const& path, std::string_view failure)
{
    return app_error_with_detail("meetingAudioStoreFailed", "Impossible d’enregistrer cet audio.", path_detail(path, failure));
}

// The detail is the bare name the caller asked for, not a resolved path.
AppError file_not_found(std::string_view name)
{
    return app_error_with_detail("fileNotFound", "Cet audio n’est plus sur ce poste.", name);
}

AppError read_failed(std::filesystem::path const& path, std::string_view failure)
{
    return app_error_with_detail("fileReadFailed", "Lecture impossible.", path_detail(path, failure));
}

// Gives no code of its own: an escaped exception reaches the front end as
// meetingAudioDirectoryUnavailable with the exception text as detail.
AppError task_failed(std::string_view failure)
{
    return folder_unavailable(failure);
}

}
