/*
 * Checks is_white_space against ICU's White_Space property, and the trimming and blank checks
 * built on it. trim_white_space returns the original bytes between the outer white space,
 * ill-formed bytes included. trim_white_space_lossy returns well-formed text with each ill-formed
 * byte replaced by U+FFFD, as the cut-short and overlong cases show.
 */
#include "text/white_space.h"

#include <gtest/gtest.h>

#include <unicode/uchar.h>

using namespace tovrelin::text;

namespace {

TEST(WhiteSpace, MatchesTheUnicodePropertyForEveryCodePoint)
{
    // The loop covers all 0x110000 code points, surrogates included, and ASSERT stops at the first
    // mismatch, printing it in hex.
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        ASSERT_EQ(is_white_space(c), static_cast<bool>(u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE))) << std::hex << static_cast<unsigned>(c);
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceOnly)
{
    EXPECT_EQ(trim_white_space("  a b  "), "a b");
    EXPECT_EQ(trim_white_space("\u00a0\u3000\u2028\t\u0085x\u202f\u205f\u1680"), "x");
    EXPECT_EQ(trim_white_space("\u2000\u200a"), "");
    // Zero-width space and the byte-order mark are not White_Space.
    EXPECT_EQ(trim_white_space("\u200bx\ufeff"), "\u200bx\ufeff");
    // A stray byte is not white space, so trimming stops on both sides of it and keeps it.
    EXPECT_EQ(trim_white_space(" \xff "), "\xff");
}

struct TrimCase {
    char const* name;
    std::string_view utf8;
    std::string_view kept;  // trim_white_space: the original bytes
    std::string_view lossy; // trim_white_space_lossy: well-formed again
};

void PrintTo(TrimCase const& c, std::ostream* out) { *out << c.name; }

class Trimming : public testing::TestWithParam<TrimCase> {};

TEST_P(Trimming, KeepsOrRepairsWhatIsIllFormed)
{
    EXPECT_EQ(trim_white_space(GetParam().utf8), GetParam().kept);
    EXPECT_EQ(trim_white_space_lossy(GetParam().utf8), GetParam().lossy);
}

INSTANTIATE_TEST_SUITE_P(Cases, Trimming,
    testing::Values(
        TrimCase { "WellFormed", "\u3000 x\u00a0y \u2029", "x\u00a0y", "x\u00a0y" },
        TrimCase { "AllWhiteSpace", " \u2003\n", "", "" },
        TrimCase { "StrayByteInside", " a\xffz ", "a\xffz", "a\uFFFDz" },
        TrimCase { "TruncatedAtTheEnd", "a \xE2\x80", "a \xE2\x80", "a \uFFFD\uFFFD" },
        // A space after a truncated sequence is still trimmed.
        TrimCase { "SpaceAfterTruncatedLead", "\xE2\x80\u2000", "\xE2\x80", "\uFFFD\uFFFD" },
        TrimCase { "ContinuationBeforeSpace", "\x80\u00a0", "\x80", "\uFFFD" },
        TrimCase { "OverlongSpaceIsNoSpace", "\xC0\xA0x", "\xC0\xA0x", "\uFFFD\uFFFDx" }),
    [](auto const& p) { return std::string(p.param.name); });

TEST(WhiteSpace, TrimsCodePointsAndFindsBlankText)
{
    EXPECT_EQ(trim_white_space(std::u32string_view(U"\u0085\tmot\u3000")), U"mot");
    EXPECT_EQ(trim_white_space(std::u32string_view(U"\u205f")), U"");
    EXPECT_TRUE(is_blank(""));
    EXPECT_TRUE(is_blank("\u1680\r"));
    // One stray byte makes text not blank, even between spaces.
    EXPECT_FALSE(is_blank(" \xff "));
    EXPECT_FALSE(is_blank("\u200b"));
}

}
