#pragma once

#include "platform/readable_file.h"
#include "platform/safe_files.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

// Files inside a folder the program owns (the data folder), named by a path
// relative to it. Every component below the folder is opened with O_NOFOLLOW
// from the one before, so a symbolic link planted anywhere inside never
// leads a read or a write elsewhere; a ".." component is refused. The folder
// itself is the user's to place, links to it included. At the end only a
// regular file is accepted: a FIFO, a device, a socket or a folder is
// refused (EINVAL) without waiting for a writer; a link anywhere gives ELOOP.
// Every function blocks on the file system; any thread, no lock.
namespace tovrelin::platform {

FileResult<std::unique_ptr<ReadableFile>> open_file_beneath(std::filesystem::path const& root, std::filesystem::path const& relative);

// The whole file; one longer than `max_bytes` is refused (EFBIG) without
// reading the rest.
FileResult<std::vector<std::uint8_t>> read_file_beneath(std::filesystem::path const& root, std::filesystem::path const& relative, std::size_t max_bytes);

// Replaces the file whole or not at all, as replace_file_contents does (a
// close-on-exec temporary file of mode 0600 beside it, unnamed until whole
// where the file system allows, flushed, then renamed over it). Creates the
// root and the missing folders on the way (mode 0700). Refuses a name that
// is anything but a regular file now.
FileResult<void> replace_file_beneath(std::filesystem::path const& root, std::filesystem::path const& relative, std::span<std::uint8_t const> bytes);

}
