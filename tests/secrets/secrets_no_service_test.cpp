// With no Secret Service that answers, every command answers its
// vault-unavailable error within the store's time-out, and nothing is kept
// anywhere else. The process runs on a private bus of its own, with no
// service activation, so nothing can start a keyring for it.

#include "command_harness.h"
#include "platform/linux/secret_service_store.h"
#include "process_helpers.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace tovrelin;
using namespace tovrelin::testing;

namespace {

// The 1000 in the silent stub test's expected detail is this value in milliseconds.
constexpr std::chrono::milliseconds store_timeout { 1000 };

std::filesystem::path private_folder()
{
    // Created once by mkdtemp on first use and kept in a static, so the bus config, TearDown and
    // written_places all see the same folder.
    static std::filesystem::path const folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovrelin-no-service-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, which is why the pattern is a writable string.
        return std::filesystem::path(mkdtemp(pattern.data()));
    }();
    return folder;
}

// A bus with no service files: a name nobody owns is ServiceUnknown at once.
class PrivateBus : public ::testing::Environment {
public:
    void SetUp() override
    {
        auto const folder = private_folder();
        // The bus socket is created in the private folder, and the policy lets any sender send to
        // and own any name.
        std::ofstream(folder / "bus.conf") << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" << folder.string() << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
        // --print-address=1 writes the bus address to standard output, the line read_line waits
        // for below.
        m_daemon = std::make_unique<ChildProcess>(std::vector<std::string> { "dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + (folder / "bus.conf").string(), "--print-address=1" });
        auto address = m_daemon->read_line(std::chrono::seconds(10));
        ASSERT_TRUE(address) << "dbus-daemon did not start";
        // Overwriting the address makes every store built afterwards connect to this bus instead
        // of the desktop's.
        setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
        // No X display: nothing may autolaunch another bus either.
        unsetenv("DISPLAY");
    }

    void TearDown() override
    {
        // The daemon is dropped before its folder, which holds the socket, is removed; errors from
        // the removal are ignored.
        m_daemon.reset();
        std::error_code ignored;
        std::filesystem::remove_all(private_folder(), ignored);
    }

private:
    std::unique_ptr<ChildProcess> m_daemon;
};

// Registered during static initialisation, so the bus is set up before any test in this binary
// runs; gtest owns the environment.
auto const* const bus_environment = ::testing::AddGlobalTestEnvironment(new PrivateBus);

// One command with its payload, the error code it must answer and the text its detail must start
// with.
struct Call {
    char const* command;
    Json payload;
    char const* code;
    char const* detail_prefix;
};

std::vector<Call> every_command()
{
    Json const session { { "accessToken", "jeton-sans-service" }, { "email", "e" } };
    // Session commands expect an empty prefix, which every detail starts with, and secret commands
    // expect their operation word; the two planted texts are what the file scans search for.
    return {
        { "store_session", Json { { "session", session } }, "sessionVaultUnavailable", "" },
        { "load_session", Json::object(), "sessionVaultUnavailable", "" },
        { "clear_session", Json::object(), "sessionVaultUnavailable", "" },
        { "store_secret", Json { { "key", "slack-webhook" }, { "value", "valeur-sans-service" } }, "secretVaultUnavailable", "écriture : " },
        { "read_secret", Json { { "key", "slack-webhook" } }, "secretVaultUnavailable", "lecture : " },
        { "delete_secret", Json { { "key", "slack-webhook" } }, "secretVaultUnavailable", "suppression : " },
    };
}

// Sends the six commands at once and answers their replies in order, with
// the time the slowest took.
std::pair<std::vector<Reply>, std::chrono::milliseconds> call_all(SecretsHarness& harness)
{
    auto const calls = every_command();
    auto const started = std::chrono::steady_clock::now();
    // Every command is sent before any wait, so they run together and the total time is about that
    // of the slowest call, not the sum of six.
    for (std::size_t i = 0; i < calls.size(); ++i)
        harness.send(calls[i].command, calls[i].payload, harness.reserve_slot());
    std::vector<Reply> replies;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        auto reply = harness.wait(i, std::chrono::seconds(30));
        // A reply still missing after 30 s becomes an error reply, so the checks fail showing "no
        // answer".
        replies.push_back(reply.value_or(Reply { false, "\"no answer\"", std::nullopt }));
    }
    return { replies, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started) };
}

void expect_unavailable(std::vector<Reply> const& replies, std::string_view detail_contains)
{
    auto const calls = every_command();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i].command);
        // An ASSERT here leaves only this helper, so once one command succeeds the commands after
        // it go unchecked.
        ASSERT_FALSE(replies[i].ok) << replies[i].json;
        auto const error = Json::parse(replies[i].json);
        EXPECT_EQ(error["code"].get<std::string>(), calls[i].code);
        auto const detail = error["detail"].get<std::string>();
        // rfind at 0 checks the prefix; the detail must also name the cause each test expects.
        EXPECT_EQ(detail.rfind(calls[i].detail_prefix, 0), 0u) << detail;
        EXPECT_NE(detail.find(detail_contains), std::string::npos) << detail;
    }
}

std::vector<std::filesystem::path> written_places()
{
    std::vector<std::filesystem::path> folders { private_folder() };
    for (char const* name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" }) {
        if (char const* dir = std::getenv(name))
            folders.emplace_back(dir);
    }
    // Without XDG_DATA_HOME, the keyring's default place under HOME's .local/share is searched as
    // well.
    if (char const* home = std::getenv("HOME"); home && !std::getenv("XDG_DATA_HOME"))
        folders.emplace_back(std::filesystem::path(home) / ".local/share/keyrings");
    return folders;
}

TEST(NoSecretService, EveryCommandAnswersUnavailableAtOnceAndNothingIsWrittenElsewhere)
{
    SecretsHarness harness(platform::make_secret_service_store(store_timeout));
    auto const [replies, took] = call_all(harness);
    expect_unavailable(replies, "org.freedesktop.DBus.Error.ServiceUnknown");
    // Answering faster than the time-out shows the failure came from the bus at once, not from
    // waiting.
    EXPECT_LT(took, store_timeout);
    EXPECT_EQ(files_containing(written_places(), "jeton-sans-service"), std::vector<std::string> {});
    EXPECT_EQ(files_containing(written_places(), "valeur-sans-service"), std::vector<std::string> {});
}

TEST(SilentSecretService, EveryCommandAnswersUnavailableWhenTheTimeOutEnds)
{
    ChildProcess stub({ SECRET_SERVICE_STUB });
    ASSERT_EQ(stub.read_line(std::chrono::seconds(10)), "ready");
    SecretsHarness harness(platform::make_secret_service_store(store_timeout));
    auto const [replies, took] = call_all(harness);
    expect_unavailable(replies, "aucune réponse du service de secrets en 1000 ms");
    // Each reply had to wait out the full time-out.
    EXPECT_GE(took, store_timeout);
    // Bounded by the time-out, not by the bus's own 25 s.
    EXPECT_LT(took, store_timeout * 5);
}

}
