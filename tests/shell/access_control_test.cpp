/*
 * Checks the built-in IPC access tables, which say which windows may call each command key,
 * together with the URL scopes on the opener grants, the glob matcher, the security-policy
 * formatter and the default app context. Every check goes through one shared table set built on
 * first use. A call is admitted only when check returns a value for a Caller, which pairs a window
 * label with whether the shell served the page. Parameterised suites list key/window pairs and
 * URLs with their expected answers, so a changed grant fails under a readable case name.
 */
#include "shell/access_control.h"
#include "shell/app_context.h"
#include "shell/asset_server.h"
#include "shell/service_configuration.h"

#include <gtest/gtest.h>

using namespace tovrelin::shell;

namespace {

// The tables are built once, through a function-local static, and shared by every test, so no test
// may change them.
IpcAccessTables const& tables()
{
    static IpcAccessTables const built = IpcAccessTables::built_in();
    return built;
}

// Reduces check to a yes/no answer. own_page defaults to true so most cases test only the window
// grant; passing false shows that a page the shell did not serve matches no grant at all.
bool admitted(std::string_view key, std::string_view window, bool own_page = true)
{
    return tables().check(key, Caller { window, own_page }).has_value();
}

}

TEST(AccessTables, MainHoldsAllKeysAndTheOverlayItsDefaultSets)
{
    // main's key count equals the whole table's size, so main holds every listed key and overlay
    // holds 93 of them. Adding or removing a grant must update these figures.
    EXPECT_EQ(tables().allowed().size(), 129u);
    EXPECT_EQ(tables().key_count_for("main"), 129u);
    EXPECT_EQ(tables().key_count_for("overlay"), 93u);
    EXPECT_TRUE(tables().allowed().contains("plugin:app|webhook_origin"));
    // The per-key entry sizes pin how many entries a few shared keys carry in the table.
    EXPECT_EQ(tables().allowed().at("plugin:window|is_maximized").size(), 3u);
    EXPECT_EQ(tables().allowed().at("plugin:event|emit").size(), 3u);
    EXPECT_EQ(tables().allowed().at("plugin:opener|open_url").size(), 2u);
}

// One row of the grant suite: a command key, a window label, and whether check must admit the
// call.
struct AccessCase {
    std::string key;
    std::string window;
    bool allowed;
};

// gtest calls this to name a failing parameter, so a failure reads "key in window" instead of a
// byte dump.
void PrintTo(AccessCase const& value, std::ostream* out)
{
    *out << value.key << " in " << value.window;
}

class AccessCheck : public testing::TestWithParam<AccessCase> {};

TEST_P(AccessCheck, AdmitsExactlyTheGrantedWindow)
{
    AccessCase const& c = GetParam();
    EXPECT_EQ(admitted(c.key, c.window), c.allowed) << c.key << " from " << c.window;
}

// Rows pair main and overlay on the same key to show that grants differ per window. Keys refused
// even to main, such as set_size or process|exit, are absent from the tables, since main holds
// every listed key. The last two rows show that labels match exactly: "Main" and an unknown window
// get nothing.
INSTANTIATE_TEST_SUITE_P(Grants, AccessCheck,
    testing::Values(
        AccessCase { "plugin:window|close", "main", true },
        AccessCase { "plugin:window|close", "overlay", false },
        AccessCase { "plugin:window|hide", "main", true },
        AccessCase { "plugin:window|hide", "overlay", false },
        AccessCase { "plugin:window|set_theme", "main", true },
        AccessCase { "plugin:window|set_theme", "overlay", false },
        AccessCase { "plugin:window|set_caret_blink", "main", true },
        AccessCase { "plugin:window|set_caret_blink", "overlay", false },
        AccessCase { "plugin:window|set_size", "main", false },
        AccessCase { "plugin:window|start_dragging", "overlay", true },
        AccessCase { "plugin:window|minimize", "overlay", false },
        AccessCase { "plugin:store|load", "overlay", false },
        AccessCase { "plugin:store|load", "main", true },
        AccessCase { "plugin:event|emit", "overlay", true },
        AccessCase { "plugin:event|emit_to", "overlay", true },
        AccessCase { "plugin:process|restart", "main", true },
        AccessCase { "plugin:process|exit", "main", false },
        AccessCase { "plugin:opener|open_path", "main", false },
        AccessCase { "plugin:opener|open_url", "overlay", false },
        AccessCase { "plugin:global-shortcut|register", "main", false },
        AccessCase { "plugin:global-shortcut|register", "overlay", false },
        AccessCase { "plugin:global-shortcut|is_registered", "main", false },
        AccessCase { "plugin:app|version", "overlay", true },
        AccessCase { "plugin:app|service_origin", "main", true },
        AccessCase { "plugin:app|service_origin", "overlay", false },
        AccessCase { "plugin:autostart|enable", "main", true },
        AccessCase { "plugin:autostart|enable", "overlay", false },
        AccessCase { "plugin:updater|check", "main", true },
        AccessCase { "plugin:window|close", "Main", false },
        AccessCase { "plugin:window|close", "settings", false }));

TEST(AccessCheck, PagesNotServedByTheShellMatchNoGrant)
{
    EXPECT_FALSE(admitted("plugin:app|version", "main", false));
    EXPECT_FALSE(admitted("plugin:store|load", "main", false));
}

TEST(AccessCheck, RefusalTextNamesTheKey)
{
    // The refusal text embeds the key verbatim; the call reader's 403 for a bad origin uses the
    // same wording.
    EXPECT_EQ(IpcAccessTables::refusal_text("plugin:window|hide"), "Command plugin:window|hide not allowed by ACL");
}

// One row of the URL suite: the URL and whether main's open_url access must allow it.
struct UrlCase {
    std::string url;
    bool from_main_allowed;
};

void PrintTo(UrlCase const& value, std::ostream* out)
{
    *out << value.url;
}

class OpenerScope : public testing::TestWithParam<UrlCase> {};

TEST_P(OpenerScope, OpensOnlyUrlsOfItsScopes)
{
    // main's open_url access carries exactly one command scope plus the global scope, and
    // allows_url decides each URL from the access returned here.
    auto access = tables().check("plugin:opener|open_url", Caller { "main", true });
    ASSERT_TRUE(access);
    EXPECT_EQ(access->command_scopes.size(), 1u);
    ASSERT_NE(access->global_scope, nullptr);
    EXPECT_EQ(access->allows_url(GetParam().url), GetParam().from_main_allowed) << GetParam().url;
}

// Scheme matching is exact and case-sensitive, so a capitalised HTTPS fails where https passes. Of
// the two ms-settings pages, only the microphone one is allowed.
INSTANTIATE_TEST_SUITE_P(Urls, OpenerScope,
    testing::Values(
        UrlCase { "https://example.org/x?y=1", true },
        UrlCase { "http://localhost:1420/", true },
        UrlCase { "mailto:someone@example.org", true },
        UrlCase { "tel:+33123456789", true },
        UrlCase { "ms-settings:privacy-microphone", true },
        UrlCase { "ms-settings:privacy-webcam", false },
        UrlCase { "cursor://anysphere.cursor-deeplink/mcp/install?name=tovrelin", true },
        UrlCase { "file:///etc/passwd", false },
        UrlCase { "javascript:alert(1)", false },
        UrlCase { "ftp://example.org", false },
        UrlCase { "HTTPS://example.org", false }));

// reveal_item_in_dir has no command scope of its own, so only the global scope bounds it.
TEST(OpenerScope, TheRevealCommandGetsTheGlobalScopeOnly)
{
    auto access = tables().check("plugin:opener|reveal_item_in_dir", Caller { "main", true });
    ASSERT_TRUE(access);
    EXPECT_TRUE(access->command_scopes.empty());
    EXPECT_NE(access->global_scope, nullptr);
}

// '*' matches any run of characters, including an empty one, and matching is anchored at both
// ends, so "abc" does not match "abcd".
TEST(GlobMatch, StarIsAnyRunOfCharacters)
{
    EXPECT_TRUE(glob_match("a*c", "abbbc"));
    EXPECT_TRUE(glob_match("a*c", "ac"));
    EXPECT_TRUE(glob_match("*", ""));
    EXPECT_FALSE(glob_match("a*c", "abd"));
    EXPECT_TRUE(glob_match("a*b*c", "axxbyyc"));
    EXPECT_FALSE(glob_match("abc", "abcd"));
}

// Directives come out in a fixed order joined by "; ". connect-src lists 'self' and the two ipc
// sources before the deployment origins. The auth host becomes an https wildcard subdomain, and
// the empty fourth field adds nothing.
TEST(SecurityPolicy, ListsTheDirectivesInOrder)
{
    DeploymentSettings deployment { "https://app.example", "auth.example", "wss://speech.example", "", "https://hooks.example" };
    EXPECT_EQ(format_csp(security_policy(deployment)),
        "default-src 'self'; connect-src 'self' ipc: ipc://localhost https://app.example https://*.auth.example wss://speech.example https://hooks.example; "
        "img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self'; media-src 'self' blob:");
}

// An empty asset table and no services still yield exactly one window, main, with fixed sizes,
// fixed minimums and no decorations.
TEST(AppContext, MainWindowAsConfigured)
{
    AppContext context = build_app_context(AssetTable(AssetTableData {}), {});
    ASSERT_EQ(context.config.windows.size(), 1u);
    WindowConfig const& main = context.config.windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.title, "Tovrelin");
    EXPECT_EQ(std::make_pair(main.width, main.height), std::make_pair(1180, 780));
    EXPECT_EQ(std::make_pair(main.min_width, main.min_height), std::make_pair(700, 560));
    EXPECT_FALSE(main.decorations);
    EXPECT_EQ(context.config.identifier, "ai.tovrelin.desktop");
    EXPECT_EQ(context.config.version, "1.3.0");
    EXPECT_EQ(context.config.deep_link_schemes, std::vector<std::string> { "halvenor" });
}

// The page's service and webhook origins come straight from services.deployment, so a loopback
// origin with a port is passed through unchanged.
TEST(AppContext, HandsThePageTheServiceOriginItRunsAgainst)
{
    ServiceConfiguration services;
    services.deployment = DeploymentSettings { "https://127.0.0.1:4443", "auth.example", "wss://speech.example", "", "https://127.0.0.1:4443" };
    AppContext context = build_app_context(AssetTable(AssetTableData {}), {}, services);
    EXPECT_EQ(context.config.service_origin, "https://127.0.0.1:4443");
    EXPECT_EQ(context.config.webhook_origin, "https://127.0.0.1:4443");
}
