#pragma once

// The steps the whole-or-nothing writers share: descriptors, temporary files
// that have no name until they are whole (or a recognisable one), and their
// publication under the final name. Plain POSIX calls; any thread.

#include "platform/safe_files.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace tovrelin::platform::posix {

FileFailure failure(char const* call, int error);
FileFailure failure_text(int error, std::string text);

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
    // Hands the descriptor over; this one owns nothing from then on.
    int release() { return std::exchange(m_fd, -1); }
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

// A temporary file in `folder`, opened close-on-exec.
FileResult<Temporary> create_temporary(int folder, mode_t mode);
FileResult<void> write_all(int fd, std::uint8_t const* data, std::size_t size);
// Gives an unnamed temporary file a name under the temporary prefix, through
// a link that cannot replace anything.
FileResult<void> name_temporary(int folder, Temporary& temporary);
// Flushes the temporary file, renames it to `name` in the same folder and
// flushes the folder; removes the temporary file when any step fails.
FileResult<void> publish(int folder, Temporary& temporary, std::string const& name);
std::filesystem::path folder_of(std::filesystem::path const& path);
FileResult<Descriptor> open_folder(std::filesystem::path const& folder, bool follow_link);

}
