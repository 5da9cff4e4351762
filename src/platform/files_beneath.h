#pragma once

#include "platform/readable_file.h"
#include "platform/safe_files.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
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

// A folder beneath the owned folder, held open: every call through it acts
// in that very folder, even when a component of its path is replaced by a
// link after it was opened. Names are single components; the last one is
// never followed either (ELOOP for a link).
class FolderBeneath {
public:
    explicit FolderBeneath(int fd);
    FolderBeneath(FolderBeneath&& other) noexcept;
    FolderBeneath& operator=(FolderBeneath&& other) noexcept;
    FolderBeneath(FolderBeneath const&) = delete;
    FolderBeneath& operator=(FolderBeneath const&) = delete;
    ~FolderBeneath();

    struct Entry {
        std::string name;
        bool regular = false; // a regular file itself, not a link to one
    };
    // The entries but "." and "..", in directory order.
    FileResult<std::vector<Entry>> entries() const;
    FileResult<std::unique_ptr<ReadableFile>> open_file(std::string const& name) const;
    FileResult<std::vector<std::uint8_t>> read_file(std::string const& name, std::size_t max_bytes) const;
    // Deletes the entry (a link itself, never its target; never a folder).
    // One already gone is a success.
    FileResult<void> remove_file(std::string const& name) const;
    FileResult<RenameOutcome> rename_without_replacing(std::string const& from, std::string const& to) const;
    // When the entry was last modified; nothing when it is gone.
    FileResult<std::optional<std::chrono::system_clock::time_point>> modified(std::string const& name) const;

private:
    int m_fd;
};

// The folder `relative` beneath `root`, opened without following a link on
// the way or at its end; nothing when it does not exist.
FileResult<std::optional<FolderBeneath>> open_folder_beneath(std::filesystem::path const& root, std::filesystem::path const& relative);

}
