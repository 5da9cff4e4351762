/*
 * Opens, reads, replaces, lists, renames and removes files below a root folder without ever
 * following a symbolic link on the way. walk turns a relative path into a held descriptor of the
 * last folder plus the final name, opening one component at a time with O_NOFOLLOW, and
 * open_file_beneath, read_file_beneath and replace_file_beneath all start from it.
 * open_folder_beneath ends the same walk by holding a folder of its own as a FolderBeneath, whose
 * methods act only on single names inside that descriptor. Replacing goes through the shared
 * temporary-file steps, so readers see either the old content or the whole new one.
 */
#include "platform/files_beneath.h"
#include "platform/linux/posix_file_steps.h"

#include <array>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tovrelin::platform {

namespace fs = std::filesystem;
using namespace posix;

namespace {

enum class MissingFolders {
    Fail = 1,
    Create,
};

// The result of walk; name is the last component and is never empty, "." or "..".
struct Place {
    Descriptor folder; // the folder that holds the last component
    std::string name;
};

// Walks `relative` from `root` one folder at a time, never through a link,
// and answers the last folder with the final name.
FileResult<Place> walk(fs::path const& root, fs::path const& relative, MissingFolders missing)
{
    if (relative.empty() || relative.is_absolute())
        return failure_text(EINVAL, "not a path inside the folder: " + relative.string());
    // Example: "a/./b/c.txt" gives a, b and c.txt; in "a/b/" the trailing empty element is
    // skipped, so b becomes the final name.
    std::vector<std::string> parts;
    for (fs::path const& part : relative) {
        std::string text = part.string();
        if (text.empty() || text == ".")
            continue;
        if (text == "..")
            return failure_text(EINVAL, "a path inside the folder may not climb out: " + relative.string());
        parts.push_back(std::move(text));
    }
    // A path made only of "." components, such as "./.", has no final name.
    if (parts.empty())
        return failure_text(EINVAL, "not a file inside the folder: " + relative.string());
    // Only the root is made with create_directories and opened with links followed; every step
    // below it refuses links.
    if (missing == MissingFolders::Create) {
        std::error_code ec;
        fs::create_directories(root, ec);
        if (ec)
            return failure_text(ec.value(), "mkdir: " + ec.message());
    }
    auto opened = open_folder(root, true);
    if (!opened)
        return std::move(opened).error();
    Descriptor folder = std::move(*opened);
    // Every component but the last must be a folder reached without a link; each new Descriptor
    // replaces the previous one, whose move assignment closes it.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        char const* name = parts[i].c_str();
        // With Create, folders are made 0700 and an existing entry of the name is accepted;
        // whether it is a folder is left to the openat below.
        if (missing == MissingFolders::Create && ::mkdirat(folder.get(), name, 0700) != 0 && errno != EEXIST)
            return failure("mkdir", errno);
        int const next = ::openat(folder.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            int const error = errno;
            struct stat info {};
            // O_NOFOLLOW on a folder reports a link as "not a folder".
            if (::fstatat(folder.get(), name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
                return failure_text(ELOOP, parts[i] + " is a symbolic link, not followed");
            return failure("open folder", error);
        }
        folder = Descriptor(next);
    }
    return Place { std::move(folder), parts.back() };
}

// A name for a call on a held folder: one component, not "." or "..".
FileResult<void> check_single_name(std::string const& name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return failure_text(EINVAL, "not a name inside the folder: " + name);
    return {};
}

// Reads 64 KiB at a time until end of file, retrying on EINTR. The limit is checked before each
// chunk is appended, so exactly max_bytes passes: with max_bytes 100, reads of 64 and then 40
// bytes fail with EFBIG at 104.
FileResult<std::vector<std::uint8_t>> read_all(int fd, std::string const& name, std::size_t max_bytes)
{
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 64 * 1024> buffer {};
    for (;;) {
        ssize_t const n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failure("read", errno);
        }
        if (n == 0)
            break;
        if (bytes.size() + std::size_t(n) > max_bytes)
            return failure_text(EFBIG, name + " is longer than " + std::to_string(max_bytes) + " bytes");
        bytes.insert(bytes.end(), buffer.data(), buffer.data() + n);
    }
    return bytes;
}

// A link makes openat fail with ELOOP through O_NOFOLLOW; after opening, anything fstat does not
// call regular is refused and the Descriptor closes it.
FileResult<Descriptor> open_regular(Place const& place)
{
    // Non-blocking, so that a FIFO in the file's place cannot hold the
    // thread; it is refused below.
    int const fd = ::openat(place.folder.get(), place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ELOOP)
            return failure_text(ELOOP, place.name + " is a symbolic link, not followed");
        return failure("open", errno);
    }
    Descriptor opened(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return failure("fstat", errno);
    if (!S_ISREG(info.st_mode))
        return failure_text(EINVAL, place.name + " is not a regular file");
    return opened;
}

// A regular file named directly inside the folder held open as `folder`.
FileResult<Descriptor> open_in_folder(int folder, std::string const& name)
{
    if (auto checked = check_single_name(name); !checked)
        return std::move(checked).error();
    // Place owns its folder descriptor and closes it, so it gets a close-on-exec duplicate and the
    // caller's descriptor stays open.
    int const copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return failure("dup", errno);
    return open_regular(Place { Descriptor(copy), name });
}

}

// release stops the Descriptor from closing the file on return; the size passed along is what
// fstat reports at open time.
FileResult<std::unique_ptr<ReadableFile>> open_file_beneath(fs::path const& root, fs::path const& relative)
{
    auto place = walk(root, relative, MissingFolders::Fail);
    if (!place)
        return std::move(place).error();
    auto opened = open_regular(*place);
    if (!opened)
        return std::move(opened).error();
    struct stat info {};
    if (::fstat(opened->get(), &info) != 0)
        return failure("fstat", errno);
    int const fd = opened->release();
    return readable_file_from_descriptor(fd, std::uint64_t(info.st_size));
}

FileResult<std::vector<std::uint8_t>> read_file_beneath(fs::path const& root, fs::path const& relative, std::size_t max_bytes)
{
    auto place = walk(root, relative, MissingFolders::Fail);
    if (!place)
        return std::move(place).error();
    auto opened = open_regular(*place);
    if (!opened)
        return std::move(opened).error();
    return read_all(opened->get(), place->name, max_bytes);
}

// Missing folders on the way are made. The final name may be absent or a regular file, which is
// replaced; a link or any other kind of entry is refused before anything is written, and a failing
// fstatat lets the write go ahead.
FileResult<void> replace_file_beneath(fs::path const& root, fs::path const& relative, std::span<std::uint8_t const> bytes)
{
    auto place = walk(root, relative, MissingFolders::Create);
    if (!place)
        return std::move(place).error();
    int const folder = place->folder.get();
    struct stat existing {};
    if (::fstatat(folder, place->name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(existing.st_mode))
            return failure_text(ELOOP, place->name + " is a symbolic link, left as it is");
        if (!S_ISREG(existing.st_mode))
            return failure_text(EINVAL, place->name + " is not a regular file, left as it is");
    }
    // The new file gets mode 0600 whatever the old one had; a failed write removes the temporary
    // file, and publish removes it on its own failures.
    auto temporary = create_temporary(folder, 0600);
    if (!temporary)
        return std::move(temporary).error();
    if (auto written = write_all(temporary->fd.get(), bytes.data(), bytes.size()); !written) {
        temporary->discard(folder);
        return written;
    }
    return publish(folder, *temporary, place->name);
}

FolderBeneath::FolderBeneath(int fd)
    : m_fd(fd)
{
}

FolderBeneath::FolderBeneath(FolderBeneath&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

// Closes the descriptor held so far before taking the other's; the source is left at -1 so its
// destructor closes nothing.
FolderBeneath& FolderBeneath::operator=(FolderBeneath&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FolderBeneath::~FolderBeneath()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Lists every name but "." and "..", marked regular only when fstatat without following links
// finds a regular file; a link to a file, or a name gone between readdir and fstatat, counts as
// not regular.
FileResult<std::vector<FolderBeneath::Entry>> FolderBeneath::entries() const
{
    // A directory stream of its own, from the start, over the same folder.
    int const copy = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return failure("opendir", errno);
    // On success the stream owns copy and closedir closes it; only on failure is it closed by
    // hand.
    DIR* stream = ::fdopendir(copy);
    if (stream == nullptr) {
        int const error = errno;
        ::close(copy);
        return failure("opendir", error);
    }
    std::vector<Entry> found;
    for (;;) {
        // readdir returns null both at the end and on error; clearing errno first lets a nonzero
        // value afterwards mark the error.
        errno = 0;
        // The stream is this call's own: no other thread reads it.
        dirent const* entry = ::readdir(stream); // NOLINT(concurrency-mt-unsafe)
        if (entry == nullptr) {
            int const error = errno;
            ::closedir(stream);
            if (error != 0)
                return failure("readdir", error);
            return found;
        }
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        bool const regular = ::fstatat(m_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
        found.push_back(Entry { std::move(name), regular });
    }
}

// Accepts only a single name directly in the folder; release keeps the file open past return and
// the size comes from fstat.
FileResult<std::unique_ptr<ReadableFile>> FolderBeneath::open_file(std::string const& name) const
{
    auto opened = open_in_folder(m_fd, name);
    if (!opened)
        return std::move(opened).error();
    struct stat info {};
    if (::fstat(opened->get(), &info) != 0)
        return failure("fstat", errno);
    int const fd = opened->release();
    return readable_file_from_descriptor(fd, std::uint64_t(info.st_size));
}

FileResult<std::vector<std::uint8_t>> FolderBeneath::read_file(std::string const& name, std::size_t max_bytes) const
{
    auto opened = open_in_folder(m_fd, name);
    if (!opened)
        return std::move(opened).error();
    return read_all(opened->get(), name, max_bytes);
}

// An absent name counts as removed, also when it vanishes between fstatat and unlinkat. A folder
// is refused; a link is removed itself, since fstatat does not follow it.
FileResult<void> FolderBeneath::remove_file(std::string const& name) const
{
    if (auto checked = check_single_name(name); !checked)
        return checked;
    struct stat info {};
    if (::fstatat(m_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? FileResult<void>() : FileResult<void>(failure("lstat", errno));
    if (S_ISDIR(info.st_mode))
        return failure_text(EISDIR, name + " is a folder, left as it is");
    if (::unlinkat(m_fd, name.c_str(), 0) != 0 && errno != ENOENT)
        return failure("unlink", errno);
    return {};
}

// Tries renameat2 with RENAME_NOREPLACE first. Where the flag is unknown (EINVAL, ENOSYS,
// EOPNOTSUPP), a hard link to the new name, which fails with EEXIST instead of replacing, is
// followed by removing the old name; if that removal fails, the new link is removed again so only
// the old name remains.
FileResult<RenameOutcome> FolderBeneath::rename_without_replacing(std::string const& from, std::string const& to) const
{
    if (auto checked = check_single_name(from); !checked)
        return std::move(checked).error();
    if (auto checked = check_single_name(to); !checked)
        return std::move(checked).error();
    if (::renameat2(m_fd, from.c_str(), m_fd, to.c_str(), RENAME_NOREPLACE) == 0)
        return RenameOutcome::Renamed;
    int error = errno;
    if (error == EEXIST)
        return RenameOutcome::TargetExists;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
        return failure("renameat2", error);
    // The kernel or this file system does not know the flag: a hard link
    // that cannot replace, then the old name's removal.
    if (::linkat(m_fd, from.c_str(), m_fd, to.c_str(), 0) == 0) {
        if (::unlinkat(m_fd, from.c_str(), 0) != 0) {
            error = errno;
            ::unlinkat(m_fd, to.c_str(), 0);
            return failure("unlink", error);
        }
        return RenameOutcome::Renamed;
    }
    error = errno;
    if (error == EEXIST)
        return RenameOutcome::TargetExists;
    // For file systems without hard links (EPERM, EOPNOTSUPP, EMLINK), an existing target found by
    // fstatat gives TargetExists, and only otherwise is plain renameat used.
    if (error != EPERM && error != EOPNOTSUPP && error != EMLINK)
        return failure("link", error);
    struct stat target {};
    if (::fstatat(m_fd, to.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0)
        return RenameOutcome::TargetExists;
    if (::renameat(m_fd, from.c_str(), m_fd, to.c_str()) != 0)
        return failure("rename", errno);
    return RenameOutcome::Renamed;
}

// The modification time of the entry itself, not of what a link points to, or an empty optional
// when the name is absent.
FileResult<std::optional<std::chrono::system_clock::time_point>> FolderBeneath::modified(std::string const& name) const
{
    if (auto checked = check_single_name(name); !checked)
        return std::move(checked).error();
    struct stat info {};
    if (::fstatat(m_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return std::optional<std::chrono::system_clock::time_point>();
        return failure("lstat", errno);
    }
    // Example: tv_sec 10 and tv_nsec 500 give 10 s plus 500 ns, which duration_cast truncates
    // toward zero to the system clock's unit.
    auto const since_epoch = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    return std::optional(std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch)));
}

// An absent folder, whether on the way or last, gives an empty optional instead of an error; a
// link as the last component gives ELOOP.
FileResult<std::optional<FolderBeneath>> open_folder_beneath(fs::path const& root, fs::path const& relative)
{
    auto place = walk(root, relative, MissingFolders::Fail);
    if (!place) {
        if (place.error().error == ENOENT)
            return std::optional<FolderBeneath>();
        return std::move(place).error();
    }
    int const fd = ::openat(place->folder.get(), place->name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int const error = errno;
        if (error == ENOENT)
            return std::optional<FolderBeneath>();
        struct stat info {};
        if (::fstatat(place->folder.get(), place->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
            return failure_text(ELOOP, place->name + " is a symbolic link, not followed");
        return failure("open folder", error);
    }
    return std::optional<FolderBeneath>(FolderBeneath(fd));
}

}
