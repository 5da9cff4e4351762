/*
 * Checks how the connector status finds its three paths: a node runtime along a search path, the
 * server script under a resources folder, and the assistant's configuration file under the
 * configuration home. Version verdicts are table-driven. The Folders fixture builds a temporary
 * root for each test, fills it with fake "node" shell scripts whose output and exit code are
 * chosen per case, and removes it afterwards. Search variables are passed as a SearchEnvironment
 * of path, configuration home and home. One test changes the working directory, and another makes
 * the process a child subreaper.
 */
#include "connectors/connector_status.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace tovrelin::connectors {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A version text and whether the major-version rule must accept it.
struct VersionCase {
    char const* text;
    bool supported;
};

// Quotes the text so leading spaces and the empty string stay visible in failure output.
void PrintTo(VersionCase const& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class NodeVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(NodeVersions, FollowTheMajorVersionRule)
{
    EXPECT_EQ(node_version_supported(GetParam().text), GetParam().supported);
}

// The rule as the cases show it. Surrounding whitespace is trimmed and a lowercase "v" is
// required. At most one "+" may follow, but a "-" may not. The major number must be at least 24
// and fit in 32 unsigned bits: 4294967295 passes, 4294967296 fails. The digits must end at a dot
// or at the end of the text, so "v24a.0" fails.
INSTANTIATE_TEST_SUITE_P(Verdicts, NodeVersions,
    ::testing::Values(VersionCase { " v24.0.0\r\n", true }, VersionCase { "v+24.0.0", true }, VersionCase { "v100", true }, VersionCase { "v4294967295.0", true },
        VersionCase { "v23.11.1", false }, VersionCase { "24.0.0", false }, VersionCase { "V24.0.0", false }, VersionCase { "v-24.0.0", false },
        VersionCase { "v.24", false }, VersionCase { "v", false }, VersionCase { "v+", false }, VersionCase { "v++24", false }, VersionCase { "v24a.0", false },
        VersionCase { "v4294967296.0.0", false }, VersionCase { "v99999999999999999999999", false }, VersionCase { "", false }));

class Folders : public ::testing::Test {
protected:
    Folders()
    {
        std::random_device random;
        // The folder is named with a random number so tests running side by side get different
        // roots.
        m_root = fs::temp_directory_path() / ("tovrelin-connectors-" + std::to_string(random()));
        fs::create_directories(m_root);
    }
    ~Folders() override
    {
        // Cleanup takes an error_code so the destructor cannot throw.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    // A folder holding an executable "node" shell script with this body.
    fs::path fake_node(std::string const& folder, std::string const& body) const
    {
        fs::path dir = m_root / folder;
        fs::create_directories(dir);
        write(dir / "node", "#!/bin/sh\n" + body + "\n");
        // owner_all gives the owner execute permission, which a candidate needs to be probed.
        fs::permissions(dir / "node", fs::perms::owner_all);
        return dir;
    }
    static void write(fs::path const& path, std::string const& text)
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    static std::string read(fs::path const& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Joins entries with ':' in the given order and keeps empty entries, so the search path parser
    // meets them. Configuration home and home are left unset.
    SearchEnvironment path_of(std::initializer_list<std::string> entries) const
    {
        std::string joined;
        bool first = true;
        for (std::string const& entry : entries) {
            joined += (first ? "" : ":") + entry;
            first = false;
        }
        return SearchEnvironment { joined, std::nullopt, std::nullopt };
    }

    fs::path m_root;
};

TEST_F(Folders, TheFirstRuntimeThatAnswersASupportedVersionWins)
{
    fs::path old_node = fake_node("old", "echo v22.3.0");
    fs::path failing = fake_node("failing", "echo v24.0.0; exit 1");
    fs::path chatty = fake_node("chatty", "yes v24.0.0 | head -c 200000");
    fs::path garbled = fake_node("garbled", R"(printf 'v24.0.0\377\n')");
    fs::path good = fake_node("good", "echo v24.1.0");
    fs::path later = fake_node("later", "echo v25.0.0");
    // Not executable, a folder named node, empty and relative entries.
    fs::create_directories(m_root / "plain");
    write(m_root / "plain" / "node", "#!/bin/sh\necho v30.0.0\n");
    fs::create_directories(m_root / "dir" / "node");
    // This runnable node sits under a relative folder name, reachable only if relative entries
    // were honoured.
    fake_node("relative", "echo v40.0.0");

    // Order matters: good is the first entry that passes the probe, and later would pass too but
    // comes after it.
    auto environment = path_of({ "", old_node, (m_root / "plain").string(), (m_root / "dir").string(), "relative", ".", failing, chatty, garbled, good, later });
    std::vector<fs::path> const candidates = node_candidates(environment.path);
    // Empty entries, a non-executable file, a directory named node and relative entries
    // ("relative", ".") are dropped, and the rest stay in path order. The list still holds
    // runtimes that the probe rejects afterwards.
    EXPECT_EQ(candidates, (std::vector<fs::path> { old_node / "node", failing / "node", chatty / "node", garbled / "node", good / "node", later / "node" }));

    // From inside the root, "relative" and "." would name runnable nodes.
    std::error_code ignored;
    fs::path const previous = fs::current_path();
    // The working directory moves to the root so that relative entries, if honoured, would point
    // at runnable nodes. The restore takes an error_code so a failure there cannot throw before
    // the checks.
    fs::current_path(m_root);
    ConnectorStatus status = locate_connector_paths(std::nullopt, environment);
    fs::current_path(previous, ignored);
    // The runtimes before good are passed over: old answers v22, failing exits with 1 despite a
    // good answer, chatty writes 200000 bytes, and garbled ends with a byte that is not valid
    // text.
    EXPECT_EQ(status.node_path, (good / "node").string());
    // The probe returns the raw output including its newline. Too much output or a nonzero exit
    // gives nullopt.
    EXPECT_EQ(run_node_version(good / "node", {}), "v24.1.0\n");
    EXPECT_EQ(run_node_version(chatty / "node", {}), std::nullopt);
    EXPECT_EQ(run_node_version(failing / "node", {}), std::nullopt);
}

TEST_F(Folders, ARuntimeThatNeverAnswersIsKilledWithWhatItStarted)
{
    // The background child keeps the output pipe open after its parent is
    // gone; only killing the whole group ends the probe.
    fs::path pid_file = m_root / "background.pid";
    // The script writes its background sleeper's pid to a file, then replaces itself with sleep,
    // so neither process ends before the probe's time limit.
    fs::path stuck = fake_node("stuck", "sleep 60 & echo $! > '" + pid_file.string() + "'; exec sleep 60");
    fs::path good = fake_node("good", "echo v24.1.0");
    // Orphans come back to us, so the background child's end can be awaited.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

    // Default limits. An elapsed time of at least one time limit, but under one more than 3 s,
    // shows the stuck runtime was waited out once and killed rather than waited on for 60 s.
    ProbeLimits limits;
    auto const started = std::chrono::steady_clock::now();
    std::optional<fs::path> found = first_supported_node(node_candidates(path_of({ stuck, good }).path), limits);
    auto const elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(found, good / "node");
    EXPECT_GE(elapsed, limits.time_limit);
    EXPECT_LT(elapsed, limits.time_limit + 3s);

    // The subreaper setting makes the orphaned background child ours, so waitpid can collect it.
    // Its death by SIGKILL shows it was killed with its group rather than ending after its own 60
    // s.
    pid_t const background = std::stoi(read(pid_file));
    int status = 0;
    ASSERT_EQ(::waitpid(background, &status, 0), background);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the background child ended on its own";
}

TEST_F(Folders, TheScriptAndTheAssistantFolderAreFoundWhereTheyAre)
{
    fs::path resources = m_root / "resources";
    fs::path config = m_root / "config";
    fs::create_directories(resources / "mcp");
    fs::create_directories(config);
    fs::path good = fake_node("good", "echo v24.1.0");
    // The search path holds only the good runtime, the configuration home is config, and there is
    // no home.
    SearchEnvironment environment { good.string(), config.string(), std::nullopt };

    // No script, no assistant folder: the runtime is still answered.
    ConnectorStatus status = locate_connector_paths(resources, environment);
    // A missing script and a missing assistant folder serialise as JSON null. With no resources
    // and an empty environment, all three paths are null.
    EXPECT_EQ(status.to_json().dump(), R"({"nodePath":")" + (good / "node").string() + R"(","serverPath":null,"claudeConfigPath":null})");
    EXPECT_EQ(locate_connector_paths(std::nullopt, SearchEnvironment {}).to_json().dump(), R"({"nodePath":null,"serverPath":null,"claudeConfigPath":null})");

    // The folder alone is enough: the file is where it would be written.
    fs::create_directories(config / "Claude");
    // The config path is answered from the assistant folder alone, before the file exists, and is
    // unchanged once the file is written. A neighbouring server.ts.d directory does not disturb
    // the script's lookup.
    fs::create_directories(resources / "mcp" / "server.ts.d");
    write(resources / "mcp" / "server.ts", "export {};\n");
    status = locate_connector_paths(resources, environment);
    EXPECT_EQ(status.server_path, (resources / "mcp" / "server.ts").string());
    EXPECT_EQ(status.claude_config_path, (config / "Claude" / "claude_desktop_config.json").string());
    EXPECT_FALSE(fs::exists(config / "Claude" / "claude_desktop_config.json"));
    write(config / "Claude" / "claude_desktop_config.json", "{}");
    EXPECT_EQ(locate_connector_paths(resources, environment).claude_config_path, status.claude_config_path);

    // A folder named server.ts is not the script.
    fs::remove(resources / "mcp" / "server.ts");
    // A directory in the script's place is not taken for the script.
    fs::create_directories(resources / "mcp" / "server.ts");
    EXPECT_EQ(find_mcp_server_script(resources), std::nullopt);
}

TEST_F(Folders, TheAssistantFolderFollowsTheConfigurationHome)
{
    fs::create_directories(m_root / "home" / ".config" / "Claude");
    fs::create_directories(m_root / "xdg" / "Claude");
    std::string const home = (m_root / "home").string();
    std::string const xdg = (m_root / "xdg").string();
    struct Case {
        std::optional<std::string> xdg_config_home;
        std::optional<std::string> home;
        std::optional<fs::path> expected;
    };
    fs::path const from_home = m_root / "home" / ".config" / "Claude" / "claude_desktop_config.json";
    // An absolute configuration home whose folder exists wins. An unset, empty or relative one
    // falls back to home's ".config". With nothing set, or both empty, there is no path. An
    // absolute configuration home without the folder, and no home, also gives none.
    for (Case const& c : { Case { xdg, home, m_root / "xdg" / "Claude" / "claude_desktop_config.json" }, Case { std::nullopt, home, from_home },
             Case { "", home, from_home }, Case { "xdg", home, from_home }, Case { std::nullopt, std::nullopt, std::nullopt }, Case { "", "", std::nullopt },
             Case { (m_root / "absent").string(), std::nullopt, std::nullopt } }) {
        EXPECT_EQ(assistant_config_path(SearchEnvironment { std::nullopt, c.xdg_config_home, c.home }), c.expected)
            << c.xdg_config_home.value_or("(unset)") << " / " << c.home.value_or("(unset)");
    }
}

TEST_F(Folders, APathThatIsNotUnicodeIsNotFound)
{
    // The folder name ends with a byte that is not valid UTF-8.
    fs::path odd = m_root / "caf\xe9";
    fs::create_directories(odd / "mcp");
    write(odd / "mcp" / "server.ts", "");
    fs::create_directories(odd / "Claude");
    fs::path node_dir = fake_node("caf\xe9/bin", "echo v24.1.0");
    ConnectorStatus status = locate_connector_paths(odd, SearchEnvironment { node_dir.string(), odd.string(), std::nullopt });
    // All three paths are reported null even though each exists, while find_mcp_server_script
    // alone still finds the script, so the text check happens in locate_connector_paths.
    EXPECT_EQ(status.to_json().dump(), R"({"nodePath":null,"serverPath":null,"claudeConfigPath":null})");
    EXPECT_TRUE(find_mcp_server_script(odd).has_value());
}

}
}
