#pragma once

#include "app/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace tovrelin::platform {

// Who may read the file once written.
enum class FileReaders {
    owner,
    everyone, // files other programs of the session read, such as desktop entries
};

// Replaces `path` whole or not at all: writes a temporary file beside it,
// flushes it to disk, renames it over the target and flushes the folder.
// Creates missing parent folders. Blocks; any thread. The error names the
// failing call with its error.
Result<void, std::string> write_file_atomically(std::filesystem::path const& path, std::span<std::uint8_t const> bytes,
    FileReaders readers = FileReaders::owner);

}
