#pragma once

#include "platform/safe_files.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

// The file steps of a meeting recording, which is too large to hold whole
// beside its samples: written as it is made, and copied without being read
// into memory. Blocking; any thread; no lock.
namespace tovrelin::platform {

// An existing regular file rewritten from its start (truncated), never
// through a link.
class RecordingWriter {
public:
    virtual ~RecordingWriter() = default;
    virtual FileResult<void> write(std::span<std::uint8_t const> bytes) = 0;
    // Flushes to disk and closes; reports what closing reports.
    virtual FileResult<void> finish() = 0;
};

FileResult<std::unique_ptr<RecordingWriter>> open_recording_for_rewrite(std::filesystem::path const& path);

// Copies the regular file `source` (never through a link) into a new file
// `destination` (mode 0600; EEXIST when the name is taken), flushed to disk
// before it is closed.
FileResult<void> copy_file_create_new(std::filesystem::path const& source, std::filesystem::path const& destination);

}
