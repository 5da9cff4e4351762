#pragma once

#include "app/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// File operations that leave a file either as it was or whole in its new
// state, and never follow a symbolic link planted where a file is expected.
// Every function blocks on the file system, so it runs on a blocking-pool
// thread; any number may run at once. None takes a lock.
namespace tovrelin::platform {

// One failed system call: its errno and "call: the system's text".
struct FileFailure {
    int error = 0;
    std::string text;

    bool operator==(FileFailure const&) const = default;
};

template<typename T>
using FileResult = Result<T, FileFailure>;

// The files below are written without a name until they are whole where the
// file system allows it; a temporary file that has a name carries this
// prefix, so that what a killed process left behind can be told apart from a
// user's file.
inline constexpr std::string_view temporary_file_prefix = ".tovrelin-partial-";

enum class RenameOutcome {
    Renamed = 1,
    // Something already has the new name; nothing moved.
    TargetExists,
};

// Creates `path` as an empty file (mode 0600) where nothing has that name yet,
// never through a link: reserves a name that no other writer can take.
enum class CreateOutcome {
    Created = 1,
    // Something already has the name; nothing was created.
    NameTaken,
};
FileResult<CreateOutcome> create_empty_file_new(std::filesystem::path const& path);

// Renames `from` to `to` unless `to` exists, in one step (renameat2 with
// RENAME_NOREPLACE). Where the file system refuses that flag it falls back to
// `rename_by_link`.
FileResult<RenameOutcome> rename_without_replacing(std::filesystem::path const& from, std::filesystem::path const& to);

// The fallback of the above: a hard link that cannot replace, then the
// removal of the old name (a crash between them leaves both names on the one
// file, never neither). On a file system without hard links, a check for the
// new name then a plain rename. Exposed for its tests.
FileResult<RenameOutcome> rename_by_link(std::filesystem::path const& from, std::filesystem::path const& to);

// Replaces `path` with `bytes` whole or not at all: writes a temporary file
// (mode 0600) in its folder, flushes it, renames it over `path` and flushes
// the folder. Refuses (ELOOP) when `path` or its folder is a symbolic link:
// neither the link nor what it points to changes. Creates no folder.
FileResult<void> replace_file_contents(std::filesystem::path const& path, std::span<std::uint8_t const> bytes);

// The whole content of a regular file; a symbolic link as the last
// component is refused (ELOOP), so is anything but a regular file (EINVAL).
FileResult<std::vector<std::uint8_t>> read_regular_file(std::filesystem::path const& path);

enum class CopyOutcome {
    Copied = 1,
    // The destination, links followed, is the source itself; nothing written.
    SameFile,
};

enum class CopySide {
    Source = 1,
    Destination,
};

struct CopyFailure {
    CopySide side;
    FileFailure failure;
};

// Copies the regular file `source` (no link followed as its last component)
// to `destination` through a temporary file beside the destination that is
// flushed and renamed over it, so an existing destination is never left half
// written. The temporary file takes the usual mode of a new file (0666 less
// the umask).
Result<CopyOutcome, CopyFailure> copy_file_replacing(std::filesystem::path const& source, std::filesystem::path const& destination);

// Deletes the file (never a folder, never through a link). A file that is
// already gone is a success.
FileResult<void> remove_file_if_present(std::filesystem::path const& path);

// Writes `bytes` to a new file (mode 0600) that must not exist yet, never
// through a link; EEXIST when the name is taken.
FileResult<void> write_new_private_file(std::filesystem::path const& path, std::span<std::uint8_t const> bytes);

// Deletes the regular files directly inside `folder` whose name begins with
// `temporary_file_prefix`: what an interrupted write left. A folder that is
// missing or a link is left alone. Answers how many were deleted.
std::size_t remove_leftover_temporaries(std::filesystem::path const& folder);

// Deletes the regular files directly inside `folder` (a link to the folder is
// followed, a link in it never) whose name `matches` accepts; anything else
// with such a name is left. Answers the names that could not be deleted; a
// missing folder holds nothing to delete.
FileResult<std::vector<std::string>> remove_regular_files_named(std::filesystem::path const& folder, std::function<bool(std::string_view)> const& matches);

// Makes `folder` with mode 0700 unless something has that name, then checks
// that it is a folder (not a link to one) owned by this user and closed to
// everyone else. Refuses otherwise: ELOOP for a link, ENOTDIR for anything
// but a folder, EPERM for another owner or a mode open to group or others;
// nothing is changed in a folder it refuses. The parent is the user's (the
// system's temporary folder, say).
FileResult<void> ensure_private_folder(std::filesystem::path const& folder);

}
