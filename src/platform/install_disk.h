#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <variant>

namespace tovrelin::platform {

// A file open for writing at a position of our choosing (never in append
// mode). Closed when the object goes.
class WritableFile {
public:
    virtual ~WritableFile() = default;
    virtual std::error_code truncate_to_zero() = 0;
    // From the start of the file.
    virtual std::error_code seek(std::uint64_t offset) = 0;
    // The whole span at the current position, repeating short and
    // interrupted writes; a write that accepts nothing is an error.
    virtual std::error_code write_all(std::span<std::byte const> bytes) = 0;
    // The system's flush of the file's buffers to the disk.
    virtual std::error_code sync() = 0;
};

enum class ExchangeOutcome {
    Exchanged = 1,
    // The file system cannot swap two names in one step; nothing moved.
    Unsupported,
};

// The file operations of the engine's downloads and installation, each one
// blocking system call (or a few) on the calling thread. Behind an interface
// so that tests can make any one of them fail.
class InstallDisk {
public:
    virtual ~InstallDisk() = default;

    virtual std::error_code create_folders(std::filesystem::path const& path) = 0;
    // The length of a file, links followed; nothing when its metadata cannot
    // be read.
    virtual std::optional<std::uint64_t> file_length(std::filesystem::path const& path) = 0;
    // Whether anything has the name, a link itself included.
    virtual bool exists(std::filesystem::path const& path) = 0;
    virtual std::error_code remove_file(std::filesystem::path const& path) = 0;
    // The folder with all its content; a link is removed, never followed.
    virtual std::error_code remove_tree(std::filesystem::path const& path) = 0;
    // Creates the file when missing, never truncates.
    virtual std::variant<std::unique_ptr<WritableFile>, std::error_code> open_for_writing(std::filesystem::path const& path) = 0;
    // Creates or empties `path`.
    virtual std::variant<std::unique_ptr<WritableFile>, std::error_code> create_empty(std::filesystem::path const& path) = 0;
    // A new regular file with the content of `from`; an existing `to` is replaced.
    virtual std::error_code copy_file(std::filesystem::path const& from, std::filesystem::path const& to) = 0;
    // Opens an existing file for reading and writing and flushes it.
    virtual std::error_code sync_file(std::filesystem::path const& path) = 0;
    virtual std::error_code set_permissions(std::filesystem::path const& path, std::filesystem::perms perms) = 0;
    // Replaces `to` when it exists (and is a file, or an empty folder for a folder).
    virtual std::error_code rename(std::filesystem::path const& from, std::filesystem::path const& to) = 0;
    // Swaps the two names in one step (renameat2 RENAME_EXCHANGE), so that
    // a process killed at any moment leaves each name on a whole folder.
    virtual std::variant<ExchangeOutcome, std::error_code> exchange(std::filesystem::path const& a, std::filesystem::path const& b) = 0;
    // Makes the folder's entries (its renames) durable.
    virtual std::error_code sync_folder(std::filesystem::path const& path) = 0;
};

std::unique_ptr<InstallDisk> make_install_disk();

}
