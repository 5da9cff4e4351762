/*
 * Writes recordings to disk so that every byte is flushed before the descriptor is closed.
 * open_recording_for_rewrite truncates an existing regular file and returns a
 * PosixRecordingWriter, which takes any number of write calls followed by one finish that runs
 * fsync and then close. copy_file_create_new copies a regular file to a name that must not yet
 * exist, using the same write and flush steps.
 */
#include "platform/recording_files.h"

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

// Loops until the span is empty because write may accept fewer bytes than asked: given 10 bytes of
// which write takes 4, the next pass offers the remaining 6.
FileResult<void> write_all(int fd, std::span<std::uint8_t const> bytes)
{
    while (!bytes.empty()) {
        ssize_t const written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return failure("write", errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

FileResult<void> flush_and_close(Descriptor& descriptor)
{
    if (::fsync(descriptor.get()) != 0)
        return failure("fsync", errno);
    // close is checked separately because a write error can still be reported at close time.
    if (int const error = descriptor.close_checked(); error != 0)
        return failure("close", error);
    return {};
}

class PosixRecordingWriter final : public RecordingWriter {
public:
    explicit PosixRecordingWriter(Descriptor descriptor)
        : m_descriptor(std::move(descriptor))
    {
    }

    FileResult<void> write(std::span<std::uint8_t const> bytes) override { return write_all(m_descriptor.get(), bytes); }
    FileResult<void> finish() override { return flush_and_close(m_descriptor); }

private:
    Descriptor m_descriptor;
};

}

FileResult<std::unique_ptr<RecordingWriter>> open_recording_for_rewrite(fs::path const& path)
{
    // Without O_CREAT a missing file fails here; O_NOFOLLOW makes the open fail when the last path
    // element is a symbolic link.
    Descriptor descriptor(::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    if (descriptor.get() < 0)
        return failure("open", errno);
    struct stat info {};
    if (::fstat(descriptor.get(), &info) != 0)
        return failure("fstat", errno);
    if (!S_ISREG(info.st_mode))
        return failure("open", EINVAL);
    return std::unique_ptr<RecordingWriter>(std::make_unique<PosixRecordingWriter>(std::move(descriptor)));
}

FileResult<void> copy_file_create_new(fs::path const& source, fs::path const& destination)
{
    Descriptor in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.get() < 0)
        return failure("open", errno);
    struct stat info {};
    if (::fstat(in.get(), &info) != 0)
        return failure("fstat", errno);
    if (!S_ISREG(info.st_mode))
        return failure("open", EINVAL);
    // O_EXCL fails with EEXIST when the destination exists, so no existing file is overwritten;
    // the copy is readable by the owner only.
    Descriptor out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return failure("open", errno);
    std::array<std::uint8_t, 1 << 16> chunk {};
    for (;;) {
        ssize_t const got = ::read(in.get(), chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failure("read", errno);
        }
        if (got == 0)
            break;
        if (auto written = write_all(out.get(), std::span<std::uint8_t const>(chunk.data(), static_cast<std::size_t>(got))); !written)
            return written;
    }
    return flush_and_close(out);
}

}
