#include "web_page_client.h"

#include <filesystem>
#include <stdlib.h>

namespace tovrelin::test {

namespace {

std::string program_path(std::optional<std::string> const& program_name, std::string& copy_folder)
{
    if (!program_name)
        return TOVRELIN_WEB_PAGE;
    std::string pattern = (std::filesystem::temp_directory_path() / "tovrelin-web-page-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return TOVRELIN_WEB_PAGE;
    copy_folder = pattern;
    auto copy = std::filesystem::path(copy_folder) / *program_name;
    std::filesystem::copy_file(TOVRELIN_WEB_PAGE, copy);
    return copy.string();
}

}

WebPage::WebPage(std::optional<std::string> const& program_name)
{
    m_child = std::make_unique<ChildProcess>(std::vector<std::string> { program_path(program_name, m_copy_folder) });
    // The web process starts and loads the page first.
    m_started = m_child->read_line(std::chrono::seconds(30)) == "ready";
}

WebPage::~WebPage()
{
    // The fixture quits when its input ends; a clean quit lets the view end
    // its web and network processes.
    if (m_started) {
        m_child->close_input();
        m_child->wait(std::chrono::seconds(5));
    }
    m_child.reset();
    if (!m_copy_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_copy_folder, ignored);
    }
}

}
