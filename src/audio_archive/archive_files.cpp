/*
 * Implements the archive commands as plain functions over a folder path. Each operation first
 * resolves the named file with locate_audio_file, which checks the name and confirms the canonical
 * file sits directly in the canonical folder. It then acts through hold_audio_folder, by bare file
 * name relative to the held folder. Deletion can run in two phases: stage renames a recording to
 * its staged name, then commit deletes that staged file or rollback renames it back. Neither
 * rename ever replaces an existing file. No state is kept between calls, and every call re-checks
 * the folder.
 */
#include "audio_archive/archive_files.h"

#include "audio_archive/archive_errors.h"
#include "audio_archive/archive_folder.h"
#include "audio_archive/audio_file_names.h"
#include "platform/safe_files.h"
#include "text/utf8.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace tovrelin::audio_archive {

namespace fs = std::filesystem;

namespace {

// Renames the located file to `target_name` beside it, refusing to replace.
Result<void> move_without_replacing(fs::path const& folder, fs::path const& located, std::string const& target_name)
{
    // Used only in error texts; the rename itself names both files relative to the held folder.
    fs::path const target = located.parent_path() / target_name;
    auto held = hold_audio_folder(folder);
    if (!held)
        return std::move(held).error();
    // The folder vanished after the file was located. A requested move cannot report success, so
    // this is an error, unlike a missing file.
    if (!*held)
        return errors::remove_failed(located.string() + " → " + target.string() + " : the folder is gone");
    // Bare names keep the rename inside the held folder even if its path is swapped for a link
    // after the check.
    auto renamed = (*held)->rename_without_replacing(located.filename().string(), target_name);
    if (!renamed)
        return errors::remove_failed(located.string() + " → " + target.string() + " : " + renamed.error().text);
    // Nothing was moved; both files stay as they were.
    if (*renamed == platform::RenameOutcome::TargetExists)
        return errors::remove_failed(target.string() + " existe déjà");
    return {};
}

// Calls `take(entry)` for each entry of the held folder, in directory
// order; a missing folder lists nothing.
template<typename Take>
Result<void> for_each_entry(fs::path const& folder, Take&& take)
{
    auto held = hold_audio_folder(folder);
    if (!held)
        return std::move(held).error();
    // A missing folder is an empty listing, so `take` is never called.
    if (!*held)
        return {};
    auto entries = (*held)->entries();
    if (!entries)
        return errors::folder_unavailable(folder, entries.error().text);
    for (auto const& entry : *entries) {
        // The first failing `take` ends the walk and its error is returned; later entries are not
        // visited.
        if (auto taken = take(entry); !taken)
            return taken;
    }
    return {};
}

}

Result<bool> audio_file_exists(fs::path const& folder, std::string_view name)
{
    // With Lookup, a file that cannot be examined is reported as an unreachable folder, not as a
    // failed deletion or read.
    auto located = locate_audio_file(folder, name, LocateFor::Lookup);
    if (!located)
        return std::move(located).error();
    // A missing folder and a missing file both give false.
    return located->has_value();
}

Result<void> remove_audio_file(fs::path const& folder, std::string_view name)
{
    auto located = locate_audio_file(folder, name, LocateFor::Removal);
    if (!located)
        return std::move(located).error();
    // Nothing to delete counts as done, so repeating the call succeeds.
    if (!*located)
        return {};
    auto held = hold_audio_folder(folder);
    if (!held)
        return std::move(held).error();
    if (!*held)
        return {};
    // The located path is canonical, so a name that is a link within the folder acts on the file
    // it resolves to.
    if (auto removed = (*held)->remove_file((*located)->filename().string()); !removed)
        return errors::remove_failed(errors::path_detail(**located, removed.error().text));
    return {};
}

Result<void> stage_audio_file(fs::path const& folder, std::string_view name)
{
    auto located = locate_audio_file(folder, name, LocateFor::Removal);
    if (!located)
        return std::move(located).error();
    if (!*located)
        return {};
    // The staged form must pass the name rules itself; when it does not, nothing is moved.
    std::string const staged = staged_name(name);
    if (auto checked = check_audio_file_name(staged); !checked)
        return checked;
    return move_without_replacing(folder, **located, staged);
}

Result<void> commit_staged_audio(fs::path const& folder, std::string_view name)
{
    if (auto checked = check_audio_file_name(name); !checked)
        return checked;
    // Commit is just a removal of the staged name, so nothing staged succeeds through
    // remove_audio_file's missing case.
    return remove_audio_file(folder, staged_name(name));
}

Result<void> rollback_staged_audio(fs::path const& folder, std::string_view name)
{
    // The plain name becomes the rename target, so it is checked here. locate_audio_file checks
    // only the staged form.
    if (auto checked = check_audio_file_name(name); !checked)
        return checked;
    auto located = locate_audio_file(folder, staged_name(name), LocateFor::Removal);
    if (!located)
        return std::move(located).error();
    if (!*located)
        return {};
    return move_without_replacing(folder, **located, std::string(name));
}

Result<std::vector<std::string>> list_staged_audio(fs::path const& folder)
{
    std::vector<std::string> names;
    auto listed = for_each_entry(folder, [&](platform::FolderBeneath::Entry const& entry) -> Result<void> {
        std::string const& name = entry.name;
        // Foreign entries are skipped, not reported, so one odd file cannot fail the listing.
        if (!text::is_valid_utf8(name) || !name.starts_with(staged_prefix))
            return {};
        std::string rest = name.substr(staged_prefix.size());
        // Only remainders that are valid names are listed, so each one can be passed straight back
        // to commit or rollback.
        if (check_audio_file_name(rest))
            names.push_back(std::move(rest));
        return {};
    });
    if (!listed)
        return std::move(listed).error();
    std::sort(names.begin(), names.end());
    return names;
}

Result<std::vector<std::string>> list_audio_files(fs::path const& folder)
{
    std::vector<std::string> names;
    auto listed = for_each_entry(folder, [&](platform::FolderBeneath::Entry const& entry) -> Result<void> {
        std::string const& name = entry.name;
        // Only entries marked regular count; folders and anything else are skipped.
        if (!entry.regular)
            return {};
        // A temporary file is a write still under way, not a recording.
        if (!text::is_valid_utf8(name) || name.starts_with(staged_prefix) || name.starts_with(platform::temporary_file_prefix) || !check_audio_file_name(name))
            return {};
        // A second, per-file containment check. An entry that vanished since the listing is left
        // out. A check error aborts the whole listing and returns that error.
        auto located = locate_audio_file(folder, name, LocateFor::Lookup);
        if (!located)
            return std::move(located).error();
        if (*located)
            names.push_back(name);
        return {};
    });
    if (!listed)
        return std::move(listed).error();
    // std::string compares bytes, so the order does not depend on the directory's own order.
    std::sort(names.begin(), names.end());
    return names;
}

Result<void> export_audio_file(fs::path const& folder, std::string_view name, fs::path const& destination)
{
    auto located = locate_audio_file(folder, name, LocateFor::Reading);
    if (!located)
        return std::move(located).error();
    if (!*located)
        return errors::file_not_found(name);
    // A save dialog always answers an absolute path; a relative one would
    // land wherever the program happens to run.
    if (!destination.is_absolute())
        return errors::store_failed(destination, "not an absolute path");
    // A failure reports which side failed: a source failure becomes a read error on the recording,
    // anything else a store error on the destination.
    auto copied = platform::copy_file_replacing(**located, destination);
    if (!copied) {
        if (copied.error().side == platform::CopySide::Source)
            return errors::read_failed(**located, copied.error().failure.text);
        return errors::store_failed(destination, copied.error().failure.text);
    }
    if (*copied == platform::CopyOutcome::SameFile)
        return errors::store_failed(destination, "the destination is the recording itself");
    return {};
}

Result<std::vector<std::uint8_t>> read_audio_file(fs::path const& folder, std::string_view name)
{
    auto located = locate_audio_file(folder, name, LocateFor::Reading);
    if (!located)
        return std::move(located).error();
    if (!*located)
        return errors::file_not_found(name);
    auto held = hold_audio_folder(folder);
    if (!held)
        return std::move(held).error();
    // The folder vanished after the file was located, which is answered as a missing recording.
    if (!*held)
        return errors::file_not_found(name);
    // The size limit is the largest value, so no size cap applies.
    auto bytes = (*held)->read_file((*located)->filename().string(), std::numeric_limits<std::size_t>::max());
    if (!bytes)
        return errors::read_failed(**located, bytes.error().text);
    return std::move(bytes).value();
}

}
