/*
 * Tests the snippet markup parser and its HTML and RTF renderers, the building of clipboard texts
 * from plain text plus markup, the CF_HTML and RTF document wrappers, the UTF-16 text and
 * named-format byte encodings, and the treatment given to each Windows clipboard format number.
 * The tables list input and expected output together, so each case can be traced by eye.
 */
#include "clipboard/rich_formats.h"
#include "clipboard/windows_formats.h"

#include <gtest/gtest.h>

using namespace tovrelin::clipboard;

namespace {

// One markup string with the runs it must parse to and the HTML and RTF it must render to.
struct MarkupCase {
    char const* name;
    char const* markup;
    std::vector<MarkupRun> runs;
    char const* html;
    char const* rtf;
};

void PrintTo(MarkupCase const& value, std::ostream* out)
{
    *out << value.name;
}

class SnippetMarkup : public testing::TestWithParam<MarkupCase> {};

TEST_P(SnippetMarkup, ParsesAndRenders)
{
    auto const& c = GetParam();
    auto runs = parse_snippet_markup(c.markup);
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(html_fragment(runs), c.html);
    EXPECT_EQ(rtf_body(runs), c.rtf);
}

constexpr auto B = RunStyle::Bold;
constexpr auto I = RunStyle::Italic;
constexpr auto C = RunStyle::Code;
constexpr auto P = RunStyle::Plain;

INSTANTIATE_TEST_SUITE_P(Cases, SnippetMarkup, testing::Values(MarkupCase { "bold_then_accented", "**Bonjour** à tous", { { "Bonjour", B }, { " à tous", P } }, "<b>Bonjour</b> à tous", "{\\b Bonjour} \\u224? tous" }, MarkupCase { "spaces_alternate", "a  b   c", { { "a  b   c", P } }, "a &nbsp;b &nbsp; c", "a  b   c" }, MarkupCase { "code_escapes", "`x < y & z`", { { "x < y & z", C } }, "<code style=\"font-family:Consolas,monospace\">x &lt; y &amp; z</code>", "{\\f1 x < y & z}" }, MarkupCase { "lines", "**a**\nb", { { "a", B }, { "\n", P }, { "b", P } }, "<b>a</b><br>b", "{\\b a}\\par b" }, MarkupCase { "crlf_is_one_break", "a\r\nb\n", { { "a", P }, { "\n", P }, { "b", P }, { "\n", P } }, "a<br>b<br>", "a\\par b\\par " }, MarkupCase { "no_nesting", "**a *b* c**", { { "a *b* c", B } }, "<b>a *b* c</b>", "{\\b a *b* c}" }, MarkupCase { "unpaired_stays", "**x*", { { "**x*", P } }, "**x*", "**x*" }, MarkupCase { "empty_code_run", "``", { { "", C } }, "<code style=\"font-family:Consolas,monospace\"></code>", "{\\f1 }" }, MarkupCase { "italic_and_quote", "*\"q\"* {x}\\", { { "\"q\"", I }, { " {x}\\", P } }, "<i>&quot;q&quot;</i> {x}\\", "{\\i \"q\"} \\{x\\}\\\\" }, MarkupCase { "astral_in_rtf", "*\xF0\x9F\x98\x80*", { { "\xF0\x9F\x98\x80", I } }, "<i>\xF0\x9F\x98\x80</i>", "{\\i \\u-10179?\\u-8704?}" }, MarkupCase { "pairs_only_within_a_line", "*a\nb*", { { "*a", P }, { "\n", P }, { "b*", P } }, "*a<br>b*", "*a\\par b*" }),
    [](auto const& param_info) { return std::string(param_info.param.name); });

TEST(RichClipboardTexts, DecidesFromTextAndMarkup)
{
    // Rich texts exist only when the markup, with its markers removed, reads as the given text.
    auto rich = rich_clipboard_texts("Bonjour à tous", "**Bonjour** à tous");
    ASSERT_TRUE(rich);
    // The fragment sits between the StartFragment and EndFragment comments, with CR LF around the
    // body.
    EXPECT_EQ(rich->html, "<html><body>\r\n<!--StartFragment--><b>Bonjour</b> à tous<!--EndFragment-->\r\n</body></html>");
    EXPECT_EQ(rich->rtf, "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Segoe UI;}{\\f1\\fmodern Consolas;}}\\f0\\fs22 {\\b Bonjour} \\u224? tous}");
    EXPECT_FALSE(rich_clipboard_texts("Bonjour à vous", "**Bonjour** à tous"));
    // A lone asterisk makes no styled run, so there is nothing rich to offer, just as with plain
    // text.
    EXPECT_FALSE(rich_clipboard_texts("5 * 3", "5 * 3"));
    EXPECT_FALSE(rich_clipboard_texts("plain", "plain"));
    // A text with CR LF still matches markup written with LF.
    EXPECT_TRUE(rich_clipboard_texts("a\r\nb", "**a**\nb"));
}

TEST(CfHtmlDocument, HeaderCountsBytes)
{
    std::string document = cf_html_document("0123456789");
    // Offsets are ten-digit, zero-padded byte counts; the 105-byte header is followed by the HTML,
    // whose fragment starts at byte 139 and ends 10 bytes later at 149, and EndHTML equals the
    // total size of 183.
    EXPECT_EQ(document.substr(0, 105),
        "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000183\r\nStartFragment:0000000139\r\nEndFragment:0000000149\r\n");
    EXPECT_EQ(document.substr(139, 10), "0123456789");
    EXPECT_EQ(document.size(), 183u);
    // Everything after the header is the plain HTML document built around the same fragment.
    EXPECT_EQ(document.substr(105), html_target_document("0123456789"));
    std::string empty = rtf_document("");
    // 92 bytes is the wrapper in the RichClipboardTexts expectation with an empty body: the
    // header, font table and font size, then the closing brace.
    EXPECT_EQ(empty.size(), 92u);
}

struct UnicodeTextCase {
    char const* name;
    std::string text;
    std::u16string units;
};

void PrintTo(UnicodeTextCase const& value, std::ostream* out)
{
    *out << value.name;
}

class WindowsUnicodeText : public testing::TestWithParam<UnicodeTextCase> {};

TEST_P(WindowsUnicodeText, NormalisesLineEndsAndEncodes)
{
    auto const& c = GetParam();
    // The expected bytes are UTF-16 little-endian with a two-byte zero terminator.
    std::vector<std::uint8_t> expected;
    for (char16_t unit : c.units) {
        expected.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        expected.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    expected.push_back(0);
    expected.push_back(0);
    EXPECT_EQ(windows_unicode_text(c.text), expected);
}

// A lone LF becomes CR LF, while a lone CR and an existing CR LF stay, so CR CR LF is unchanged; a
// four-byte UTF-8 character becomes a surrogate pair.
INSTANTIATE_TEST_SUITE_P(Cases, WindowsUnicodeText, testing::Values(UnicodeTextCase { "mixed_line_ends", "a\rb\nc\r\nd", u"a\rb\r\nc\r\nd" }, UnicodeTextCase { "empty", "", u"" }, UnicodeTextCase { "astral", "\xF0\x9F\x98\x80", u"\xD83D\xDE00" }, UnicodeTextCase { "double_cr", "\r\r\n", u"\r\r\n" }),
    [](auto const& param_info) { return std::string(param_info.param.name); });

TEST(WindowsNamedFormat, AddsOneZeroByte)
{
    // A named format is its UTF-8 bytes plus one zero byte, not a UTF-16 string.
    EXPECT_EQ(windows_named_format_bytes("é"), (std::vector<std::uint8_t> { 0xC3, 0xA9, 0 }));
}

struct FormatCase {
    char const* name;
    std::uint32_t format;
    std::vector<std::uint32_t> listed;
    WindowsFormatTreatment treatment;
};

void PrintTo(FormatCase const& value, std::ostream* out)
{
    *out << value.name;
}

class WindowsFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(WindowsFormats, Treatment)
{
    auto const& c = GetParam();
    EXPECT_EQ(windows_format_treatment(c.format, c.listed), c.treatment);
}

constexpr auto Save = WindowsFormatTreatment::Save;
constexpr auto Skip = WindowsFormatTreatment::Skip;
constexpr auto Incomplete = WindowsFormatTreatment::Incomplete;

// A bitmap or palette listed beside its device-independent form is skipped; alone, or for
// metafiles, owner-display formats and every number from 0x200 through 0x3FF, the snapshot is
// Incomplete; 0x400 and above, text, the device-independent bitmap and registered formats are
// saved.
INSTANTIATE_TEST_SUITE_P(Cases, WindowsFormats, testing::Values(FormatCase { "bitmap_beside_dib", 2, { 2, 8 }, Skip }, FormatCase { "palette_beside_dibv5", 9, { 9, 17 }, Skip }, FormatCase { "bitmap_alone", 2, { 2 }, Incomplete }, FormatCase { "metafile", 3, { 3, 8 }, Incomplete }, FormatCase { "enhanced_metafile", 14, { 14 }, Incomplete }, FormatCase { "owner_display", 0x80, { 0x80 }, Incomplete }, FormatCase { "display_enhanced_metafile", 0x8E, { 0x8E }, Incomplete }, FormatCase { "private_range_start", 0x200, { 0x200 }, Incomplete }, FormatCase { "gdi_range_end", 0x3FF, { 0x3FF }, Incomplete }, FormatCase { "after_the_ranges", 0x400, { 0x400 }, Save }, FormatCase { "unicode_text", 13, { 13, 1, 7, 16 }, Save }, FormatCase { "dib", 8, { 2, 8 }, Save }, FormatCase { "registered_html", 0xC0F1, { 13, 0xC0F1 }, Save }),
    [](auto const& param_info) { return std::string(param_info.param.name); });

}
