#pragma once

#include "app/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovrelin::platform {

// The disk steps of the text-file commands. Every call blocks for as long as
// the disk takes; any thread. Failures carry the system's error text.

enum class PathKind {
    RegularFile = 1,
    Folder,
    Other,
};

struct PathFacts {
    PathKind kind;
    std::uint64_t size_bytes;
};

// Follows links. Fails when the path cannot be examined at all.
Result<PathFacts, std::string> examine_path(std::filesystem::path const& path);

struct ReadFailure {
    std::string system_text;
};

// The whole file's bytes.
Result<std::string, ReadFailure> read_whole_file(std::filesystem::path const& path);

enum class ReplaceStep {
    CreateTemporary = 1,
    WriteTemporary,
    SyncTemporary,
    Rename,
};

struct ReplaceFailure {
    ReplaceStep step;
    std::string system_text;
};

// Writes `bytes` to `temporary` (created or truncated), flushes it to disk,
// gives it the permission bits of an existing `target`, then renames it over
// `target` in one step. A failure before the rename deletes the temporary
// file. A failed rename leaves the target as it was and keeps the temporary
// file, which then holds the only copy of the new contents.
Result<void, ReplaceFailure> replace_through_temporary(std::filesystem::path const& temporary, std::filesystem::path const& target, std::string_view bytes);

}
