#pragma once

// The real install disk with a hook before each of its changes, so that a
// test can make the n-th change fail (or end the process there).

#include "platform/install_disk.h"

#include <functional>
#include <string_view>

namespace tovrelin::engine_testing {

enum class DiskStep {
    CreateFolders = 1,
    RemoveFile,
    RemoveTree,
    Open,
    CreateEmpty,
    Truncate,
    Seek,
    Write,
    Sync,
    CopyFile,
    SyncFile,
    SetPermissions,
    Rename,
    Exchange,
    SyncFolder,
};

std::string_view to_string(DiskStep step);

class FaultyDisk final : public platform::InstallDisk {
public:
    // Called before each change with its running number (from 1); an error
    // answered is the change's own failure, and nothing is done.
    using Hook = std::function<std::error_code(DiskStep step, int number)>;
    explicit FaultyDisk(Hook hook);

    int changes() const { return m_changes; }
    // As a file system that cannot swap two names in one step.
    bool no_exchange = false;

    std::error_code create_folders(std::filesystem::path const& path) override;
    std::optional<std::uint64_t> file_length(std::filesystem::path const& path) override;
    bool exists(std::filesystem::path const& path) override;
    std::error_code remove_file(std::filesystem::path const& path) override;
    std::error_code remove_tree(std::filesystem::path const& path) override;
    std::variant<std::unique_ptr<platform::WritableFile>, std::error_code> open_for_writing(std::filesystem::path const& path) override;
    std::variant<std::unique_ptr<platform::WritableFile>, std::error_code> create_empty(std::filesystem::path const& path) override;
    std::error_code copy_file(std::filesystem::path const& from, std::filesystem::path const& to) override;
    std::error_code sync_file(std::filesystem::path const& path) override;
    std::error_code set_permissions(std::filesystem::path const& path, std::filesystem::perms perms) override;
    std::error_code rename(std::filesystem::path const& from, std::filesystem::path const& to) override;
    std::variant<platform::ExchangeOutcome, std::error_code> exchange(std::filesystem::path const& a, std::filesystem::path const& b) override;
    std::error_code sync_folder(std::filesystem::path const& path) override;

    // Runs the hook for one change; used by the files this disk opens too.
    std::error_code before(DiskStep step);

private:
    std::variant<std::unique_ptr<platform::WritableFile>, std::error_code> wrap(std::variant<std::unique_ptr<platform::WritableFile>, std::error_code> opened);

    std::unique_ptr<platform::InstallDisk> m_real;
    Hook m_hook;
    int m_changes = 0;
};

}
