/*
 * Wraps the real install disk so that every call that changes the disk first goes through
 * before(step). That method numbers the change and asks the test's hook; a non-empty error is
 * returned as the call's own failure, and the real disk is not touched. file_length and exists
 * pass straight through without a number. Files from open_for_writing and create_empty are wrapped
 * in FaultyFile, so their truncate, seek, write and sync calls share the same running count.
 * Setting no_exchange makes exchange answer Unsupported after its own change is counted.
 */
#include "faulty_disk.h"

namespace tovrelin::engine_testing {

namespace {

// Holds a reference to its disk, so the disk must outlive every file it hands out.
class FaultyFile final : public platform::WritableFile {
public:
    FaultyFile(std::unique_ptr<platform::WritableFile> real, FaultyDisk& disk)
        : m_real(std::move(real))
        , m_disk(disk)
    {
    }
    std::error_code truncate_to_zero() override
    {
        // Each file operation takes the next number in the disk's sequence; for example an open
        // followed by one write is numbered 1 then 2.
        if (auto error = m_disk.before(DiskStep::Truncate))
            return error;
        return m_real->truncate_to_zero();
    }
    std::error_code seek(std::uint64_t offset) override
    {
        if (auto error = m_disk.before(DiskStep::Seek))
            return error;
        return m_real->seek(offset);
    }
    std::error_code write_all(std::span<std::byte const> bytes) override
    {
        if (auto error = m_disk.before(DiskStep::Write))
            return error;
        return m_real->write_all(bytes);
    }
    std::error_code sync() override
    {
        if (auto error = m_disk.before(DiskStep::Sync))
            return error;
        return m_real->sync();
    }

private:
    std::unique_ptr<platform::WritableFile> m_real;
    FaultyDisk& m_disk;
};

}

// Readable names for failure messages; "?" covers a value outside the enumerators.
std::string_view to_string(DiskStep step)
{
    switch (step) {
    case DiskStep::CreateFolders: return "create_folders";
    case DiskStep::RemoveFile: return "remove_file";
    case DiskStep::RemoveTree: return "remove_tree";
    case DiskStep::Open: return "open";
    case DiskStep::CreateEmpty: return "create_empty";
    case DiskStep::Truncate: return "truncate";
    case DiskStep::Seek: return "seek";
    case DiskStep::Write: return "write";
    case DiskStep::Sync: return "sync";
    case DiskStep::CopyFile: return "copy_file";
    case DiskStep::SyncFile: return "sync_file";
    case DiskStep::SetPermissions: return "set_permissions";
    case DiskStep::Rename: return "rename";
    case DiskStep::Exchange: return "exchange";
    case DiskStep::SyncFolder: return "sync_folder";
    }
    return "?";
}

// The real disk comes from platform::make_install_disk; this class only adds the hook in front of
// it.
FaultyDisk::FaultyDisk(Hook hook)
    : m_real(platform::make_install_disk())
    , m_hook(std::move(hook))
{
}

std::error_code FaultyDisk::before(DiskStep step)
{
    // The counter rises before the hook runs, so the first change is number 1. A change is counted
    // even when there is no hook, and also when the hook fails it.
    ++m_changes;
    // An empty hook lets every change through.
    return m_hook ? m_hook(step, m_changes) : std::error_code();
}

std::variant<std::unique_ptr<platform::WritableFile>, std::error_code> FaultyDisk::wrap(std::variant<std::unique_ptr<platform::WritableFile>, std::error_code> opened)
{
    // Only a successfully opened file is wrapped; an error from the real disk is passed back
    // unchanged.
    if (auto* file = std::get_if<std::unique_ptr<platform::WritableFile>>(&opened))
        return std::unique_ptr<platform::WritableFile>(std::make_unique<FaultyFile>(std::move(*file), *this));
    return opened;
}

std::error_code FaultyDisk::create_folders(std::filesystem::path const& path)
{
    if (auto error = before(DiskStep::CreateFolders))
        return error;
    return m_real->create_folders(path);
}

// Read-only queries are never counted and cannot be failed by the hook.
std::optional<std::uint64_t> FaultyDisk::file_length(std::filesystem::path const& path) { return m_real->file_length(path); }
bool FaultyDisk::exists(std::filesystem::path const& path) { return m_real->exists(path); }

std::error_code FaultyDisk::remove_file(std::filesystem::path const& path)
{
    if (auto error = before(DiskStep::RemoveFile))
        return error;
    return m_real->remove_file(path);
}

std::error_code FaultyDisk::remove_tree(std::filesystem::path const& path)
{
    if (auto error = before(DiskStep::RemoveTree))
        return error;
    return m_real->remove_tree(path);
}

std::variant<std::unique_ptr<platform::WritableFile>, std::error_code> FaultyDisk::open_for_writing(std::filesystem::path const& path)
{
    if (auto error = before(DiskStep::Open))
        return error;
    return wrap(m_real->open_for_writing(path));
}

std::variant<std::unique_ptr<platform::WritableFile>, std::error_code> FaultyDisk::create_empty(std::filesystem::path const& path)
{
    if (auto error = before(DiskStep::CreateEmpty))
        return error;
    return wrap(m_real->create_empty(path));
}

std::error_code FaultyDisk::copy_file(std::filesystem::path const& from, std::filesystem::path const& to)
{
    if (auto error = before(DiskStep::CopyFile))
        return error;
    return m_real->copy_file(from, to);
}

std::error_code FaultyDisk::sync_file(std::filesystem::path const& path)
{
    if (auto error = before(DiskStep::SyncFile))
        return error;
    return m_real->sync_file(path);
}

std::error_code FaultyDisk::set_permissions(std::filesystem::path const& path, std::filesystem::perms perms)
{
    if (auto error = before(DiskStep::SetPermissions))
        return error;
    return m_real->set_permissions(path, perms);
}

std::error_code FaultyDisk::rename(std::filesystem::path const& from, std::filesystem::path const& to)
{
    if (auto error = before(DiskStep::Rename))
        return error;
    return m_real->rename(from, to);
}

std::variant<platform::ExchangeOutcome, std::error_code> FaultyDisk::exchange(std::filesystem::path const& a, std::filesystem::path const& b)
{
    if (auto error = before(DiskStep::Exchange))
        return error;
    // The exchange call is numbered, and may be failed by the hook, before the Unsupported answer,
    // just as on a real file system without the one-step swap.
    if (no_exchange)
        return platform::ExchangeOutcome::Unsupported;
    return m_real->exchange(a, b);
}

std::error_code FaultyDisk::sync_folder(std::filesystem::path const& path)
{
    if (auto error = before(DiskStep::SyncFolder))
        return error;
    return m_real->sync_folder(path);
}

}
