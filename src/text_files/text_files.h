#pragma once

#include "app/result.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tovrelin::text_files {

// Files and contents above this size are refused both ways, because both
// directions hold the whole text in memory.
inline constexpr std::uint64_t text_file_limit_bytes = 67'108'864;

// The temporary file a write goes through, in the target's folder:
// ".<name>.<pid>.<counter>.tmp".
std::filesystem::path temporary_path_for(std::filesystem::path const& target, std::uint32_t process_id, std::uint64_t counter);

// The whole file as strict UTF-8 text (a byte-order mark stays as U+FEFF).
// Blocks.
Result<std::string> read_text_file_blocking(std::filesystem::path const& path);

// Distinct temporary names for the writes of one process.
class TemporaryCounter {
public:
    std::uint64_t take() { return m_next.fetch_add(1); }

private:
    std::atomic<std::uint64_t> m_next { 0 };
};

// Replaces the file at `path` with `contents` through a flushed temporary
// file; the target is never half written. Blocks; any thread.
Result<void> write_text_file_atomic(std::filesystem::path const& path, std::string const& contents, TemporaryCounter& counter, std::uint32_t process_id);

}
