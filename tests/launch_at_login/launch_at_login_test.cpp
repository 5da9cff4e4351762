/*
 * Drives the launch-at-login feature through its two commands, the way the page calls them, over
 * login items kept as XDG autostart entries inside a temporary folder. Each test checks the
 * command answers and the entry file on disk. Commands decodes each call's JSON arguments with the
 * registry's readers and runs the registered body, so a test sees the same JSON text or error the
 * page would. The cases cover: switching on and off, an entry the user hid, a FIFO in the entry's
 * place, quoting of the Exec path, and a folder that an unprivileged child process cannot write.
 */
#include "launch_at_login/launch_at_login_feature.h"
#include "platform/linux/xdg_autostart.h"
#include "support/recording_app.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tovrelin::launch_at_login {

namespace fs = std::filesystem;

namespace {

// Owns a fresh folder made by mkdtemp from the XXXXXX pattern. The destructor first gives the
// owner full rights back, because a test may narrow them and remove_all could not clear a locked
// folder. It then removes everything, ignoring errors.
struct TempFolder {
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "tovrelin-autostart-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::permissions(path, fs::perms::owner_all, ignored);
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// Reads the whole file as bytes. A missing file gives an empty string, because the stream then
// copies nothing.
std::string read_file(fs::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The two commands as the page calls them.
struct Commands {
    // registry is declared before feature, so it is built first and can be handed to the feature's
    // constructor. Reordering the members would hand over an unbuilt registry.
    explicit Commands(std::unique_ptr<platform::LoginItems> items)
        : feature(registry, std::move(items))
    {
    }

    // Decodes the JSON arguments against the named command's spec, then calls the registered body
    // with a context holding them, the shared state and the recording app. A decoding failure
    // comes back as an unknown error. Otherwise the result is the body's error or the JSON it
    // answered.
    Result<Json> call(std::string_view name, Json args = Json::object())
    {
        CommandSpec const* spec = find_command(name);
        auto arguments = decode_arguments(*spec, Payload(args), registry.record_readers());
        if (!arguments)
            return unknown_error(arguments.error());
        CommandContext context { *arguments, state, app, "main" };
        auto result = registry.body(*spec)(context);
        if (!result)
            return result.error();
        return result->json;
    }

    CommandRegistry registry;
    LaunchAtLoginFeature feature;
    HalvenorState state;
    test::RecordingApp app;
};

}

TEST(LaunchAtLogin, OnWritesAnEntryStartingThisExecutableAndOffRemovesIt)
{
    TempFolder home;
    // The entry is looked for under config/autostart in the temporary folder, the same folder
    // handed to make_login_items. The executable path contains a space.
    fs::path const folder = home.path / "config" / "autostart";
    fs::path const entry = folder / "ai.tovrelin.desktop.desktop";
    Commands commands(platform::xdg_autostart::make_login_items(folder, "/opt/Tovrelin 1.0/tovrelin"));

    EXPECT_EQ(commands.call("launch_at_login_enabled")->dump(), "false");
    // Switching off an absent registration is answered like any other call.
    EXPECT_EQ(commands.call("set_launch_at_login", { { "enabled", false } })->dump(), "\"Démarrage automatique désactivé.\"");

    EXPECT_EQ(commands.call("set_launch_at_login", { { "enabled", true } })->dump(), "\"Démarrage automatique activé.\"");
    EXPECT_EQ(commands.call("launch_at_login_enabled")->dump(), "true");
    std::string const text = read_file(entry);
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
    // The path holds a space, so Exec carries it inside double quotes.
    EXPECT_NE(text.find("\nExec=\"/opt/Tovrelin 1.0/tovrelin\"\n"), std::string::npos) << text;
    // Only the permission bits are compared. The entry must be 0644: readable by all, writable by
    // the owner alone.
    EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all, fs::perms(0644));
    // Switching on again rewrites it; nothing is left beside it.
    ASSERT_TRUE(commands.call("set_launch_at_login", { { "enabled", true } }));
    // Counts every entry in the folder, so a leftover temporary file of any name would make this
    // fail.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    EXPECT_EQ(commands.call("set_launch_at_login", { { "enabled", false } })->dump(), "\"Démarrage automatique désactivé.\"");
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(commands.call("launch_at_login_enabled")->dump(), "false");
}

TEST(LaunchAtLogin, AnEntryHiddenByTheUserCountsAsOff)
{
    TempFolder home;
    auto items = platform::xdg_autostart::make_login_items(home.path, "/usr/bin/tovrelin");
    // Each case overwrites the entry and asks enabled(). Hidden=true in the Desktop Entry group
    // means off, even with CRLF line ends and spaces around the equals sign. Hidden=false means
    // on. Hidden=true under another group, such as a desktop action, does not count, so that case
    // is also on.
    for (auto const& [text, enabled] : std::vector<std::pair<std::string, bool>> {
             { "[Desktop Entry]\nType=Application\nHidden=true\n", false },
             { "[Desktop Entry]\r\nHidden = true\r\n", false },
             { "[Desktop Entry]\nHidden=false\n", true },
             { "[Desktop Entry]\nExec=x\n[Desktop Action quit]\nHidden=true\n", true },
         }) {
        std::ofstream(home.path / "ai.tovrelin.desktop.desktop", std::ios::binary | std::ios::trunc) << text;
        auto answer = items->enabled();
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, enabled) << text;
    }
}

// A FIFO in the entry's place answers at once, without waiting for a writer.
TEST(LaunchAtLogin, AFifoInTheEntrysPlaceIsRefusedWithoutWaiting)
{
    TempFolder home;
    auto items = platform::xdg_autostart::make_login_items(home.path, "/usr/bin/tovrelin");
    fs::path const entry = home.path / "ai.tovrelin.desktop.desktop";
    // The entry becomes a named pipe. Opening a FIFO for reading normally blocks until a writer
    // opens it, so getting an answer at all shows that the check does not wait.
    ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0);
    auto answer = items->enabled();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "open " + entry.string() + " : not a regular file");
}

TEST(LaunchAtLogin, ExecQuotesEveryReservedCharacterOfThePath)
{
    // The raw literal keeps the path as written. In the expected Exec text, a double quote, dollar
    // sign or backquote gets two backslashes before it, one backslash becomes four, and the
    // percent sign is doubled. The C++ literal on the next line writes each of those backslashes
    // as two.
    std::string const text = platform::xdg_autostart::entry_text(R"(/home/a"b/$x`y\z/50%/tovrelin)");
    EXPECT_NE(text.find("\nExec=\"/home/a\\\\\"b/\\\\$x\\\\`y\\\\\\\\z/50%%/tovrelin\"\n"), std::string::npos) << text;
}

// A folder the user cannot write: each operation fails with its own message
// and the facility's text. Run as an unprivileged user, since permissions do
// not bind the superuser.
TEST(LaunchAtLogin, AReadOnlyFolderFailsWithTheOperationsMessageAndTheCause)
{
    TempFolder home;
    fs::path const folder = home.path / "autostart";
    fs::create_directories(folder);
    {
        // The entry is written while the folder is still writable. The inner scope destroys those
        // login items before the permissions change.
        auto items = platform::xdg_autostart::make_login_items(folder, "/usr/bin/tovrelin");
        ASSERT_TRUE(items->enable());
    }
    // Home and folder become 0755 and the entry 0644. Others may list the folder and read the
    // entry, but cannot create, replace or unlink anything in it.
    fs::permissions(home.path, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(folder / "ai.tovrelin.desktop.desktop", fs::perms(0644));

    int answers[2];
    ASSERT_EQ(::pipe(answers), 0);
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(answers[0]);
        // Only a superuser child changes identity, to a fixed unprivileged group and user. The
        // group goes first, because setgid needs the rights that setuid gives away. If either call
        // fails, the child exits with 2, which the parent reports as not becoming unprivileged.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        // The commands run inside the child, so the changed identity applies to their file
        // operations. Each answer, either the success JSON or the error's JSON text, becomes one
        // line of the report.
        Commands commands(platform::xdg_autostart::make_login_items(folder, "/usr/bin/tovrelin"));
        std::string report;
        for (auto const& [name, args] : std::vector<std::pair<std::string, Json>> {
                 { "set_launch_at_login", { { "enabled", true } } },
                 { "set_launch_at_login", { { "enabled", false } } },
                 { "launch_at_login_enabled", Json::object() },
             }) {
            auto answer = commands.call(name, args);
            report += answer ? answer->dump() : answer.error().to_json_text();
            report += "\n";
        }
        // _exit skips the exit handlers and static destructors the child inherited from the test
        // runner. The write's count is not checked; a short report makes the line checks below
        // fail instead.
        [[maybe_unused]] auto written = ::write(answers[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(answers[1]);
    std::string report;
    char buffer[4096];
    // Reads until end of file. End of file arrives only once every write end is closed: the parent
    // closed its own copy above, and the child's copy closes when it exits.
    for (ssize_t n; (n = ::read(answers[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, std::size_t(n));
    ::close(answers[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "could not become an unprivileged user";

    std::istringstream lines(report);
    std::string on, off, query;
    std::getline(lines, on);
    std::getline(lines, off);
    std::getline(lines, query);
    // rfind(prefix, 0) == 0 tests that the line starts with the prefix. The text between the entry
    // path and the cause is not fixed; the next check only requires that the line ends with
    // Permission denied.
    EXPECT_EQ(on.rfind(R"({"code":"launchAtLoginFailed","message":"Impossible d’activer le démarrage automatique.","detail":"write )" + (folder / "ai.tovrelin.desktop.desktop").string() + " : ", 0), 0) << on;
    EXPECT_NE(on.find(": Permission denied\"}"), std::string::npos) << on;
    // Switching off fails at unlink, because removing a name needs write access to the folder, and
    // others lack it.
    EXPECT_EQ(off, R"({"code":"launchAtLoginFailed","message":"Impossible de désactiver le démarrage automatique.","detail":"unlink )" + (folder / "ai.tovrelin.desktop.desktop").string() + R"( : Permission denied"})");
    // Reading stays possible: the registration is still there.
    EXPECT_EQ(query, "true");
}

}
