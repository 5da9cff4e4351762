#pragma once

#include "app/result.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace tovrelin::text_files {

// Files and contents above this size are refused both ways, because both
// directions hold the whole text in memory.
inline constexpr std::uint64_t text_file_limit_bytes = 67'108'864;

// The whole file as strict UTF-8 text (a byte-order mark stays as U+FEFF).
// A pipe, a device or a link put at the path is refused at once. Blocks.
Result<std::string> read_text_file_blocking(std::filesystem::path const& path);

// Replaces the file at `path` with `contents` through a flushed temporary
// file; the target is never half written. Blocks; any thread.
Result<void> write_text_file_atomic(std::filesystem::path const& path, std::string const& contents);

}
