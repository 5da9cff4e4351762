/*
 * Tests resolve_service_configuration, which combines the compiled DeploymentSettings with
 * ServiceOverrides under a ServiceProfile. Release refuses loopback or malformed origins in the
 * build and ignores the overrides. Development takes the overrides, including their trust files
 * and updater key, and still checks the origins it is given. The resolved value feeds http_trust,
 * service_hosts and security_policy with format_csp. is_loopback_host is tested on its own against
 * hosts written in many forms.
 */
#include "shell/asset_server.h"
#include "shell/service_configuration.h"

#include <gtest/gtest.h>

#include <cctype>

namespace tovrelin::shell {
namespace {

// Field order, as the tests read it back: service origin, auth host, speech origin, updater key,
// webhook origin.
DeploymentSettings const official { "https://app.tovrelin.ai", "accounts.tovrelin.ai", "wss://speech.tovrelin.ai", "built-in-key", "https://hooks.slack.com" };

ServiceOverrides standin()
{
    // Field order, as the Development test reads it back: service, auth and speech origins,
    // authority file, certificate file, webhook origin, updater key.
    return { "https://127.0.0.1:41619", "https://127.0.0.1:35395", "wss://127.0.0.1:41619", "/tmp/standin/ca.pem", "/tmp/standin/server.pem", "https://127.0.0.1:41619", "standin-run-key" };
}

struct OriginCase {
    char const* name;
    DeploymentSettings deployment;
    char const* code;
};

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(OriginCase const& c, std::ostream* out) { *out << c.name; }

class ReleaseOrigins : public testing::TestWithParam<OriginCase> {};

TEST_P(ReleaseOrigins, RefusesLoopbackAndMalformedOrigins)
{
    // Empty overrides, so each refusal comes from the deployment alone.
    auto const resolved = resolve_service_configuration(ServiceProfile::Release, GetParam().deployment, {});
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error().code, GetParam().code);
}

// Each case breaks one field of an otherwise valid deployment. A loopback name or address in the
// service, speech or auth field gives serviceOriginLoopback. A wrong scheme, a path, a user part,
// or https for speech gives serviceOriginInvalid.
INSTANTIATE_TEST_SUITE_P(Cases, ReleaseOrigins,
    testing::Values(
        OriginCase { "ipv4 loopback service", { "https://127.0.0.1:8443", "accounts.tovrelin.ai", "wss://speech.tovrelin.ai", "", "https://hooks.slack.com" }, "serviceOriginLoopback" },
        OriginCase { "another 127/8 address", { "https://127.8.9.10", "accounts.tovrelin.ai", "wss://speech.tovrelin.ai", "", "https://hooks.slack.com" }, "serviceOriginLoopback" },
        OriginCase { "localhost", { "https://localhost", "accounts.tovrelin.ai", "wss://speech.tovrelin.ai", "", "https://hooks.slack.com" }, "serviceOriginLoopback" },
        OriginCase { "a subdomain of localhost", { "https://app.localhost", "accounts.tovrelin.ai", "wss://speech.tovrelin.ai", "", "https://hooks.slack.com" }, "serviceOriginLoopback" },
        OriginCase { "ipv6 loopback speech", { "https://app.tovrelin.ai", "accounts.tovrelin.ai", "wss://[::1]:9000", "", "https://hooks.slack.com" }, "serviceOriginLoopback" },
        OriginCase { "mapped ipv4 loopback", { "https://[::ffff:127.0.0.1]", "accounts.tovrelin.ai", "wss://speech.tovrelin.ai", "", "https://hooks.slack.com" }, "serviceOriginLoopback" },
        OriginCase { "loopback auth domain", { "https://app.tovrelin.ai", "localhost", "wss://speech.tovrelin.ai", "", "https://hooks.slack.com" }, "serviceOriginLoopback" },
        OriginCase { "http service", { "http://app.tovrelin.ai", "accounts.tovrelin.ai", "wss://speech.tovrelin.ai", "", "https://hooks.slack.com" }, "serviceOriginInvalid" },
        OriginCase { "service with a path", { "https://app.tovrelin.ai/api", "accounts.tovrelin.ai", "wss://speech.tovrelin.ai", "", "https://hooks.slack.com" }, "serviceOriginInvalid" },
        OriginCase { "service with a user", { "https://me@app.tovrelin.ai", "accounts.tovrelin.ai", "wss://speech.tovrelin.ai", "", "https://hooks.slack.com" }, "serviceOriginInvalid" },
        OriginCase { "speech over https", { "https://app.tovrelin.ai", "accounts.tovrelin.ai", "https://speech.tovrelin.ai", "", "https://hooks.slack.com" }, "serviceOriginInvalid" }),
    [](auto const& test_case) {
        // gtest names allow only letters, digits and underscores, so every other character becomes
        // '_'. For example, "ipv4 loopback service" becomes ipv4_loopback_service.
        std::string name = test_case.param.name;
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(ServiceConfiguration, ReleaseIgnoresTheStandinAndItsAuthority)
{
    // Release is given full overrides, and its result must still match the build.
    auto const resolved = resolve_service_configuration(ServiceProfile::Release, official, standin());
    ASSERT_TRUE(resolved) << resolved.error().message;
    EXPECT_EQ(resolved->deployment.service_origin, "https://app.tovrelin.ai");
    EXPECT_EQ(resolved->deployment.speech_origin, "wss://speech.tovrelin.ai");
    EXPECT_EQ(resolved->deployment.webhook_origin, "https://hooks.slack.com");
    EXPECT_EQ(resolved->deployment.updater_pubkey, "built-in-key") << "update packages are checked with the compiled key alone";
    // Release sets no auth origin and no trust, so http_trust names no authority file.
    EXPECT_EQ(resolved->auth_origin, "");
    EXPECT_FALSE(resolved->trust);
    EXPECT_FALSE(http_trust(*resolved).authority_file);
    // Only the service and speech hosts are listed; the webhook host is not.
    EXPECT_EQ(service_hosts(*resolved), (std::vector<std::string> { "app.tovrelin.ai", "speech.tovrelin.ai" }));
}

TEST(ServiceConfiguration, DevelopmentTakesTheStandinAndTrustsItsAuthority)
{
    auto const resolved = resolve_service_configuration(ServiceProfile::Development, official, standin());
    ASSERT_TRUE(resolved) << resolved.error().message;
    EXPECT_EQ(resolved->deployment.service_origin, "https://127.0.0.1:41619");
    EXPECT_EQ(resolved->deployment.speech_origin, "wss://127.0.0.1:41619");
    EXPECT_EQ(resolved->deployment.webhook_origin, "https://127.0.0.1:41619") << "the stand-in's chat webhook sink";
    EXPECT_EQ(resolved->auth_origin, "https://127.0.0.1:35395");
    EXPECT_EQ(resolved->deployment.updater_pubkey, "standin-run-key");
    ASSERT_TRUE(resolved->trust);
    EXPECT_EQ(http_trust(*resolved).authority_file, std::filesystem::path("/tmp/standin/ca.pem"));
    EXPECT_EQ(resolved->trust->certificate_file, std::filesystem::path("/tmp/standin/server.pem"));
    // Every origin here shares one host, which service_hosts lists once.
    EXPECT_EQ(service_hosts(*resolved), (std::vector<std::string> { "127.0.0.1" }));
    // The policy text must hold the speech origin followed by the auth origin, ending that
    // directive.
    EXPECT_NE(format_csp(security_policy(resolved->deployment, resolved->auth_origin)).find("wss://127.0.0.1:41619 https://127.0.0.1:35395;"), std::string::npos);
}

TEST(ServiceConfiguration, DevelopmentWithoutOverridesIsTheBuildAndStillChecksWhatItIsGiven)
{
    // With no overrides, Development resolves to the build's values and sets no trust.
    auto const built = resolve_service_configuration(ServiceProfile::Development, official, {});
    ASSERT_TRUE(built);
    EXPECT_EQ(built->deployment.service_origin, "https://app.tovrelin.ai");
    EXPECT_FALSE(built->trust);

    ServiceOverrides bad = standin();
    // A path and query in an override are refused, as they would be in the build.
    bad.service_origin = "https://127.0.0.1:41619/api?x=1";
    auto const refused = resolve_service_configuration(ServiceProfile::Development, official, bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "serviceOriginInvalid");
}

TEST(ServiceConfiguration, LoopbackHostsAreAddressesNotNamesThatLookLikeThem)
{
    // These must count as loopback: any 127/8 address, localhost and its subdomains with or
    // without a trailing dot, and the unspecified addresses. IPv6 loopback also counts, whether
    // compressed, written in full, or as an IPv4-mapped or IPv4-compatible 127/8 address.
    for (char const* host : { "127.0.0.1", "127.255.0.9", "localhost", "a.localhost", "[::1]", "0.0.0.0", "[::]", "[0:0:0:0:0:0:0:1]", "[0::1]",
             "[::ffff:127.0.0.1]", "[::ffff:7f00:1]", "[0:0:0:0:0:ffff:127.1.2.3]", "localhost.", "foo.localhost.", "a.b.localhost", "127.0.0.1.",
             "[::127.0.0.1]", "[::7f00:1]", "[0:0:0:0:0:0:127.9.9.9]" })
        EXPECT_TRUE(is_loopback_host(host)) << host;
    // These lookalikes must not count: names that only begin with 127 or localhost, addresses just
    // outside 127/8 or ::1, and a name ending in two dots.
    for (char const* host : { "127.example.com", "localhost.example", "app.tovrelin.ai", "128.0.0.1", "[::2]", "[::ffff:128.0.0.1]", "[2001:db8::1]", "[1::]", "localhost.example.",
             "[::128.0.0.1]", "example.com.", "localhost.." })
        EXPECT_FALSE(is_loopback_host(host)) << host;
}

}
}
