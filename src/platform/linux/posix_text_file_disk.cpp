#include "platform/text_file_disk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tovrelin::platform {

namespace {

std::string system_text(int error)
{
    return std::strerror(error);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    // Closes now, answering the close's errno (0 on success).
    int close()
    {
        int const fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

}

Result<PathFacts, std::string> examine_path(std::filesystem::path const& path)
{
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0)
        return system_text(errno);
    PathKind kind = S_ISREG(facts.st_mode) ? PathKind::RegularFile : S_ISDIR(facts.st_mode) ? PathKind::Folder
                                                                                            : PathKind::Other;
    return PathFacts { kind, std::uint64_t(facts.st_size) };
}

Result<std::string, ReadFailure> read_whole_file(std::filesystem::path const& path)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return ReadFailure { system_text(errno) };
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        ssize_t const n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ReadFailure { system_text(errno) };
        }
        if (n == 0)
            return bytes;
        bytes.append(buffer, std::size_t(n));
    }
}

Result<void, ReplaceFailure> replace_through_temporary(std::filesystem::path const& temporary, std::filesystem::path const& target, std::string_view bytes)
{
    // An existing regular target's permission bits go to its replacement; until
    // then the temporary file is readable by the owner only.
    struct stat target_facts {};
    std::optional<mode_t> target_mode;
    if (::stat(target.c_str(), &target_facts) == 0 && S_ISREG(target_facts.st_mode))
        target_mode = target_facts.st_mode & 07777;

    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, target_mode ? 0600 : 0666));
    if (fd.get() < 0)
        return ReplaceFailure { ReplaceStep::CreateTemporary, system_text(errno) };
    auto fail = [&](ReplaceStep step, int error) {
        fd.close();
        ::unlink(temporary.c_str());
        return ReplaceFailure { step, system_text(error) };
    };

    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t const n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(ReplaceStep::WriteTemporary, errno);
        if (n == 0)
            return fail(ReplaceStep::WriteTemporary, EIO);
        written += std::size_t(n);
    }
    if (target_mode && ::fchmod(fd.get(), *target_mode) != 0)
        return fail(ReplaceStep::WriteTemporary, errno);
    if (::fsync(fd.get()) != 0)
        return fail(ReplaceStep::SyncTemporary, errno);
    if (int const error = fd.close(); error != 0) {
        ::unlink(temporary.c_str());
        return ReplaceFailure { ReplaceStep::SyncTemporary, system_text(error) };
    }
    // rename replaces the target in one step; when it cannot, the target is
    // left alone rather than deleted, and the new contents stay in the
    // temporary file.
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return ReplaceFailure { ReplaceStep::Rename, system_text(errno) };
    return {};
}

}
