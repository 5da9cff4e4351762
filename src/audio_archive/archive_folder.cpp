/*
 * Resolves where each audio archive lives and confirms that neither the archive folder nor its
 * parent is a link. It also checks that the resolved folder lies directly in the resolved parent.
 * Missing paths (ENOENT) give an empty optional instead of an error, so callers can treat a
 * missing archive as empty. hold_audio_folder opens a folder that passed this check through the
 * platform layer. locate_audio_file applies the same containment test to a single named file.
 * ensure_audio_folder checks before and after creating anything, and remove_archive_leftovers
 * clears temporary files at start-up.
 */
#include "audio_archive/archive_folder.h"

#include "audio_archive/archive_errors.h"
#include "audio_archive/audio_file_names.h"
#include "platform/safe_files.h"

#include <cerrno>
#include <system_error>

namespace tovrelin::audio_archive {

namespace fs = std::filesystem;

namespace {

// For example, ("lstat", EACCES) gives "lstat: " followed by the system's message.
std::string failure(char const* call, std::error_code const& ec)
{
    return std::string(call) + ": " + ec.message();
}

// Only "no such file" counts as absent; permission and other errors are reported.
bool is_absent(std::error_code const& ec)
{
    return ec == std::errc::no_such_file_or_directory;
}

AppError inaccessible_file(fs::path const& path, std::string_view why, LocateFor purpose)
{
    // The error follows the caller's purpose; Lookup falls through to the folder error below.
    switch (purpose) {
    case LocateFor::Removal:
        return errors::remove_failed(errors::path_detail(path, why));
    case LocateFor::Reading:
        return errors::read_failed(path, why);
    case LocateFor::Lookup:
        break;
    }
    return errors::folder_unavailable(path, why);
}

}

Result<fs::path> archive_folder(fs::path const& data_dir, Archive archive)
{
    // An empty or relative data folder is refused, so the archive path is never resolved against
    // the current directory.
    if (data_dir.empty() || !data_dir.is_absolute())
        return errors::data_folder_unavailable();
    // For example, <data> with Meetings gives <data>/Halvenor/MeetingAudio.
    return data_dir / "Halvenor" / (archive == Archive::Meetings ? "MeetingAudio" : "DictationAudio");
}

// Unlike archive_folder, this does not check the data folder.
fs::path meeting_audio_folder_path(fs::path const& data_dir)
{
    return data_dir / "Halvenor" / "MeetingAudio";
}

Result<std::optional<fs::path>> canonical_audio_folder(fs::path const& folder)
{
    // This refuses the root, whose parent is itself, and a path with a trailing separator, whose
    // filename is empty. Both are needed for the parent checks below.
    if (!folder.has_parent_path() || folder.parent_path() == folder || !folder.has_filename())
        return errors::folder_unavailable();
    fs::path const parent = folder.parent_path();
    std::error_code ec;
    // The parent is the program's own folder inside the data folder; a link
    // there would take every archive command, deletions included, outside.
    fs::file_status const parent_own = fs::symlink_status(parent, ec);
    if (ec) {
        if (is_absent(ec))
            return std::optional<fs::path>();
        return errors::folder_unavailable(parent, failure("lstat", ec));
    }
    if (fs::is_symlink(parent_own))
        return errors::folder_is_link();
    // The resolved parent is the reference the folder's own resolution must sit directly in.
    fs::path const canonical_parent = fs::canonical(parent, ec);
    if (ec) {
        if (is_absent(ec))
            return std::optional<fs::path>();
        return errors::folder_unavailable(parent, failure("realpath", ec));
    }
    fs::file_status const own = fs::symlink_status(folder, ec);
    if (ec) {
        if (is_absent(ec))
            return std::optional<fs::path>();
        return errors::folder_unavailable(folder, failure("lstat", ec));
    }
    if (fs::is_symlink(own))
        return errors::folder_is_link();
    // The folder existed at the lstat just above, so every resolution failure here is reported,
    // including disappearance since then.
    fs::path const canonical = fs::canonical(folder, ec);
    if (ec)
        return errors::folder_unavailable(folder, failure("realpath", ec));
    // For example, a folder named ".." under Halvenor resolves to the data folder itself. Its
    // parent is not the resolved Halvenor, so it is refused.
    if (!fs::is_directory(fs::status(canonical, ec)) || !canonical.has_parent_path() || canonical.parent_path() != canonical_parent)
        return errors::folder_outside_data_folder();
    return std::optional<fs::path>(canonical);
}

std::pair<fs::path, fs::path> audio_folder_beneath(fs::path const& folder)
{
    fs::path const parent = folder.parent_path();
    // For example, <data>/Halvenor/MeetingAudio gives {<data>, Halvenor/MeetingAudio}. This relies
    // on the folder lying exactly two levels below the data folder.
    return { parent.parent_path(), parent.filename() / folder.filename() };
}

Result<std::optional<platform::FolderBeneath>> hold_audio_folder(fs::path const& folder)
{
    auto checked = canonical_audio_folder(folder);
    if (!checked)
        return std::move(checked).error();
    if (!*checked)
        return std::optional<platform::FolderBeneath>();
    auto const [root, relative] = audio_folder_beneath(folder);
    // Opened relative to the data folder, not by the full path; the ELOOP case below is how a link
    // placed since the check shows up.
    auto held = platform::open_folder_beneath(root, relative);
    if (!held) {
        // Replaced by a link since the check.
        if (held.error().error == ELOOP)
            return errors::folder_is_link();
        return errors::folder_unavailable(folder, held.error().text);
    }
    return std::move(held).value();
}

Result<fs::path> ensure_audio_folder(fs::path const& folder)
{
    // Checked before anything is made, so that no folder is created through
    // a linked parent.
    auto existing = canonical_audio_folder(folder);
    if (!existing)
        return std::move(existing).error();
    if (*existing)
        return std::move(**existing);
    std::error_code ec;
    // Any lstat failure leads to an attempt to create the folder. If the folder appeared since the
    // first check, creation is skipped.
    [[maybe_unused]] auto const own = fs::symlink_status(folder, ec);
    if (ec) {
        fs::create_directories(folder, ec);
        if (ec)
            return errors::folder_unavailable(folder, failure("mkdir", ec));
    }
    // Checked again after creating. The answer always comes from this second check, never from the
    // creation.
    auto canonical = canonical_audio_folder(folder);
    if (!canonical)
        return std::move(canonical).error();
    // Still missing after creation, so the folder is refused with no detail.
    if (!*canonical)
        return errors::folder_unavailable();
    return std::move(**canonical);
}

Result<std::optional<fs::path>> locate_audio_file(fs::path const& folder, std::string_view name, LocateFor purpose)
{
    if (auto checked = check_audio_file_name(name); !checked)
        return std::move(checked).error();
    auto canonical_folder = canonical_audio_folder(folder);
    if (!canonical_folder)
        return std::move(canonical_folder).error();
    if (!*canonical_folder)
        return std::optional<fs::path>();
    fs::path const& inside = **canonical_folder;
    // Containment is verified after resolution below, not assumed from the name.
    fs::path const candidate = inside / std::string(name);
    std::error_code ec;
    // lstat sees a dangling link as present, so it is not treated as absent. The resolution below
    // then fails, and the link is reported as outside the folder.
    [[maybe_unused]] auto const own = fs::symlink_status(candidate, ec);
    if (ec) {
        if (is_absent(ec))
            return std::optional<fs::path>();
        return inaccessible_file(candidate, failure("lstat", ec), purpose);
    }
    fs::path const canonical = fs::canonical(candidate, ec);
    if (ec)
        return errors::file_outside_folder(errors::path_detail(candidate, failure("realpath", ec)));
    // For example, a link "a.wav" to ../other/b.wav resolves outside the folder; the error shows
    // both paths joined by an arrow.
    if (!canonical.has_parent_path() || canonical.parent_path() != inside)
        return errors::file_outside_folder(candidate.string() + " → " + canonical.string());
    // This follows the resolved path, so a directory that sits inside the folder is refused as not
    // a file.
    if (!fs::is_regular_file(fs::status(canonical, ec)))
        return errors::not_a_file(canonical);
    return std::optional<fs::path>(canonical);
}

Result<void> remove_temp_recording(fs::path const& path)
{
    // Removing a file that is not present counts as success, so a recording that was never written
    // is fine.
    if (auto removed = platform::remove_file_if_present(path); !removed)
        return errors::temporary_remove_failed(path, removed.error().text);
    return {};
}

void remove_archive_leftovers(fs::path const& data_dir)
{
    for (Archive archive : { Archive::Meetings, Archive::Dictations }) {
        auto folder = archive_folder(data_dir, archive);
        // Both archives depend on the same data folder, so one failure here means stopping for
        // both.
        if (!folder)
            return;
        auto held = hold_audio_folder(*folder);
        // An archive that fails its check, or has no folder, is skipped; the other archive is
        // still cleaned.
        if (!held || !*held)
            continue;
        auto entries = (*held)->entries();
        if (!entries)
            continue;
        for (auto const& entry : *entries) {
            // Only regular files with the temporary prefix are deleted; staged files are left for
            // commit or rollback. Removal errors are ignored, so cleanup never fails start-up.
            if (entry.regular && entry.name.starts_with(platform::temporary_file_prefix))
                (void)(*held)->remove_file(entry.name);
        }
    }
}

}
