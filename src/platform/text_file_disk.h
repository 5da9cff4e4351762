#pragma once

#include "app/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tovrelin::platform {

// The disk steps of the text-file commands. Every call blocks for as long as
// the disk takes; any thread. Failures carry the system's error text.

enum class ReadRefusal {
    Missing = 1,
    NotAFile, // a folder, a pipe, a device, a socket, or a refused link
    TooLarge,
    Failed,
};

struct ReadFailure {
    ReadRefusal refusal;
    std::string system_text;
    std::uint64_t size_bytes = 0; // with TooLarge: at least this many
};

enum class LastLink {
    Refuse = 1, // a link as the last component is NotAFile
    Follow,
};

// The whole file's bytes. The path is opened first, without waiting for a
// writer (a pipe answers at once), and only then examined: what is read is
// what was found to be a regular file of at most `max_bytes`, even when the
// name is swapped meanwhile. A file that grows past the bound while read is
// TooLarge as well.
Result<std::string, ReadFailure> read_whole_file(std::filesystem::path const& path, std::uint64_t max_bytes, LastLink last_link);

enum class ReplaceStep {
    CreateTemporary = 1,
    WriteTemporary,
    SyncTemporary,
    Rename,
};

struct ReplaceFailure {
    ReplaceStep step;
    std::string system_text;
    // With Rename: the temporary file that holds the only copy of the new
    // contents.
    std::filesystem::path kept = {};
};

// Replaces `target` with `bytes` through a temporary file in its folder made
// as the other whole-or-nothing writes make theirs (unnamed until whole where
// the file system allows, else created new and never through a link), so that
// nothing planted in the folder can receive the bytes or hold the call. The
// replacement takes the permission bits of an existing regular target, else
// those of a new file. A failure before the rename leaves nothing behind; a
// failed rename leaves the target as it was and keeps the temporary file.
Result<void, ReplaceFailure> replace_text_file(std::filesystem::path const& target, std::string_view bytes);

}
