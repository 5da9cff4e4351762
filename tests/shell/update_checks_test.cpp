// What the updater trusts of an answer before it fetches anything: the
// version order, the answer's format, and the package's minisign signature.
#include "minisign_signer.h"
#include "shell/update_answer.h"
#include "strict/minisign.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrelin::shell {
namespace {

namespace fs = std::filesystem;

// One comparison: expected is the sign of compare_versions(a, b), or nullopt when either side is
// not a full three-part version.
struct Order {
    char const* a;
    char const* b;
    std::optional<int> expected;
};

class VersionOrder : public testing::TestWithParam<Order> {};

TEST_P(VersionOrder, FollowsSemanticVersioning)
{
    EXPECT_EQ(compare_versions(GetParam().a, GetParam().b), GetParam().expected) << GetParam().a << " vs " << GetParam().b;
    if (GetParam().expected) {
        // Where a result exists, swapping the operands must negate it.
        EXPECT_EQ(compare_versions(GetParam().b, GetParam().a), -*GetParam().expected);
    }
}

// Parts compare as numbers, so 1.10 is above 1.9, and a pre-release sorts below its release. Fewer
// pre-release identifiers sort lower, and numeric identifiers sort below alphanumeric ones. Build
// metadata is ignored. Two-part, prefixed, four-part or non-numeric versions give no order.
INSTANTIATE_TEST_SUITE_P(Cases, VersionOrder,
    testing::Values(Order { "1.10.0", "1.9.0", 1 }, Order { "1.3.0", "1.3.0", 0 }, Order { "2.0.0", "1.99.99", 1 }, Order { "1.4.0-beta.1", "1.4.0", -1 },
        Order { "1.4.0-alpha", "1.4.0-alpha.1", -1 }, Order { "1.4.0-2", "1.4.0-10", -1 }, Order { "1.4.0-rc.1", "1.4.0-2", 1 },
        Order { "1.4.0+build.7", "1.4.0", 0 }, Order { "1.4", "1.3.0", std::nullopt }, Order { "v1.4.0", "1.3.0", std::nullopt },
        Order { "1.4.0.1", "1.3.0", std::nullopt }, Order { "1.4.x", "1.3.0", std::nullopt }));

TEST(UpdateOffer, TakesExactlyTheFiveFieldsWithAnHttpsPackage)
{
    // The answer must hold exactly version, url, signature, notes and pub_date, with an https url.
    auto const offer = parse_update_offer(
        R"({"version":"1.4.0","url":"https://app.tovrelin.ai/u/p.tar.gz","signature":"c2ln","notes":"Fixes","pub_date":"2026-12-01T10:00:00Z"})");
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->version, "1.4.0");
    EXPECT_EQ(offer->url, "https://app.tovrelin.ai/u/p.tar.gz");
    EXPECT_EQ(offer->pub_date, "2026-12-01T10:00:00Z");
    // Each refused answer breaks one rule: an http url, a two-part version, an empty signature, a
    // missing pub_date, an extra field, or a version given as a number.
    for (char const* refused : {
             R"({"version":"1.4.0","url":"http://app.tovrelin.ai/p","signature":"c2ln","notes":"","pub_date":""})",
             R"({"version":"1.4","url":"https://app.tovrelin.ai/p","signature":"c2ln","notes":"","pub_date":""})",
             R"({"version":"1.4.0","url":"https://app.tovrelin.ai/p","signature":"","notes":"","pub_date":""})",
             R"({"version":"1.4.0","url":"https://app.tovrelin.ai/p","signature":"c2ln","notes":""})",
             R"({"version":"1.4.0","url":"https://app.tovrelin.ai/p","signature":"c2ln","notes":"","pub_date":"","extra":1})",
             R"({"version":1.4,"url":"https://app.tovrelin.ai/p","signature":"c2ln","notes":"","pub_date":""})",
         })
        EXPECT_FALSE(parse_update_offer(refused)) << refused;
}

TEST(UpdateEndpoint, NamesThisSystemAndVersion)
{
    // Each {{name}} is replaced by the matching argument: target, arch, then current version.
    EXPECT_EQ(expand_update_endpoint("https://a.test/api/linux-update?target={{target}}&arch={{arch}}&current_version={{current_version}}", "linux", "x86_64", "1.3.0"),
        "https://a.test/api/linux-update?target=linux&arch=x86_64&current_version=1.3.0");
}

class MinisignTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps separate runs from sharing the file.
        m_file = fs::temp_directory_path() / ("tovrelin-minisign-" + std::to_string(::getpid()));
        write(m_content);
    }
    void TearDown() override { fs::remove(m_file); }
    // Truncating means a shorter content fully replaces a longer one.
    void write(std::string const& content) const { std::ofstream(m_file, std::ios::binary | std::ios::trunc) << content; }
    std::optional<strict::MinisignRefusal> verify(std::string const& key, std::string const& signature) const
    {
        // The key text is parsed first. An empty result means the file verified, and a refusal
        // means it did not.
        return strict::verify_minisign_file(strict::parse_minisign_public_key(key), signature, m_file);
    }

    test::MinisignSigner m_signer;
    // 200,007 bytes: 200,000 'p' followed by package.
    std::string const m_content = std::string(200000, 'p') + "package";
    fs::path m_file;
};

TEST_F(MinisignTest, BothAlgorithmsVerifyWithTheConfiguredKey)
{
    // The key file text is 39 + 16 + 1 + 56 + 1 = 113 bytes, which encode to 38 groups of four
    // Base64 characters, 152 in all.
    EXPECT_EQ(m_signer.public_key().size(), 152u);
    // ED signs the BLAKE2b-512 of the content and Ed signs the content itself; both must verify.
    EXPECT_FALSE(verify(m_signer.public_key(), m_signer.sign(m_content, "ED")));
    EXPECT_FALSE(verify(m_signer.public_key(), m_signer.sign(m_content, "Ed")));
}

TEST_F(MinisignTest, RefusesEveryPackageThatDoesNotVerify)
{
    test::MinisignSigner const other;
    std::string changed = m_content;
    // Flips one bit in the middle of the content.
    changed[1234] ^= 1;
    std::string const good = m_signer.sign(m_content);
    // The trusted comment swapped for another one's, its global signature kept.
    std::string const signature_text = [&] {
        auto bytes = strict::decode_base64(good);
        std::string text(bytes->begin(), bytes->end());
        // 12 is the length of file:package, so exactly that text is swapped, while the global
        // signature still covers the old comment.
        text.replace(text.find("file:package"), 12, "file:another");
        return test::MinisignSigner::base64_text(text);
    }();
    struct Case {
        char const* name;
        std::string key;
        std::string signature;
        std::string content;
    };
    for (Case const& c : {
             // Each case breaks one thing: the content, the key, the signer, the trusted comment,
             // the key or signature encoding, or the algorithm.
             Case { "one changed byte", m_signer.public_key(), good, changed },
             Case { "another key", other.public_key(), good, m_content },
             Case { "signed with another key", m_signer.public_key(), other.sign(m_content), m_content },
             Case { "a changed trusted comment", m_signer.public_key(), signature_text, m_content },
             Case { "no key configured", "", good, m_content },
             Case { "a key that does not decode", "not a key", good, m_content },
             Case { "a signature that does not decode", m_signer.public_key(), "%%%", m_content },
             Case { "an unknown algorithm", m_signer.public_key(), m_signer.sign(m_content, "EX"), m_content },
         }) {
        // The file is rewritten for every case, so each sees only its own content.
        write(c.content);
        auto const refused = verify(c.key, c.signature);
        ASSERT_TRUE(refused) << c.name;
        // Every refusal, whatever its cause, must mention the signature in its text.
        EXPECT_NE(refused->text.find("signature"), std::string::npos) << c.name << ": " << refused->text;
    }
}

}
}
