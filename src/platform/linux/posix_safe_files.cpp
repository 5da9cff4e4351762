/*
 * Provides file operations that avoid replacing existing names and refuse a symbolic link at the
 * last path element: no-replace renames, creation of new files only, replacement and copying
 * through a temporary file in the target folder, reading of regular files, and cleanup of folder
 * entries. Replacement and copying follow one order: open the folder, check the name inside it,
 * write to a temporary from create_temporary, then pass it to publish, or discard it if a write
 * fails. Folder scans list entries through a duplicated descriptor, so the opened folder stays
 * usable for fstatat and unlinkat during the listing.
 */
#include "platform/safe_files.h"
#include "platform/linux/posix_file_steps.h"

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

#include <system_error>
#include <utility>

namespace tovrelin::platform {

namespace fs = std::filesystem;
using namespace posix;

// Stands in for a no-replace rename: link fails with EEXIST when to exists, so the check and the
// new name happen in one step, and the old name is unlinked afterwards. If that unlink fails, the
// new link is removed again so the file keeps a single name, and the unlink error is returned.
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
    // EPERM, EOPNOTSUPP and EMLINK are taken as the file system refusing hard links and lead to
    // the check-then-rename path; any other error is returned.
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

// Only reports whether the name was free: the file is created empty with mode 0600 and closed at
// once, and an existing name, whether a link or not, gives NameTaken.
FileResult<CreateOutcome> create_empty_file_new(fs::path const& path)
{
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return CreateOutcome::NameTaken;
        return failure("open", errno);
    }
    ::close(fd);
    return CreateOutcome::Created;
}

FileResult<RenameOutcome> rename_without_replacing(fs::path const& from, fs::path const& to)
{
    // RENAME_NOREPLACE checks for the target and renames in one step; on EEXIST the source keeps
    // its name.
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
    // A path that ends in a separator, such as "logs/", has an empty filename and is refused as a
    // folder.
    if (name.empty())
        return failure("open", EISDIR);
    auto folder = open_folder(folder_of(path), false);
    if (!folder)
        return std::move(folder).error();
    struct stat existing {};
    // Checked inside the opened folder without following links, so a symbolic link at the name
    // fails with ELOOP instead of being renamed over.
    if (::fstatat(folder->get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(existing.st_mode))
        return failure_text(ELOOP, "the name is a symbolic link, left as it is");
    auto temporary = create_temporary(folder->get(), 0600);
    if (!temporary)
        return std::move(temporary).error();
    // On a failed write the temporary is discarded so no partial file stays in the folder;
    // otherwise it goes to publish under name.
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
    // st_size only sizes the first allocation; the loop reads until end of file, so a file that
    // grew after fstat is still read whole.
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
    // Each failure is tagged with the side it came from, so a caller can tell an unreadable source
    // from an unwritable destination.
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
    // Matching device and inode numbers mean the destination name already leads to the source
    // file, so nothing is copied and SameFile is returned.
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
            // errno is saved before discard, whose own calls could change it.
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

FileResult<void> write_new_private_file(fs::path const& path, std::span<std::uint8_t const> bytes)
{
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0)
        return failure("open", errno);
    if (auto written = write_all(file.get(), bytes.data(), bytes.size()); !written)
        return written.error();
    if (int const error = file.close_checked(); error != 0)
        return failure("close", error);
    return {};
}

// Returns how many entries were removed; a folder that cannot be opened or listed counts as zero
// removed, with no error reported.
std::size_t remove_leftover_temporaries(fs::path const& folder)
{
    auto opened = open_folder(folder, false);
    if (!opened)
        return 0;
    // fdopendir takes over the descriptor it is given and closedir closes it, so the scan gets a
    // copy while the original stays open for fstatat and unlinkat.
    int const listing_fd = ::dup(opened->get());
    if (listing_fd < 0)
        return 0;
    DIR* listing = ::fdopendir(listing_fd);
    if (!listing) {
        ::close(listing_fd);
        return 0;
    }
    std::size_t removed = 0;
    // One stream per call: readdir is safe on a stream no other thread reads.
    while (dirent* entry = ::readdir(listing)) { // NOLINT(concurrency-mt-unsafe)
        std::string_view const name = entry->d_name;
        if (!name.starts_with(temporary_file_prefix))
            continue;
        struct stat info {};
        // Only regular files are removed: a link, folder or other entry carrying the prefix is
        // left alone, since fstatat here does not follow links.
        if (::fstatat(opened->get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (::unlinkat(opened->get(), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

// Returns the matching names that were not removed: entries that are not regular files, or whose
// unlink failed. A missing folder gives an empty list, since nothing in it could match.
FileResult<std::vector<std::string>> remove_regular_files_named(fs::path const& folder, std::function<bool(std::string_view)> const& matches)
{
    auto opened = open_folder(folder, true);
    if (!opened) {
        if (opened.error().error == ENOENT)
            return std::vector<std::string> {};
        return opened.error();
    }
    int const listing_fd = ::dup(opened->get());
    if (listing_fd < 0)
        return failure("dup", errno);
    DIR* listing = ::fdopendir(listing_fd);
    if (!listing) {
        int const error = errno;
        ::close(listing_fd);
        return failure("fdopendir", error);
    }
    std::vector<std::string> kept;
    // One stream per call: readdir is safe on a stream no other thread reads.
    while (dirent* entry = ::readdir(listing)) { // NOLINT(concurrency-mt-unsafe)
        std::string_view const name = entry->d_name;
        if (!matches(name))
            continue;
        // A name that someone else removes after this check is not reported as kept, because
        // unlinkat's ENOENT is ignored below.
        struct stat info {};
        if (::fstatat(opened->get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
            kept.emplace_back(name);
            continue;
        }
        // Unlinking a name never reaches through a link, even one put there
        // since the check.
        if (::unlinkat(opened->get(), entry->d_name, 0) != 0 && errno != ENOENT)
            kept.emplace_back(name);
    }
    ::closedir(listing);
    return kept;
}

// Creates folder with mode 0700 if it is absent, then accepts it only when it is a real folder
// rather than a link, is owned by the effective user, and has no group or other permission bits.
FileResult<void> ensure_private_folder(fs::path const& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        int const error = errno;
        return failure_text(error, "cannot make " + folder.string() + ": " + std::generic_category().message(error));
    }
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        int const error = errno;
        struct stat info {};
        // The open error alone does not separate a link from other causes, so lstat inspects the
        // name itself to report a link plainly.
        if (::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            return failure_text(ELOOP, folder.string() + " is a symbolic link");
        if (error == ENOTDIR)
            return failure_text(ENOTDIR, folder.string() + " is not a folder");
        return failure("open folder", error);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return failure("fstat", errno);
    if (info.st_uid != ::geteuid())
        return failure_text(EPERM, folder.string() + " belongs to another user (uid " + std::to_string(info.st_uid) + ")");
    // Any group or other bit fails the check: for mode 0750, 0750 & 077 is 050, and the message
    // shows "mode 0750".
    if ((info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
        return failure_text(EPERM, folder.string() + " is open to other users (mode " + mode + ")");
    }
    return {};
}

}
