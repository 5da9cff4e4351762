#include "platform/linux/xdg_application_catalog.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

namespace tovrelin::platform::linux_xdg {

namespace {

namespace fs = std::filesystem;

// An entry file larger than this is no application's.
constexpr std::uintmax_t entry_size_limit = 256 * 1024;

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string file_name(std::string_view path)
{
    std::size_t const slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The program an Exec line starts: its first word, past an "env" and its
// assignments, quotes taken off.
std::string exec_program(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    bool any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any)
        words.push_back(word);
    std::size_t i = 0;
    if (i < words.size() && file_name(words[i]) == "env") {
        ++i;
        while (i < words.size() && (words[i].find('=') != std::string::npos || words[i].rfind('-', 0) == 0))
            ++i;
    }
    return i < words.size() ? file_name(words[i]) : std::string();
}

std::vector<fs::path> applications_folders()
{
    std::vector<fs::path> folders;
    char const* data_home = std::getenv("XDG_DATA_HOME");
    char const* home = std::getenv("HOME");
    if (data_home && *data_home == '/')
        folders.push_back(fs::path(data_home) / "applications");
    else if (home && *home == '/')
        folders.push_back(fs::path(home) / ".local/share/applications");
    char const* data_dirs = std::getenv("XDG_DATA_DIRS");
    std::string dirs = data_dirs && *data_dirs ? data_dirs : "/usr/local/share:/usr/share";
    std::stringstream list(dirs);
    for (std::string dir; std::getline(list, dir, ':');) {
        if (!dir.empty() && dir.front() == '/')
            folders.push_back(fs::path(dir) / "applications");
    }
    return folders;
}

class XdgApplicationCatalog final : public ApplicationCatalog {
public:
    std::vector<DesktopEntry> entries() override
    {
        std::lock_guard lock(m_mutex);
        std::vector<fs::path> const folders = applications_folders();
        std::vector<fs::file_time_type> stamps;
        for (fs::path const& folder : folders) {
            std::error_code error;
            stamps.push_back(fs::last_write_time(folder, error));
        }
        if (!m_read || folders != m_folders || stamps != m_stamps) {
            m_entries = read(folders);
            m_folders = folders;
            m_stamps = stamps;
            m_read = true;
        }
        return m_entries;
    }

private:
    static std::vector<DesktopEntry> read(std::vector<fs::path> const& folders)
    {
        std::vector<DesktopEntry> found;
        std::set<std::string> seen;
        for (fs::path const& folder : folders) {
            std::error_code error;
            fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
            for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
                fs::path const& path = it->path();
                if (path.extension() != ".desktop" || !it->is_regular_file(error))
                    continue;
                // Files in subfolders have ids with '-' for '/'.
                std::string id = fs::relative(path, folder, error).replace_extension().string();
                for (char& c : id)
                    if (c == '/')
                        c = '-';
                if (!seen.insert(id).second)
                    continue;
                std::error_code size_error;
                if (fs::file_size(path, size_error) > entry_size_limit || size_error)
                    continue;
                std::ifstream file(path);
                std::stringstream text;
                text << file.rdbuf();
                if (auto entry = parse_desktop_entry(id, text.str()))
                    found.push_back(std::move(*entry));
            }
        }
        return found;
    }

    std::mutex m_mutex;
    bool m_read = false;
    std::vector<fs::path> m_folders;
    std::vector<fs::file_time_type> m_stamps;
    std::vector<DesktopEntry> m_entries;
};

}

std::optional<DesktopEntry> parse_desktop_entry(std::string id, std::string_view text)
{
    DesktopEntry entry;
    entry.id = std::move(id);
    bool in_group = false;
    std::string type;
    bool hidden = false;
    while (!text.empty()) {
        std::size_t const end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            in_group = line == "[Desktop Entry]";
            continue;
        }
        std::size_t const equals = line.find('=');
        if (!in_group || equals == std::string_view::npos)
            continue;
        std::string_view const key = trimmed(line.substr(0, equals));
        std::string const value(trimmed(line.substr(equals + 1)));
        if (key == "Type")
            type = value;
        else if (key == "Name")
            entry.name = value;
        else if (key == "Icon")
            entry.icon = value;
        else if (key == "StartupWMClass")
            entry.startup_wm_class = value;
        else if (key == "Exec")
            entry.exec_program = exec_program(value);
        else if (key == "TryExec")
            entry.try_exec_program = file_name(value);
        else if (key == "Hidden")
            hidden = value == "true";
    }
    if (type != "Application" || hidden || entry.name.empty())
        return std::nullopt;
    return entry;
}

std::unique_ptr<ApplicationCatalog> make_application_catalog() { return std::make_unique<XdgApplicationCatalog>(); }

}
