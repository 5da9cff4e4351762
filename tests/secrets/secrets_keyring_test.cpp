// Against the headless desktop's gnome-keyring.

#include "command_harness.h"
#include "credential_store_contract.h"
#include "platform/linux/secret_service_store.h"
#include "process_helpers.h"

#include <gtest/gtest.h>

using namespace tovrelin;
using namespace tovrelin::testing;

namespace {

// Ten times the 1000 ms the no-service tests give their store; it bounds each call to the real
// keyring.
constexpr std::chrono::milliseconds keyring_timeout { 10000 };

// Builds a new store on each call, so the contract suite and every fixture each get their own.
std::unique_ptr<platform::CredentialStore> keyring_store()
{
    return platform::make_secret_service_store(keyring_timeout);
}

}

// Runs the shared contract cases against the real store; the single case is named secret_service.
INSTANTIATE_TEST_SUITE_P(Keyring, CredentialStoreContract, ::testing::Values(StoreFactory(keyring_store)),
    [](auto const&) { return std::string("secret_service"); });

namespace {

// Where files of this desktop live: its data, configuration and cache
// folders, the keyring's own files included.
std::vector<std::filesystem::path> desktop_folders()
{
    std::vector<std::filesystem::path> folders;
    // Unset variables are skipped, so the list holds zero to four folders.
    if (char const* dir = std::getenv("TOVRELIN_DESKTOP_DIR"))
        folders.emplace_back(dir);
    for (char const* name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" }) {
        if (char const* dir = std::getenv(name))
            folders.emplace_back(dir);
    }
    return folders;
}

// The keyring's own view of the items of a target, read by a separate client.
std::string keyring_items(std::string const& target)
{
    // Lists every item, in any collection, whose target attribute matches; the tests take an empty
    // result to mean no item is left.
    return run_program({ "secret-tool", "search", "--all", "target", target });
}

// The object path the keyring answers for a method of its service.
std::string ask_keyring(std::string method, std::string argument)
{
    // The method is appended to the Secret.Service interface, and the argument uses dbus-send's
    // typed form, such as string:default.
    return run_program({ "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.freedesktop.Secret.Service." + method, argument });
}

std::string quoted_path_in(std::string const& reply)
{
    auto const start = reply.find("object path \"");
    if (start == std::string::npos)
        return "";
    // 13 is the length of the object path marker with its opening quote; if no closing quote
    // follows, substr keeps the rest of the reply.
    auto const from = start + 13;
    return reply.substr(from, reply.find('"', from) - from);
}

class KeyringCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a session bus every command would fail, so the test stops here instead.
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside scripts/desktop-env";
    }

    // One string carries both outcome and JSON, so one comparison checks both, e.g. "ok null".
    std::string answer(std::string name, Json payload = Json::object())
    {
        auto reply = harness.call(std::move(name), std::move(payload));
        return (reply.ok ? "ok " : "err ") + reply.json;
    }

    SecretsHarness harness { keyring_store() };
};

TEST_F(KeyringCommands, SessionIsKeptInTheDefaultCollectionAndClearedWithoutTrace)
{
    std::string const token = unique_text("access-token-");
    std::string const refresh = unique_text("refresh-token-");
    Json const session { { "accessToken", token }, { "refreshToken", refresh }, { "email", "léa@exemple.fr" } };
    std::string const target = "ai.tovrelin.desktop.session.v1";

    ASSERT_EQ(answer("store_session", Json { { "session", session } }), "ok null");
    EXPECT_EQ(answer("load_session"), "ok " + session.dump());
    // The item found next must lie in the collection that the default alias names, and that
    // collection must not be the session collection.
    auto const default_collection = quoted_path_in(ask_keyring("ReadAlias", "string:default"));
    ASSERT_NE(default_collection, "");
    EXPECT_NE(default_collection, "/org/freedesktop/secrets/collection/session");
    auto const found = ask_keyring("SearchItems", "dict:string:string:target," + target);
    // rfind at position 0 is a starts-with test on the item's object path.
    EXPECT_EQ(quoted_path_in(found).rfind(default_collection + "/", 0), 0u) << found;
    auto const items = keyring_items(target);
    EXPECT_NE(items.find("attribute.target = " + target), std::string::npos) << items;
    EXPECT_NE(items.find("schema = ai.tovrelin.desktop.Credential"), std::string::npos) << items;
    // Neither token may appear in any file under the desktop's folders.
    EXPECT_EQ(files_containing(desktop_folders(), token), std::vector<std::string> {});
    EXPECT_EQ(files_containing(desktop_folders(), refresh), std::vector<std::string> {});

    // A replacement leaves one item.
    Json const without_refresh { { "accessToken", token }, { "email", "léa@exemple.fr" } };
    ASSERT_EQ(answer("store_session", Json { { "session", without_refresh } }), "ok null");
    // The refresh token left out of the replacement reads back as null, not as the earlier value.
    Json const read_back { { "accessToken", token }, { "refreshToken", nullptr }, { "email", "léa@exemple.fr" } };
    EXPECT_EQ(answer("load_session"), "ok " + read_back.dump());

    EXPECT_EQ(answer("clear_session"), "ok null");
    // secret-tool finds nothing once the session is cleared, and clearing again is still ok.
    EXPECT_EQ(keyring_items(target), "");
    EXPECT_EQ(answer("load_session"), "ok null");
    EXPECT_EQ(answer("clear_session"), "ok null");
    EXPECT_EQ(files_containing(desktop_folders(), token), std::vector<std::string> {});
}

TEST_F(KeyringCommands, NamedSecretsRoundTripAndLeaveNoFileBehind)
{
    std::string const key = unique_text("slack-webhook-test-");
    std::string const target = "ai.tovrelin.desktop/" + key;
    std::string const value = unique_text("https://hooks.example/services/T/B/");

    EXPECT_EQ(answer("read_secret", Json { { "key", key } }), "ok null");
    ASSERT_EQ(answer("store_secret", Json { { "key", key }, { "value", value } }), "ok null");
    EXPECT_EQ(answer("read_secret", Json { { "key", key } }), "ok " + Json(value).dump());
    EXPECT_NE(keyring_items(target).find("attribute.target = " + target), std::string::npos);
    EXPECT_EQ(files_containing(desktop_folders(), value), std::vector<std::string> {});

    // An empty value reads back as an empty string, not null, so empty and absent stay distinct.
    ASSERT_EQ(answer("store_secret", Json { { "key", key }, { "value", "" } }), "ok null");
    EXPECT_EQ(answer("read_secret", Json { { "key", key } }), "ok \"\"");

    EXPECT_EQ(answer("delete_secret", Json { { "key", key } }), "ok null");
    EXPECT_EQ(answer("read_secret", Json { { "key", key } }), "ok null");
    EXPECT_EQ(answer("delete_secret", Json { { "key", key } }), "ok null");
    EXPECT_EQ(keyring_items(target), "");
    EXPECT_EQ(files_containing(desktop_folders(), value), std::vector<std::string> {});
}

TEST_F(KeyringCommands, KeysOfEveryAllowedKindReachTheirOwnItem)
{
    std::string const suffix = unique_text("");
    // The second key is 201 bytes whatever the suffix; with a 12-byte ASCII suffix it is 187 'k's,
    // é and the suffix, 200 characters, the longest key SecretKeyLimits accepts.
    std::vector<std::string> const keys { "clé avec espaces/et barre " + suffix, std::string(199 - suffix.size(), 'k') + "é" + suffix };
    for (auto const& key : keys) {
        ASSERT_EQ(answer("store_secret", Json { { "key", key }, { "value", "v:" + key } }), "ok null") << key;
    }
    for (auto const& key : keys) {
        // Each key reads back its own value, so neither the space and slash nor the length puts
        // one key in the other's item.
        EXPECT_EQ(answer("read_secret", Json { { "key", key } }), "ok " + Json("v:" + key).dump()) << key;
        EXPECT_EQ(answer("delete_secret", Json { { "key", key } }), "ok null") << key;
    }
}

}
