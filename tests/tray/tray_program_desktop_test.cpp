// The real program's tray on the headless desktop, against the small tray
// host on a session bus of the test's own: the icon shows once a tray
// appears, the front end's menu reaches it, and quitting from the menu or by
// SIGTERM ends the program in order with exit code 0.
#include "private_bus.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace tovrelin;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class TrayHost {
public:
    TrayHost()
        : m_process({ TOVRELIN_TRAY_HOST })
    {
        m_ready = next_line("ready").has_value();
    }
    bool ready() const { return m_ready; }
    std::optional<std::string> next_line(std::string const& prefix, std::chrono::seconds timeout = std::chrono::seconds(30))
    {
        for (;;) {
            auto line = m_process.read_line(timeout);
            if (!line)
                return std::nullopt;
            if (line->rfind("error", 0) == 0 || line->rfind(prefix, 0) == 0)
                return line;
        }
    }
    std::optional<json> layout()
    {
        m_process.write("layout\n");
        auto line = next_line("layout");
        if (!line || line->rfind("error", 0) == 0)
            return std::nullopt;
        return json::parse(line->substr(7));
    }
    bool click(int id)
    {
        m_process.write("click " + std::to_string(id) + "\n");
        auto line = next_line("clicked");
        return line && *line == "clicked";
    }

private:
    test::ChildProcess m_process;
    bool m_ready = false;
};

std::optional<int> id_labelled(json const& node, std::string const& label)
{
    if (node["props"].value("label", "") == label)
        return node["id"].get<int>();
    for (json const& child : node["children"])
        if (auto found = id_labelled(child, label))
            return found;
    return std::nullopt;
}

class ProgramTray : public testing::Test {
protected:
    void SetUp() override
    {
        char const* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "needs the headless desktop (scripts/desktop-env)";
        ASSERT_TRUE(m_bus.running());
        m_dir = fs::temp_directory_path() / ("tovrelin-tray-program-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (m_dir / "cache").c_str(), 1);
        // The accessibility bus is not on this private bus.
        setenv("NO_AT_BRIDGE", "1", 1);
    }
    void TearDown() override
    {
        m_program.reset();
        if (!m_dir.empty())
            fs::remove_all(m_dir);
    }
    void start_program() { m_program = std::make_unique<test::ChildProcess>(std::vector<std::string> { TOVRELIN_PROGRAM }); }

    test::PrivateBus m_bus;
    fs::path m_dir;
    std::unique_ptr<test::ChildProcess> m_program;
};

TEST_F(ProgramTray, QuitFromTheMenuEndsTheProgram)
{
    // The program starts before any tray runs; the icon comes when one does.
    start_program();
    TrayHost host;
    ASSERT_TRUE(host.ready());
    ASSERT_TRUE(host.next_line("registered"));
    std::optional<int> quit;
    ASSERT_TRUE(test::wait_until([&] {
        auto layout = host.layout();
        quit = layout ? id_labelled(*layout, "Quitter Tovrelin") : std::nullopt;
        if (layout && !quit)
            quit = id_labelled(*layout, "Quit Tovrelin");
        return quit.has_value();
    },
        std::chrono::seconds(60)))
        << "the front end's model never reached the tray";
    ASSERT_TRUE(host.click(*quit));
    EXPECT_EQ(m_program->wait(std::chrono::seconds(20)), std::optional<int>(0));
}

TEST_F(ProgramTray, SigtermEndsTheProgramInOrder)
{
    TrayHost host;
    ASSERT_TRUE(host.ready());
    start_program();
    ASSERT_TRUE(host.next_line("registered"));
    kill(m_program->pid(), SIGTERM);
    EXPECT_EQ(m_program->wait(std::chrono::seconds(20)), std::optional<int>(0));
}

}
