#include "platform/safe_files.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tovrelin::platform {

namespace {

namespace fs = std::filesystem;

FileFailure failure(char const* call, int error)
{
    return FileFailure { error, std::string(call) + ": " + std::strerror(error) };
}

FileFailure failure_text(int error, std::string text)
{
    return FileFailure { error, std::move(text) };
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    Descriptor(Descriptor&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~Descriptor() { reset(); }

    int get() const { return m_fd; }
    // Closes now and reports the error that close() gives; write errors of
    // some file systems only show here.
    int close_checked()
    {
        int const fd = std::exchange(m_fd, -1);
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int m_fd;
};

fs::path folder_of(fs::path const& path)
{
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

FileResult<Descriptor> open_folder(fs::path const& folder, bool follow_link)
{
    int const fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return failure("open folder", errno);
    return Descriptor(fd);
}

std::string random_suffix()
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<std::uint64_t> counter { 0 };
    std::uint64_t value = 0;
    // Without the random source the exclusive create still keeps names
    // apart; the process id and a counter keep the retries short.
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != ssize_t(sizeof value))
        value = (std::uint64_t(::getpid()) << 32) ^ counter.fetch_add(1);
    std::string suffix;
    for (int i = 0; i < 12; ++i) {
        suffix += alphabet[value % (sizeof alphabet - 1)];
        value /= (sizeof alphabet - 1);
    }
    return suffix;
}

// A file being written. Where the file system allows (O_TMPFILE) it has no
// name until it is whole, so that a process killed while writing leaves
// nothing behind; elsewhere it is written under a recognisable name.
struct Temporary {
    Descriptor fd;
    std::string name; // empty while unnamed

    void discard(int folder) const
    {
        if (!name.empty())
            ::unlinkat(folder, name.c_str(), 0);
    }
};

FileResult<Temporary> create_temporary(int folder, mode_t mode)
{
    // An unnamed file is given its name through /proc.
    if (::access("/proc/self/fd", X_OK) == 0) {
        int const fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0)
            return Temporary { Descriptor(fd), {} };
    }
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = std::string(temporary_file_prefix) + random_suffix();
        int const fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return Temporary { Descriptor(fd), std::move(name) };
        if (errno != EEXIST)
            return failure("create temporary file", errno);
    }
    return failure("create temporary file", EEXIST);
}

// Gives an unnamed temporary file its temporary name; a link cannot replace,
// so the rename that follows is what replaces the target.
FileResult<void> name_temporary(int folder, Temporary& temporary)
{
    std::string const handle = "/proc/self/fd/" + std::to_string(temporary.fd.get());
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = std::string(temporary_file_prefix) + random_suffix();
        if (::linkat(AT_FDCWD, handle.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary.name = std::move(name);
            return {};
        }
        if (errno != EEXIST)
            return failure("linkat", errno);
    }
    return failure("linkat", EEXIST);
}

FileResult<void> write_all(int fd, std::uint8_t const* data, std::size_t size)
{
    std::size_t written = 0;
    while (written < size) {
        ssize_t const n = ::write(fd, data + written, size - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failure("write", errno);
        }
        written += std::size_t(n);
    }
    return {};
}

// Flushes the temporary file, renames it to `name` in the same folder and
// flushes the folder; removes the temporary file when any step fails.
FileResult<void> publish(int folder, Temporary& temporary, std::string const& name)
{
    auto discard = [&](FileFailure why) -> FileResult<void> {
        temporary.discard(folder);
        return why;
    };
    if (::fsync(temporary.fd.get()) != 0)
        return discard(failure("fsync", errno));
    if (temporary.name.empty()) {
        if (auto named = name_temporary(folder, temporary); !named)
            return named;
    }
    if (int const error = temporary.fd.close_checked())
        return discard(failure("close", error));
    if (::renameat(folder, temporary.name.c_str(), folder, name.c_str()) != 0)
        return discard(failure("rename", errno));
    // The new name is in place; a folder that cannot be flushed does not
    // undo it.
    ::fsync(folder);
    return {};
}

}

FileResult<RenameOutcome> rename_by_link(fs::path const& from, fs::path const& to)
{
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) != 0) {
            int const error = errno;
            ::unlink(to.c_str());
            return failure("unlink", error);
        }
        return RenameOutcome::Renamed;
    }
    int const error = errno;
    if (error == EEXIST)
        return RenameOutcome::TargetExists;
    if (error != EPERM && error != EOPNOTSUPP && error != EMLINK)
        return failure("link", error);
    // No hard links here: the check and the rename are two steps, the best
    // this file system allows.
    struct stat target {};
    if (::lstat(to.c_str(), &target) == 0)
        return RenameOutcome::TargetExists;
    if (::rename(from.c_str(), to.c_str()) != 0)
        return failure("rename", errno);
    return RenameOutcome::Renamed;
}

FileResult<RenameOutcome> rename_without_replacing(fs::path const& from, fs::path const& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return RenameOutcome::Renamed;
    int const error = errno;
    if (error == EEXIST)
        return RenameOutcome::TargetExists;
    // The kernel or this file system does not know the flag.
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)
        return rename_by_link(from, to);
    return failure("renameat2", error);
}

FileResult<void> replace_file_contents(fs::path const& path, std::span<std::uint8_t const> bytes)
{
    std::string const name = path.filename().string();
    if (name.empty())
        return failure("open", EISDIR);
    auto folder = open_folder(folder_of(path), false);
    if (!folder)
        return std::move(folder).error();
    struct stat existing {};
    if (::fstatat(folder->get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(existing.st_mode))
        return failure_text(ELOOP, "the name is a symbolic link, left as it is");
    auto temporary = create_temporary(folder->get(), 0600);
    if (!temporary)
        return std::move(temporary).error();
    if (auto written = write_all(temporary->fd.get(), bytes.data(), bytes.size()); !written) {
        temporary->discard(folder->get());
        return written;
    }
    return publish(folder->get(), *temporary, name);
}

FileResult<std::vector<std::uint8_t>> read_regular_file(fs::path const& path)
{
    // Non-blocking, so that a pipe put in a file's place cannot hold the
    // thread; it is refused below.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return failure("open", errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return failure("fstat", errno);
    if (!S_ISREG(info.st_mode))
        return failure_text(EINVAL, "not a regular file");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::size_t(info.st_size));
    std::array<std::uint8_t, 64 * 1024> buffer {};
    for (;;) {
        ssize_t const n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failure("read", errno);
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buffer.data(), buffer.data() + n);
    }
    return bytes;
}

Result<CopyOutcome, CopyFailure> copy_file_replacing(fs::path const& source, fs::path const& destination)
{
    auto on_source = [](FileFailure why) { return CopyFailure { CopySide::Source, std::move(why) }; };
    auto on_destination = [](FileFailure why) { return CopyFailure { CopySide::Destination, std::move(why) }; };

    Descriptor input(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (input.get() < 0)
        return on_source(failure("open", errno));
    struct stat source_info {};
    if (::fstat(input.get(), &source_info) != 0)
        return on_source(failure("fstat", errno));
    if (!S_ISREG(source_info.st_mode))
        return on_source(failure_text(EINVAL, "not a regular file"));

    std::string const name = destination.filename().string();
    if (name.empty())
        return on_destination(failure("open", EISDIR));
    // The user chose this folder; links on the way to it are theirs.
    auto folder = open_folder(folder_of(destination), true);
    if (!folder)
        return on_destination(std::move(folder).error());
    // Checked inside the opened folder, links followed, so that a link to the
    // recording is caught as well as the recording's own path.
    struct stat existing {};
    if (::fstatat(folder->get(), name.c_str(), &existing, 0) == 0 && existing.st_dev == source_info.st_dev && existing.st_ino == source_info.st_ino)
        return CopyOutcome::SameFile;

    auto temporary = create_temporary(folder->get(), 0666);
    if (!temporary)
        return on_destination(std::move(temporary).error());
    std::array<std::uint8_t, 64 * 1024> buffer {};
    for (;;) {
        ssize_t const n = ::read(input.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int const error = errno;
            temporary->discard(folder->get());
            return on_source(failure("read", error));
        }
        if (n == 0)
            break;
        if (auto written = write_all(temporary->fd.get(), buffer.data(), std::size_t(n)); !written) {
            temporary->discard(folder->get());
            return on_destination(std::move(written).error());
        }
    }
    if (auto published = publish(folder->get(), *temporary, name); !published)
        return on_destination(std::move(published).error());
    return CopyOutcome::Copied;
}

FileResult<void> remove_file_if_present(fs::path const& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return failure("unlink", errno);
    return {};
}

std::size_t remove_leftover_temporaries(fs::path const& folder)
{
    auto opened = open_folder(folder, false);
    if (!opened)
        return 0;
    int const listing_fd = ::dup(opened->get());
    if (listing_fd < 0)
        return 0;
    DIR* listing = ::fdopendir(listing_fd);
    if (!listing) {
        ::close(listing_fd);
        return 0;
    }
    std::size_t removed = 0;
    while (dirent* entry = ::readdir(listing)) {
        std::string_view const name = entry->d_name;
        if (!name.starts_with(temporary_file_prefix))
            continue;
        struct stat info {};
        if (::fstatat(opened->get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (::unlinkat(opened->get(), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

}
