#include "platform/files_beneath.h"
#include "platform/linux/posix_file_steps.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrelin::platform {

namespace fs = std::filesystem;
using namespace posix;

namespace {

enum class MissingFolders {
    Fail = 1,
    Create,
};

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
    std::vector<std::string> parts;
    for (fs::path const& part : relative) {
        std::string text = part.string();
        if (text.empty() || text == ".")
            continue;
        if (text == "..")
            return failure_text(EINVAL, "a path inside the folder may not climb out: " + relative.string());
        parts.push_back(std::move(text));
    }
    if (parts.empty())
        return failure_text(EINVAL, "not a file inside the folder: " + relative.string());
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
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        char const* name = parts[i].c_str();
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

}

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
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 64 * 1024> buffer {};
    for (;;) {
        ssize_t const n = ::read(opened->get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failure("read", errno);
        }
        if (n == 0)
            break;
        if (bytes.size() + std::size_t(n) > max_bytes)
            return failure_text(EFBIG, place->name + " is longer than " + std::to_string(max_bytes) + " bytes");
        bytes.insert(bytes.end(), buffer.data(), buffer.data() + n);
    }
    return bytes;
}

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
    auto temporary = create_temporary(folder, 0600);
    if (!temporary)
        return std::move(temporary).error();
    if (auto written = write_all(temporary->fd.get(), bytes.data(), bytes.size()); !written) {
        temporary->discard(folder);
        return written;
    }
    return publish(folder, *temporary, place->name);
}

}
