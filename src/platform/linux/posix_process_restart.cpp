#include "platform/process_restart.h"
#include "platform/linux/system_error_text.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace tovrelin::platform {

std::string restart_process(std::filesystem::path const& executable, std::vector<std::string> const& arguments)
{
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Nothing but the standard streams survives into the new image: the
    // session-bus connection in particular must close, so that the new start
    // finds the single-instance name free and becomes the running instance.
    if (DIR* fds = opendir("/proc/self/fd")) {
        int const own = dirfd(fds);
        while (dirent* entry = readdir(fds)) {
            std::string_view const name(entry->d_name);
            int fd = -1;
            std::from_chars(name.data(), name.data() + name.size(), fd);
            if (fd > 2 && fd != own)
                fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        closedir(fds);
    }
    execv(executable.c_str(), argv.data());
    return "execv: " + posix::system_error_text(errno);
}

}
