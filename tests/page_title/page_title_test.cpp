/*
 * Tests the page title helpers without any network. extract_page_title takes the title element,
 * else an og:title meta tag, searching only the first 262,144 bytes. It decodes character
 * references, replaces controls and broken UTF-8, drops direction marks, collapses white space and
 * cuts at 80 characters. is_html_content_type judges the media type alone, and check_page_url
 * normalises absolute http and https addresses and gives error codes for anything else.
 * is_public_address refuses non-public IPv4 and IPv6 ranges and opens only loopback when asked.
 */
#include "page_title/page_title.h"

#include <gtest/gtest.h>

namespace tovrelin::page_title {

namespace {

struct TitleCase {
    char const* name;
    std::string body;
    std::optional<std::string> title;
};
void PrintTo(TitleCase const& c, std::ostream* out) { *out << c.name; }

class ExtractTitle : public testing::TestWithParam<TitleCase> {};

// Wraps head content in a minimal page, so every case also passes through the surrounding tags and
// the body text.
std::string html(std::string const& head) { return "<html><head>" + head + "</head><body>x</body></html>"; }

// Builders for IpAddress values: four bytes in order for IPv4, all sixteen for IPv6.
IpAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) { return { IpAddress::Family::V4, { a, b, c, d } }; }
IpAddress v6(std::array<std::uint8_t, 16> bytes) { return { IpAddress::Family::V6, bytes }; }

}

TEST_P(ExtractTitle, TakesTheTitleElementElseTheOpenGraphTitle)
{
    EXPECT_EQ(extract_page_title(GetParam().body), GetParam().title);
}

// A title of only a no-break space is blank, yet the og:title is not used then. A surrogate, a
// code point above 0x10FFFF, an unknown or wrongly cased name and a reference without its
// semicolon all stay as text. A plus sign is accepted, so &#+65; gives A. &#x85; and &#9; become
// spaces, while NUL and other controls become U+FFFD. The last row is 100 characters long: 60 y,
// one é and 39 z, cut to 60 + 1 + 19 = 80 characters.
INSTANTIATE_TEST_SUITE_P(Pages, ExtractTitle,
    testing::Values(
        TitleCase { "title_element", html("<title>Bonjour</title>"), "Bonjour" },
        TitleCase { "attributes_and_case", html("<TITLE lang=\"fr\">  Mixed Case </Title>"), "Mixed Case" },
        TitleCase { "og_when_title_empty", html("<title>  </title><meta property=\"og:title\" content=\"Par Open Graph\">"), "Par Open Graph" },
        TitleCase { "og_single_quotes_and_spaces", html("<meta property='og:title' content = 'Simple'>"), "Simple" },
        TitleCase { "og_skips_a_content_without_equals", html("<meta property=\"og:title\" data-content content=\"Deuxième\">"), "Deuxième" },
        TitleCase { "og_unclosed_quote_gives_nothing", html("<meta property=\"og:title\" content=\"sans fin>"), std::nullopt },
        TitleCase { "og_second_tag_after_an_empty_one", html("<meta property=\"og:title\" content=\" \"><meta property=\"og:title\" content=\"B\">"), "B" },
        TitleCase { "nbsp_only_title_is_no_title_and_skips_og", html("<title>&nbsp;</title><meta property=\"og:title\" content=\"OG\">"), std::nullopt },
        TitleCase { "references", html("<title>Caf&eacute; &amp; &#233;t&#xE9;</title>"), "Café & été" },
        TitleCase { "unknown_and_case_sensitive_names_stay", html("<title>&Eacute; &copy; &#xD800; &#x110000; &amp</title>"), "&Eacute; &copy; &#xD800; &#x110000; &amp" },
        TitleCase { "plus_sign_and_long_name", html("<title>&#+65;&#X+42; &verylongname; ok</title>"), "AB &verylongname; ok" },
        TitleCase { "nul_and_controls_become_replacement", html("<title>a&#0;b&#x1B;c&#x85;d&#9;e&#x9F;f</title>"), "a\uFFFDb\uFFFDc d e\uFFFDf" },
        TitleCase { "raw_controls_become_replacement_and_direction_marks_go",
            html(std::string("<title>a") + '\0' + "b\x1B" + "c\x07" + "d\u202E" + "e&#x202E;f&#8238;g\u2066h&#x200F;i</title>"), "a\uFFFDb\uFFFDc\uFFFDdefghi" },
        TitleCase { "white_space_collapsed", html("<title>Un\n\n  deux\t\u00A0trois</title>"), "Un deux trois" },
        TitleCase { "invalid_utf8_replaced", html("<title>a\xFF"
                                                  "b</title>"),
            "a\uFFFD"
            "b" },
        TitleCase { "no_title_at_all", html("<meta name=\"description\" content=\"x\">"), std::nullopt },
        TitleCase { "cut_to_80_characters", html("<title>" + std::string(60, 'y') + "é" + std::string(39, 'z') + "</title>"), std::string(60, 'y') + "é" + std::string(19, 'z') }),
    [](auto const& tested) { return std::string(tested.param.name); });

TEST(ExtractTitle, OnlyTheFirstQuarterMegabyteIsSearched)
{
    std::string const og = "<meta property=\"og:title\" content=\"Tôt\">";
    // The og tag sits near the start, but the title text alone is 262,144 bytes, so its closing
    // tag lies past the limit and og:title wins. In the second body the title starts exactly at
    // byte 262,144 and is not seen at all.
    std::string const body = "<html><head>" + og + "<title>" + std::string(262'144, 'a') + "</title></head></html>";
    EXPECT_EQ(extract_page_title(body), "Tôt");
    std::string const late = std::string(262'144, ' ') + "<title>Trop loin</title>";
    EXPECT_EQ(extract_page_title(late), std::nullopt);
}

TEST(ContentType, HtmlByItsMediaTypeOnly)
{
    // Only the media type before any ';' decides, case-insensitively and ignoring surrounding
    // spaces. A DEL byte or a non-ASCII byte anywhere in the header refuses it, and so does an
    // absent header.
    for (auto const& [header, html_type] : std::vector<std::pair<std::optional<std::string_view>, bool>> {
             { "text/html", true },
             { "text/html; charset=utf-8", true },
             { "TEXT/HTML", true },
             { " text/html ;q=1", true },
             { "application/xhtml+xml", false },
             { "text/plain", false },
             { "text/html\x7F", false },
             { "text/html; charset=\xC3\xA9", false },
             { std::nullopt, false },
         })
        EXPECT_EQ(is_html_content_type(header), html_type) << header.value_or("(absent)");
}

TEST(PageUrl, AbsoluteHttpAndHttpsOnly)
{
    // Outer white space is trimmed, an inner space becomes %20, the scheme and host are
    // lowercased, and an empty path becomes "/".
    EXPECT_EQ(check_page_url("  https://exemple.fr/a b \n").value(), "https://exemple.fr/a%20b");
    EXPECT_EQ(check_page_url("HTTP://Exemple.fr").value(), "http://exemple.fr/");
    for (auto const& [text, code] : std::vector<std::pair<std::string, std::string>> {
             { "ftp://exemple.fr", "linkTitleUnsupportedScheme" },
             { "file:///etc/passwd", "linkTitleUnsupportedScheme" },
             { "exemple.fr", "linkTitleInvalidUrl" },
             { "", "linkTitleInvalidUrl" },
             { "https://", "linkTitleInvalidUrl" },
         }) {
        auto checked = check_page_url(text);
        ASSERT_FALSE(checked) << text;
        EXPECT_EQ(checked.error().code, code) << text;
    }
}

TEST(AddressGuard, RefusesEveryNonPublicRangeAlsoInsideIpv6)
{
    struct AddressCase {
        IpAddress address;
        bool public_address;
    };
    std::vector<AddressCase> const cases {
        { v4(93, 184, 216, 34), true },
        { v4(8, 8, 8, 8), true },
        { v4(127, 0, 0, 1), false },
        { v4(127, 8, 9, 10), false },
        { v4(10, 0, 0, 1), false },
        { v4(172, 16, 0, 1), false },
        { v4(172, 31, 255, 255), false },
        { v4(172, 32, 0, 1), true },
        { v4(192, 168, 1, 1), false },
        { v4(169, 254, 169, 254), false },
        { v4(100, 64, 0, 1), false },
        { v4(100, 127, 255, 255), false },
        { v4(100, 128, 0, 1), true },
        { v4(0, 0, 0, 0), false },
        { v4(224, 0, 0, 1), false },
        { v4(255, 255, 255, 255), false },
        { v6({ 0x26, 0x06, 0x28, 0, 0x02, 0x20, 0, 1, 0x2, 0x48, 0x18, 0x93, 0x25, 0xc8, 0x19, 0x46 }), true },
        { v6({}), false },
        { v6({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 }), false },
        { v6({ 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 }), false },
        { v6({ 0xFD, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 }), false },
        { v6({ 0xFF, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 }), false },
        { v6({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 0, 0, 1 }), false },
        { v6({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 8, 8, 8, 8 }), true },
        { v6({ 0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0, 169, 254, 169, 254 }), false },
        { v6({ 0x20, 0x02, 192, 168, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 }), false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(is_public_address(c.address), c.public_address) << address_text(c.address);
    // The tests' switch opens loopback and nothing else.
    EXPECT_TRUE(is_public_address(v4(127, 0, 0, 1), AllowLoopback::Yes));
    EXPECT_TRUE(is_public_address(v6({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 }), AllowLoopback::Yes));
    EXPECT_FALSE(is_public_address(v4(10, 0, 0, 1), AllowLoopback::Yes));
    EXPECT_FALSE(is_public_address(v6({}), AllowLoopback::Yes));
}

}
