#include "text_files/text_files.h"

#include "platform/text_file_disk.h"
#include "text/utf8.h"

namespace tovrelin::text_files {

namespace {

std::string limit_detail(std::uint64_t size)
{
    return std::to_string(size) + " octets, la limite est de " + std::to_string(text_file_limit_bytes) + " octets";
}

}

std::filesystem::path temporary_path_for(std::filesystem::path const& target, std::uint32_t process_id, std::uint64_t counter)
{
    std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string name = target.filename().string();
    if (name.empty() || name == "." || name == ".." || !text::is_valid_utf8(name))
        name = "fichier";
    return folder / ("." + name + "." + std::to_string(process_id) + "." + std::to_string(counter) + ".tmp");
}

Result<std::string> read_text_file_blocking(std::filesystem::path const& path)
{
    std::string const shown = path.string();
    auto facts = platform::examine_path(path);
    if (!facts)
        return app_error_with_detail("fileNotFound", "Fichier introuvable", shown);
    if (facts->kind != platform::PathKind::RegularFile)
        return app_error_with_detail("pathNotAFile", "Le chemin n'est pas un fichier", shown);
    if (facts->size_bytes > text_file_limit_bytes)
        return app_error_with_detail("fileTooLarge", "Fichier trop volumineux, la limite est de 64 Mio.", limit_detail(facts->size_bytes));
    auto bytes = platform::read_whole_file(path);
    if (!bytes)
        return app_error_with_detail("fileReadFailed", "Lecture impossible", shown + " : " + bytes.error().system_text);
    // The file may have grown between the size check and the read.
    if (bytes->size() > text_file_limit_bytes)
        return app_error_with_detail("fileTooLarge", "Fichier trop volumineux, la limite est de 64 Mio.", limit_detail(bytes->size()));
    if (!text::is_valid_utf8(*bytes))
        return app_error_with_detail("fileNotUtf8", "Le fichier n'est pas encodé en UTF-8.", shown);
    return std::move(bytes).value();
}

Result<void> write_text_file_atomic(std::filesystem::path const& path, std::string const& contents, TemporaryCounter& counter, std::uint32_t process_id)
{
    if (contents.size() > text_file_limit_bytes)
        return app_error_with_detail("textContentTooLarge", "Contenu trop volumineux, la limite est de 64 Mio.", limit_detail(contents.size()));
    std::filesystem::path const temporary = temporary_path_for(path, process_id, counter.take());
    auto replaced = platform::replace_through_temporary(temporary, path, contents);
    if (replaced)
        return {};
    auto const& failure = replaced.error();
    std::string const temporary_shown = temporary.string();
    switch (failure.step) {
    case platform::ReplaceStep::CreateTemporary:
        return app_error_with_detail("temporaryFileCreateFailed", "Impossible de créer le fichier temporaire", temporary_shown + " : " + failure.system_text);
    case platform::ReplaceStep::WriteTemporary:
        return app_error_with_detail("temporaryFileWriteFailed", "Écriture impossible", temporary_shown + " : " + failure.system_text);
    case platform::ReplaceStep::SyncTemporary:
        return app_error_with_detail("temporaryFileSyncFailed", "Synchronisation impossible", temporary_shown + " : " + failure.system_text);
    case platform::ReplaceStep::Rename:
        break;
    }
    // The target was left as it was; the new contents are only in the
    // temporary file, so the user is told where.
    return app_error_with_detail("fileReplaceFailed", "Impossible de remplacer le fichier",
        path.string() + " : " + failure.system_text + " ; le nouveau contenu est conservé dans " + temporary_shown);
}

}
