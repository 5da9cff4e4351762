/*
 * Checks the UTF-8 helpers: validation, lossy decoding, a visitor that can stop early, encoding
 * from code points, and counting and cutting by code point. Two decoders are compared:
 * decode_utf8_lossy gives one U+FFFD per maximal ill-formed subpart, while utf8_to_code_points
 * gives one per ill-formed byte. In the cases below they differ only where a sequence is cut
 * short.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>

using namespace tovrelin::text;

namespace {

TEST(Utf8, ValidatesEveryForm)
{
    EXPECT_TRUE(is_valid_utf8("héllo €𝄞"));
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("\xEF\xBF\xBD")) << "a U+FFFD in the text is well-formed";
    // Overlong forms, an encoded surrogate, a value above U+10FFFF, sequences cut short, a lone
    // continuation and bytes that can never start a sequence must all be rejected.
    for (char const* bad : { "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc3", "\x80", "\xff", "a\xe2\x82", "\xf5\x80\x80\x80", "\xc3(" })
        EXPECT_FALSE(is_valid_utf8(bad)) << bad;
}

// One input with what each decoder must return for it.
struct LossyCase {
    char const* name;
    std::string_view utf8;
    std::u32string by_subpart; // decode_utf8_lossy
    std::u32string by_byte;    // utf8_to_code_points
};

void PrintTo(LossyCase const& c, std::ostream* out) { *out << c.name; }

class LossyDecoding : public testing::TestWithParam<LossyCase> {};

TEST_P(LossyDecoding, ReplacesWhatIsIllFormed)
{
    EXPECT_EQ(decode_utf8_lossy(GetParam().utf8), GetParam().by_subpart);
    EXPECT_EQ(utf8_to_code_points(GetParam().utf8), GetParam().by_byte);
}

INSTANTIATE_TEST_SUITE_P(Cases, LossyDecoding,
    testing::Values(
        LossyCase { "WellFormed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", U"aé€𝄞", U"aé€𝄞" },
        LossyCase { "TruncatedAtTheEnd", "a\xE2\x82", U"a\uFFFD", U"a\uFFFD\uFFFD" },
        LossyCase { "TruncatedBeforeAscii", "\xF0\x9F\x98x", U"\uFFFDx", U"\uFFFD\uFFFD\uFFFDx" },
        LossyCase { "OverlongTwoBytes", "\xC0\xAF", U"\uFFFD\uFFFD", U"\uFFFD\uFFFD" },
        LossyCase { "Surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", U"\uFFFD\uFFFD\uFFFD" },
        LossyCase { "AboveTheLastCodePoint", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", U"\uFFFD\uFFFD\uFFFD\uFFFD" },
        LossyCase { "LoneContinuations", "\x80\xBF", U"\uFFFD\uFFFD", U"\uFFFD\uFFFD" },
        LossyCase { "LeadThenLead", "\xE2\xC3\xA9", U"\uFFFDé", U"\uFFFDé" }),
    [](auto const& p) { return std::string(p.param.name); });

TEST(Utf8, VisitStopsAtTheFirstIllFormedSequenceOrWhenAsked)
{
    std::u32string seen;
    auto collect = [&](char32_t c) {
        seen.push_back(c);
        return true;
    };
    EXPECT_TRUE(visit_utf8("a€", collect));
    EXPECT_EQ(seen, U"a€");
    seen.clear();
    // Visiting reports false at the 0xFF byte, having passed only 'a' and 'b'; the 'c' after it is
    // never reached.
    EXPECT_FALSE(visit_utf8("ab\xFF"
                            "c",
        collect));
    EXPECT_EQ(seen, U"ab");
    std::size_t calls = 0;
    // The callback's false on its second call ends the visit, and visit_utf8 then reports false
    // just as for ill-formed input.
    EXPECT_FALSE(visit_utf8("abc", [&](char32_t) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2u);
}

TEST(Utf8, EncodesScalarsAndReplacesTheRest)
{
    EXPECT_EQ(code_points_to_utf8(U"a\u00E9\u20AC\U0001D11E"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E");
    // A surrogate and a value above U+10FFFF are not Unicode scalars, so each is written as the
    // three bytes of U+FFFD.
    EXPECT_EQ(code_points_to_utf8(std::u32string { 0xD800, U'x', 0x110000 }), "\xEF\xBF\xBDx\xEF\xBF\xBD");
    for (std::string_view text : { "", "x", "héllo €𝄞" })
        EXPECT_EQ(code_points_to_utf8(decode_utf8_lossy(text)), text);
}

TEST(Utf8, CountsAndCutsByCodePoint)
{
    std::string const text = "a\xF0\x9F\x98\x80"
                             "b\xC3\xA9";
    EXPECT_EQ(code_point_count(text), 4u);
    EXPECT_EQ(code_point_count("\xE2\x82"), 2u) << "each stray byte counts";
    // 'a' and the four-byte emoji are the first two code points, so the cut falls after byte 5;
    // asking for more than exist returns the whole text.
    EXPECT_EQ(first_code_points(text, 2), "a\xF0\x9F\x98\x80");
    EXPECT_EQ(last_code_points(text, 2), "b\xC3\xA9");
    EXPECT_EQ(first_code_points(text, 9), text);
    EXPECT_EQ(last_code_points(text, 0), "");
}

TEST(Utf8, ViewsBytesAsText)
{
    std::array<std::byte, 2> const bytes { std::byte { 'o' }, std::byte { 'k' } };
    EXPECT_EQ(as_text(bytes), "ok");
}

}
