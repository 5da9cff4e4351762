#include "platform/linux/xdg_autostart.h"
#include "platform/linux/system_error_text.h"

#include "platform/atomic_file.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrelin::platform::xdg_autostart {

namespace {

std::string failed(std::string_view step, std::filesystem::path const& path, int error)
{
    return std::string(step) + " " + path.string() + " : " + posix::system_error_text(error);
}

// The Exec key's quoting: the path between double quotes with ", `, $ and a
// backslash escaped, then the key file's own escaping of backslashes; % is doubled
// since it would start a field code.
std::string exec_value(std::filesystem::path const& executable)
{
    std::string quoted = "\"";
    for (char c : executable.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Closes a descriptor when its scope ends.
class ClosedAtEnd {
public:
    explicit ClosedAtEnd(int fd)
        : m_fd(fd)
    {
    }
    ClosedAtEnd(ClosedAtEnd const&) = delete;
    ClosedAtEnd& operator=(ClosedAtEnd const&) = delete;
    ~ClosedAtEnd() { ::close(m_fd); }

private:
    int m_fd;
};

// True when the [Desktop Entry] group holds Hidden=true.
bool hidden(std::string const& text)
{
    std::istringstream lines(text);
    std::string line;
    bool in_entry = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        if (!in_entry)
            continue;
        auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        auto trim = [](std::string const& s) {
            auto const first = s.find_first_not_of(" \t");
            auto const last = s.find_last_not_of(" \t");
            return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
        };
        if (trim(line.substr(0, equals)) == "Hidden" && trim(line.substr(equals + 1)) == "true")
            return true;
    }
    return false;
}

class AutostartEntry final : public LoginItems {
public:
    AutostartEntry(std::filesystem::path folder, std::filesystem::path executable)
        : m_folder(std::move(folder))
        , m_executable(std::move(executable))
    {
    }

    Result<void, std::string> enable() override
    {
        // Whole or not at all, so that a session starting meanwhile never
        // reads half an entry; the session's launcher must be able to read it.
        auto const target = m_folder / entry_file_name;
        std::string const text = entry_text(m_executable);
        auto written = write_file_atomically(target, { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() }, FileReaders::everyone);
        if (!written)
            return "write " + target.string() + " : " + written.error();
        return {};
    }

    Result<void, std::string> disable() override
    {
        auto const target = m_folder / entry_file_name;
        if (::unlink(target.c_str()) != 0 && errno != ENOENT)
            return failed("unlink", target, errno);
        return {};
    }

    Result<bool, std::string> enabled() override
    {
        // Opened first, without waiting for a writer should the name be a
        // FIFO, then checked through the descriptor.
        auto const target = m_folder / entry_file_name;
        int const fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                return false;
            return failed("open", target, errno);
        }
        ClosedAtEnd const closer(fd);
        struct stat facts {};
        if (::fstat(fd, &facts) != 0)
            return failed("fstat", target, errno);
        if (!S_ISREG(facts.st_mode))
            return "open " + target.string() + " : not a regular file";
        std::string text;
        std::array<char, 4096> buffer {};
        for (;;) {
            ssize_t const got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return failed("read", target, errno);
            }
            if (got == 0)
                break;
            text.append(buffer.data(), std::size_t(got));
        }
        return !hidden(text);
    }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_executable;
};

}

std::string entry_text(std::filesystem::path const& executable)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tovrelin\n"
           "Exec="
        + exec_value(executable) + "\n"
                                   "Icon=ai.tovrelin.desktop\n"
                                   "Terminal=false\n"
                                   "X-GNOME-Autostart-enabled=true\n";
}

std::unique_ptr<LoginItems> make_login_items(std::filesystem::path folder, std::filesystem::path executable)
{
    return std::make_unique<AutostartEntry>(std::move(folder), std::move(executable));
}

std::unique_ptr<LoginItems> make_login_items_from_environment()
{
    // Read at start-up; nothing in the program changes its environment.
    std::filesystem::path config;
    if (char const* home = std::getenv("XDG_CONFIG_HOME"); home && home[0] == '/') // NOLINT(concurrency-mt-unsafe)
        config = home;
    else if (char const* user_home = std::getenv("HOME"); user_home && user_home[0] == '/') // NOLINT(concurrency-mt-unsafe)
        config = std::filesystem::path(user_home) / ".config";
    else
        return nullptr;
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return nullptr;
    return make_login_items(config / "autostart", executable);
}

}
