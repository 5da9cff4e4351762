/*
 * Reads and writes whole text files for the commands, turning each platform refusal or failure
 * into an AppError with a French message and a detail naming the path, the folder or the size.
 * Reading passes text_file_limit_bytes to the platform reader and then requires strict UTF-8.
 * Writing checks the same limit before any disk access and reports which step of the
 * temporary-file replacement failed.
 */
#include "text_files/text_files.h"

#include "platform/text_file_disk.h"
#include "text/utf8.h"

namespace tovrelin::text_files {

namespace {

std::string limit_detail(std::uint64_t size)
{
    // For a read, the size is the one the platform reported with its refusal; for a write, it is
    // the contents' length.
    return std::to_string(size) + " octets, la limite est de " + std::to_string(text_file_limit_bytes) + " octets";
}

}

Result<std::string> read_text_file_blocking(std::filesystem::path const& path)
{
    std::string const shown = path.string();
    // Passing the limit lets an oversized file come back as the TooLarge refusal handled below.
    auto bytes = platform::read_whole_file(path, text_file_limit_bytes, platform::LastLink::Refuse);
    if (!bytes) {
        auto const& failure = bytes.error();
        switch (failure.refusal) {
        case platform::ReadRefusal::Missing:
            return app_error_with_detail("fileNotFound", "Fichier introuvable", shown);
        case platform::ReadRefusal::NotAFile:
            return app_error_with_detail("pathNotAFile", "Le chemin n'est pas un fichier", shown);
        case platform::ReadRefusal::TooLarge:
            return app_error_with_detail("fileTooLarge", "Fichier trop volumineux, la limite est de 64 Mio.", limit_detail(failure.size_bytes));
        case platform::ReadRefusal::Failed:
            // Failed, like any refusal not listed, reaches the generic message after the switch,
            // with the system's own text.
            break;
        }
        return app_error_with_detail("fileReadFailed", "Lecture impossible", shown + " : " + failure.system_text);
    }
    // Checked in place through visit_utf8; a single ill-formed byte anywhere refuses the whole
    // file rather than replacing it.
    if (!text::is_valid_utf8(*bytes))
        return app_error_with_detail("fileNotUtf8", "Le fichier n'est pas encodé en UTF-8.", shown);
    return std::move(bytes).value();
}

Result<void> write_text_file_atomic(std::filesystem::path const& path, std::string const& contents)
{
    // Checked before touching the disk, so nothing is written when the contents are too large.
    // Exactly 67,108,864 bytes is still accepted.
    if (contents.size() > text_file_limit_bytes)
        return app_error_with_detail("textContentTooLarge", "Contenu trop volumineux, la limite est de 64 Mio.", limit_detail(contents.size()));
    auto replaced = platform::replace_text_file(path, contents);
    if (replaced)
        return {};
    auto const& failure = replaced.error();
    // The temporary file lives beside the target, so the first three steps name its folder; a bare
    // "notes.txt" shows ".".
    std::string const folder_shown = (path.has_parent_path() ? path.parent_path() : std::filesystem::path(".")).string();
    switch (failure.step) {
    case platform::ReplaceStep::CreateTemporary:
        return app_error_with_detail("temporaryFileCreateFailed", "Impossible de créer le fichier temporaire", folder_shown + " : " + failure.system_text);
    case platform::ReplaceStep::WriteTemporary:
        return app_error_with_detail("temporaryFileWriteFailed", "Écriture impossible", folder_shown + " : " + failure.system_text);
    case platform::ReplaceStep::SyncTemporary:
        return app_error_with_detail("temporaryFileSyncFailed", "Synchronisation impossible", folder_shown + " : " + failure.system_text);
    case platform::ReplaceStep::Rename:
        break;
    }
    // The target was left as it was; the new contents are only in the
    // temporary file, so the user is told where.
    std::string detail = path.string() + " : " + failure.system_text;
    // With no kept path, the detail ends after the system text.
    if (!failure.kept.empty())
        detail += " ; le nouveau contenu est conservé dans " + failure.kept.string();
    return app_error_with_detail("fileReplaceFailed", "Impossible de remplacer le fichier", std::move(detail));
}

}
