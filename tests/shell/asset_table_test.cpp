/*
 * Checks the asset table that the program serves its front end from, and the request handling
 * built on it. asset_gen::build_table turns a list of source files into a BuiltTable; its data()
 * initialises an AssetTable, which answers exact-path lookups with the decoded bytes. serve_asset
 * maps a request path to a stored file, sets the content type, and for pages adds a
 * Content-Security-Policy extended with sha256 hashes of the table's scripts. The same helpers are
 * pinned on their own: SipHash-2-4, Brotli round trips and hash formatting. The last test repeats
 * the lookup and hash checks on the table compiled into the program.
 */
#include "asset_builder.h"
#include "shell/asset_server.h"
#include "shell/asset_table.h"
#include "shell/siphash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace tovrelin;
using namespace tovrelin::shell;

namespace {

// Copies the characters one to one into bytes, with no terminator; text_of reverses it.
std::vector<std::uint8_t> bytes_of(std::string_view text)
{
    return { text.begin(), text.end() };
}

std::string text_of(std::vector<std::uint8_t> const& bytes)
{
    return { bytes.begin(), bytes.end() };
}

// A front end shaped like ours: two pages, scripts, a style sheet, a picture.
std::vector<asset_gen::SourceFile> fixture()
{
    // The tests only store these short byte runs and compare them back byte for byte.
    std::vector<std::uint8_t> png = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13 };
    std::vector<std::uint8_t> jpeg = { 0xff, 0xd8, 0xff, 0xe0, 1, 2, 3 };
    std::vector<std::uint8_t> woff2 = { 'w', 'O', 'F', '2', 0, 1, 0, 0 };
    // Eleven files. /docs/index.html covers serving a directory's index. The four .js files,
    // theme-bootstrap.js among them, give csp_hashes its expected count.
    return {
        { "/index.html", bytes_of("<!doctype html><title>Tovrelin</title><script type=\"module\" src=\"/assets/main-a1.js\"></script><div id=\"root\"></div>") },
        { "/overlay.html", bytes_of("<!doctype html><div id=\"overlay\"></div>") },
        { "/theme-bootstrap.js", bytes_of("document.documentElement.dataset.theme='dark';") },
        { "/assets/main-a1.js", bytes_of("console.log('main');") },
        { "/assets/window-b2.js", bytes_of("export const x = 1;") },
        { "/assets/overlay-c3.js", bytes_of("console.log('overlay');") },
        { "/assets/main-d4.css", bytes_of("body{margin:0}") },
        { "/assets/settings-general-e5.png", png },
        { "/assets/account-hero-f6.jpg", jpeg },
        { "/assets/font-g7.woff2", woff2 },
        { "/docs/index.html", bytes_of("<p>docs</p>") },
    };
}

// Each test builds a fresh Fixture. built must stay declared before table, because members are
// initialised in declaration order and table is made from built.data(). policy is a two-directive
// base that serve_asset extends with script hashes.
struct Fixture {
    asset_gen::BuiltTable built = asset_gen::build_table(fixture());
    AssetTable table { built.data() };
    ContentSecurityPolicy policy {
        { "default-src", { "'self'" } },
        { "script-src", { "'self'" } },
    };
};

}

TEST(SipHash, MatchesThePublishedSipHash24Vectors)
{
    // Reference 128-bit vectors: key 00..0f, message 00..(n-1).
    std::uint64_t const k0 = 0x0706050403020100ULL;
    std::uint64_t const k1 = 0x0f0e0d0c0b0a0908ULL;
    std::uint8_t const message[] = { 0 };
    // The empty span covers the no-message case; each 128-bit result is compared as its low and
    // high halves.
    Hash128 const empty = siphash128<2, 4>(k0, k1, std::span<std::uint8_t const>());
    EXPECT_EQ(empty.low, 0xe6a825ba047f81a3ULL);
    EXPECT_EQ(empty.high, 0x930255c71472f66dULL);
    Hash128 const one = siphash128<2, 4>(k0, k1, message);
    EXPECT_EQ(one.low, 0x44af996bd8c187daULL);
    EXPECT_EQ(one.high, 0x45fc229b11597634ULL);
}

TEST(AssetTable, EveryPathHasItsOwnSlotAndDecodesToItsBytes)
{
    Fixture f;
    // There is one displacement per five paths, rounded up: 11 fixture files give (11 + 4) / 5 =
    // 3.
    EXPECT_EQ(f.built.displacements.size(), (fixture().size() + 4) / 5);
    for (auto const& file : fixture()) {
        auto got = f.table.get(file.path);
        ASSERT_TRUE(got) << file.path;
        EXPECT_EQ(*got, file.bytes) << file.path;
    }
}

TEST(AssetTable, MissesWhatIsNotStoredExactly)
{
    Fixture f;
    // Lookup is exact: no leading slash is added, case is not folded and a trailing slash is not
    // trimmed. The empty path misses, and an empty table answers nothing instead of failing.
    for (std::string_view path : { "index.html", "/index.htm", "/INDEX.html", "/index.html/", "/nothing", "" })
        EXPECT_FALSE(f.table.get(path)) << path;
    AssetTable empty { AssetTableData {} };
    EXPECT_FALSE(empty.get("/index.html"));
}

TEST(AssetTable, AStreamThatDoesNotDecodeAnswersNothing)
{
    Fixture f;
    // Cutting the first stored stream in half must make get answer nothing rather than partial
    // bytes; paths[0] is the path whose stream is stored[0].
    f.built.stored[0].resize(f.built.stored[0].size() / 2);
    AssetTable damaged { f.built.data() };
    EXPECT_FALSE(damaged.get(f.built.paths[0]));
    EXPECT_FALSE(brotli_decompress({}));
    std::vector<std::uint8_t> big(100000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = std::uint8_t((i * 7919) >> 3);
    EXPECT_EQ(brotli_decompress(asset_gen::brotli_compress(big)), big);
}

TEST(AssetTable, ScriptHashesAreThoseOfTheServedBytes)
{
    Fixture f;
    // The hashes for index.html cover every .js file in the table, not only the script the page
    // references, so there are four.
    std::vector<std::string> hashes = f.table.csp_hashes("/index.html");
    std::set<std::string> expected;
    for (auto const& entry : f.table.entries()) {
        if (entry.path.ends_with(".js"))
            expected.insert(asset_gen::csp_sha256(*f.table.get(entry.path)));
    }
    EXPECT_EQ(hashes.size(), 4u);
    EXPECT_EQ(std::set<std::string>(hashes.begin(), hashes.end()), expected);
    // SHA-256 of "abc", RFC 4648 Base64 with padding.
    EXPECT_EQ(asset_gen::csp_sha256(bytes_of("abc")), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST(AssetTable, InlineScriptsOfAPageAddTheirOwnHashes)
{
    // Only inline bodies are hashed, in page order. The src script is skipped, while an inline
    // type="module" body still counts.
    std::string const page = "<script>a()</script><script src=\"/x.js\"></script><script type=\"module\">b()</script>";
    auto hashes = asset_gen::inline_script_hashes(page);
    ASSERT_EQ(hashes.size(), 2u);
    EXPECT_EQ(hashes[0], asset_gen::csp_sha256(bytes_of("a()")));
    EXPECT_EQ(hashes[1], asset_gen::csp_sha256(bytes_of("b()")));
}

struct ServeCase {
    std::string request;
    int status;
    std::string served; // the stored path whose bytes come back, or the body text
    std::string content_type;
    bool has_csp;
};

void PrintTo(ServeCase const& value, std::ostream* out)
{
    *out << value.request;
}

class AssetServing : public testing::TestWithParam<ServeCase> {};

TEST_P(AssetServing, AnswersWithTheRightFileTypeAndPolicy)
{
    Fixture f;
    ServeCase const& c = GetParam();
    AssetResponse response = serve_asset(f.table, f.policy, c.request);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.content_type, c.content_type);
    // For status 200, served names the stored file whose decoded bytes must come back; otherwise
    // served is the expected plain-text body.
    if (c.status == 200)
        EXPECT_EQ(response.body, *f.table.get(c.served));
    else
        EXPECT_EQ(text_of(response.body), c.served);
    auto csp = std::find_if(response.headers.begin(), response.headers.end(), [](auto const& h) { return h.first == "Content-Security-Policy"; });
    EXPECT_EQ(csp != response.headers.end(), c.has_csp);
}

// Both "" and "/" serve index.html, "/overlay" gains ".html", "/docs/" serves its index.html, and
// a percent escape is decoded before lookup. Only pages carry a CSP. 404 texts name the path
// without its leading slash.
INSTANTIATE_TEST_SUITE_P(Requests, AssetServing,
    testing::Values(
        ServeCase { "/", 200, "/index.html", "text/html", true },
        ServeCase { "", 200, "/index.html", "text/html", true },
        ServeCase { "/overlay", 200, "/overlay.html", "text/html", true },
        ServeCase { "/overlay.html", 200, "/overlay.html", "text/html", true },
        ServeCase { "/docs/", 200, "/docs/index.html", "text/html", true },
        ServeCase { "/no/such/page", 200, "/index.html", "text/html", true },
        ServeCase { "/assets/main-a1.js", 200, "/assets/main-a1.js", "text/javascript", false },
        ServeCase { "/assets/main-d4.css", 200, "/assets/main-d4.css", "text/css", false },
        ServeCase { "/assets/settings-general-e5.png", 200, "/assets/settings-general-e5.png", "image/png", false },
        ServeCase { "/assets/account-hero-f6.jpg", 200, "/assets/account-hero-f6.jpg", "image/jpeg", false },
        ServeCase { "/assets/font-g7.woff2", 200, "/assets/font-g7.woff2", "font/woff2", false },
        ServeCase { "/assets/main%2Da1.js", 200, "/assets/main-a1.js", "text/javascript", false },
        // A missing script or style sheet is not answered with the main page.
        ServeCase { "/assets/gone-zz.js", 404, "asset not found: assets/gone-zz.js", "text/plain", false },
        ServeCase { "/assets/gone-zz.css", 404, "asset not found: assets/gone-zz.css", "text/plain", false },
        // Any other missing file falls back to the main page, typed as a page.
        ServeCase { "/favicon.ico", 200, "/index.html", "text/html", true }));

TEST(AssetServing, APagesPolicyCarriesExactlyTheScriptHashes)
{
    Fixture f;
    AssetResponse response = serve_asset(f.table, f.policy, "/");
    // The CSP is the first header. Hashes follow script-src's own sources, in the order csp_hashes
    // returns them.
    std::string const csp = response.headers.at(0).second;
    std::string expected = "default-src 'self'; script-src 'self'";
    for (std::string const& hash : f.table.csp_hashes("/index.html"))
        expected += " " + hash;
    EXPECT_EQ(csp, expected);
}

TEST(AssetServing, WithoutAMainPageTheRequestFails)
{
    std::vector<asset_gen::SourceFile> files = { { "/other.html", bytes_of("x") } };
    asset_gen::BuiltTable built = asset_gen::build_table(files);
    AssetTable table { built.data() };
    // With no /index.html to fall back on, a miss becomes a 500 naming the path without its
    // leading slash.
    AssetResponse response = serve_asset(table, {}, "/missing");
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(text_of(response.body), "asset not found: missing");
    EXPECT_EQ(response.content_type, "text/plain");
}

TEST(EmbeddedAssets, TheProgramsTableServesTheFrontEndBuild)
{
    // embedded_asset_table() is the table built into the program. Every entry must decode, and
    // index.html's hashes must be exactly one per script it holds.
    AssetTable table { embedded_asset_table() };
    ASSERT_TRUE(table.get("/index.html"));
    ASSERT_TRUE(table.get("/overlay.html"));
    std::size_t scripts = 0;
    std::set<std::string> expected;
    for (auto const& entry : table.entries()) {
        auto bytes = table.get(entry.path);
        ASSERT_TRUE(bytes) << entry.path;
        if (entry.path.ends_with(".js")) {
            ++scripts;
            expected.insert(asset_gen::csp_sha256(*bytes));
        }
    }
    std::vector<std::string> hashes = table.csp_hashes("/index.html");
    EXPECT_EQ(hashes.size(), scripts);
    EXPECT_EQ(std::set<std::string>(hashes.begin(), hashes.end()), expected);
}
