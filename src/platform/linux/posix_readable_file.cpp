/*
 * Gives read access to a regular file by absolute offset: open_readable_file opens and checks the
 * path, then hands the descriptor and its size at that moment to PosixReadableFile, which owns the
 * descriptor until it is destroyed. read_at uses pread, so reads share no file position and need
 * no order among themselves.
 */
#include "platform/readable_file.h"
#include "platform/linux/system_error_text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrelin::platform {

namespace {

class PosixReadableFile final : public ReadableFile {
public:
    // Takes ownership of descriptor; size is kept as given and never refreshed, so a file that
    // grows or shrinks later still reports this value.
    PosixReadableFile(int descriptor, std::uint64_t size)
        : m_descriptor(descriptor)
        , m_size(size)
    {
    }
    ~PosixReadableFile() override { ::close(m_descriptor); }

    std::uint64_t size() const override { return m_size; }

    std::variant<std::size_t, std::string> read_at(std::uint64_t offset, std::span<std::byte> into) override
    {
        while (true) {
            // A count below into.size(), including 0 at end of file, is returned as it is; only an
            // interrupted call is retried.
            ssize_t count = ::pread(m_descriptor, into.data(), into.size(), static_cast<off_t>(offset));
            if (count >= 0)
                return static_cast<std::size_t>(count);
            if (errno != EINTR)
                return posix::system_error_text(errno);
        }
    }

private:
    int m_descriptor;
    std::uint64_t m_size;
};

}

std::variant<std::unique_ptr<ReadableFile>, std::string> open_readable_file(std::filesystem::path const& path)
{
    // Non-blocking so that opening a pipe never waits for a writer; the flag
    // plays no part for a regular file's reads.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return posix::system_error_text(errno);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        std::string text = posix::system_error_text(errno);
        ::close(descriptor);
        return text;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return S_ISDIR(status.st_mode) ? posix::system_error_text(EISDIR) : std::string("Not a regular file");
    }
    return std::unique_ptr<ReadableFile>(std::make_unique<PosixReadableFile>(descriptor, static_cast<std::uint64_t>(status.st_size)));
}

// The returned object closes descriptor when it is destroyed, so the caller must not close it as
// well.
std::unique_ptr<ReadableFile> readable_file_from_descriptor(int descriptor, std::uint64_t size)
{
    return std::make_unique<PosixReadableFile>(descriptor, size);
}

}
