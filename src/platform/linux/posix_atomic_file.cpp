#include "platform/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace tovrelin::platform {

namespace {

std::string errno_text(char const* call, int error)
{
    return std::string(call) + ": " + std::strerror(error);
}

}

Result<void, std::string> write_file_atomically(std::filesystem::path const& path, std::span<std::uint8_t const> bytes)
{
    std::error_code ec;
    std::filesystem::path const folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return "mkdir: " + ec.message();
    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        return errno_text("mkstemp", errno);
    auto fail = [&](char const* call) {
        int const error = errno;
        close(fd);
        unlink(temporary.c_str());
        return errno_text(call, error);
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t const n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail("write");
        }
        written += std::size_t(n);
    }
    if (fchmod(fd, 0600) != 0)
        return fail("fchmod");
    if (fsync(fd) != 0)
        return fail("fsync");
    if (close(fd) != 0) {
        int const error = errno;
        unlink(temporary.c_str());
        return errno_text("close", error);
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        int const error = errno;
        unlink(temporary.c_str());
        return errno_text("rename", error);
    }
    int const dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return {};
}

}
