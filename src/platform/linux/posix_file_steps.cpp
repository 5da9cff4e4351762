#include "platform/linux/posix_file_steps.h"
#include "platform/linux/system_error_text.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tovrelin::platform::posix {

namespace fs = std::filesystem;

namespace {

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

}

FileFailure failure(char const* call, int error)
{
    return FileFailure { error, std::string(call) + ": " + system_error_text(error) };
}

FileFailure failure_text(int error, std::string text)
{
    return FileFailure { error, std::move(text) };
}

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
