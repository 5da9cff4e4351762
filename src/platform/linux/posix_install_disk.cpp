/*
 * Implements InstallDisk and its WritableFile with plain POSIX calls and std::filesystem on whole
 * paths, following links unless a call says otherwise. Every failure comes back as a
 * std::error_code, from errno in the generic category or from the filesystem call, not as an
 * exception, and make_install_disk hands out the implementation.
 */
#include "platform/install_disk.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>

namespace tovrelin::platform {

namespace {

// Reads errno, so it must run right after the failing call, before anything else can set it.
std::error_code last_error()
{
    return { errno, std::generic_category() };
}

// Owns one descriptor and closes it on destruction; not copyable, so it is closed only once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

class PosixWritableFile final : public WritableFile {
public:
    explicit PosixWritableFile(int fd)
        : m_fd(fd)
    {
    }

    std::error_code truncate_to_zero() override
    {
        return ::ftruncate(m_fd.get(), 0) == 0 ? std::error_code() : last_error();
    }

    std::error_code seek(std::uint64_t offset) override
    {
        return ::lseek(m_fd.get(), static_cast<off_t>(offset), SEEK_SET) >= 0 ? std::error_code() : last_error();
    }

    // Loops until every byte is written, retrying on EINTR; a write of zero bytes becomes io_error
    // so the loop cannot spin forever.
    std::error_code write_all(std::span<std::byte const> bytes) override
    {
        while (!bytes.empty()) {
            ssize_t written = ::write(m_fd.get(), bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return last_error();
            }
            if (written == 0)
                return std::make_error_code(std::errc::io_error);
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
        return {};
    }

    std::error_code sync() override
    {
        return ::fsync(m_fd.get()) == 0 ? std::error_code() : last_error();
    }

private:
    FileDescriptor m_fd;
};

// flags is ORed in: 0 keeps existing content for open_for_writing, O_TRUNC empties it for
// create_empty. The mode 0644, less the umask, applies only when the file is created.
std::variant<std::unique_ptr<WritableFile>, std::error_code> open_with(std::filesystem::path const& path, int flags)
{
    int fd = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return last_error();
    return std::unique_ptr<WritableFile>(std::make_unique<PosixWritableFile>(fd));
}

class PosixInstallDisk final : public InstallDisk {
public:
    std::error_code create_folders(std::filesystem::path const& path) override
    {
        std::error_code error;
        std::filesystem::create_directories(path, error);
        return error;
    }

    // stat follows links, so this is the length of the file a link leads to; any failure reads as
    // no length.
    std::optional<std::uint64_t> file_length(std::filesystem::path const& path) override
    {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            return std::nullopt;
        return static_cast<std::uint64_t>(info.st_size);
    }

    // lstat does not follow links, so a link whose target is gone still counts as existing.
    bool exists(std::filesystem::path const& path) override
    {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0;
    }

    std::error_code remove_file(std::filesystem::path const& path) override
    {
        return ::unlink(path.c_str()) == 0 ? std::error_code() : last_error();
    }

    std::error_code remove_tree(std::filesystem::path const& path) override
    {
        // remove_all removes a link itself, never what it points to.
        std::error_code error;
        std::filesystem::remove_all(path, error);
        return error;
    }

    std::variant<std::unique_ptr<WritableFile>, std::error_code> open_for_writing(std::filesystem::path const& path) override
    {
        return open_with(path, 0);
    }

    std::variant<std::unique_ptr<WritableFile>, std::error_code> create_empty(std::filesystem::path const& path) override
    {
        return open_with(path, O_TRUNC);
    }

    std::error_code copy_file(std::filesystem::path const& from, std::filesystem::path const& to) override
    {
        std::error_code error;
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
        return error;
    }

    // Opened for reading and writing, so flushing needs write permission on the file.
    std::error_code sync_file(std::filesystem::path const& path) override
    {
        FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
        if (fd.get() < 0)
            return last_error();
        return ::fsync(fd.get()) == 0 ? std::error_code() : last_error();
    }

    std::error_code set_permissions(std::filesystem::path const& path, std::filesystem::perms perms) override
    {
        std::error_code error;
        // replace sets exactly these bits instead of adding or removing some.
        std::filesystem::permissions(path, perms, std::filesystem::perm_options::replace, error);
        return error;
    }

    std::error_code rename(std::filesystem::path const& from, std::filesystem::path const& to) override
    {
        // An existing entry at to is replaced.
        return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : last_error();
    }

    // Swaps both names in one step through renameat2 called directly; EINVAL, ENOSYS and ENOTSUP
    // become Unsupported, so a caller can tell a missing feature from a real failure.
    std::variant<ExchangeOutcome, std::error_code> exchange(std::filesystem::path const& a, std::filesystem::path const& b) override
    {
        constexpr unsigned rename_exchange = 2; // RENAME_EXCHANGE
        if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), rename_exchange) == 0)
            return ExchangeOutcome::Exchanged;
        if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)
            return ExchangeOutcome::Unsupported;
        return last_error();
    }

    std::error_code sync_folder(std::filesystem::path const& path) override
    {
        FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.get() < 0)
            return last_error();
        return ::fsync(fd.get()) == 0 ? std::error_code() : last_error();
    }
};

}

std::unique_ptr<InstallDisk> make_install_disk()
{
    return std::make_unique<PosixInstallDisk>();
}

}
