/*
 * Checks conversions between UTF-8, UTF-16 and UTF-32, and the mapping between code point offsets
 * and UTF-16 offsets, where a code point above U+FFFF takes two units. Offsets past the end clamp
 * to the text's length, and ill-formed input or an unpaired half becomes U+FFFD.
 */
#include "text/utf16.h"
#include "text/white_space.h"

#include <gtest/gtest.h>

using namespace tovrelin;

namespace {

constexpr char const* smile = "\xF0\x9F\x98\x80"; // U+1F600, two UTF-16 units

TEST(TextUnits, ConvertsBetweenEncodingsAndOffsets)
{
    std::string text = std::string("a") + smile + "é";
    EXPECT_EQ(text::utf8_to_utf16(text), u"a\xD83D\xDE00\u00E9");
    // Code point 2 is the é: 'a' takes one unit and the emoji two, so é starts at unit 1 + 2 = 3,
    // and the whole text is 4 units long.
    EXPECT_EQ(text::utf16_offset_of_code_point(text, 2), 3u);
    EXPECT_EQ(text::utf16_offset_of_code_point(text, 99), 4u);
    EXPECT_EQ(text::code_point_offset_of_utf16(text, 3), 2u);
    // Inside the pair: the pair's start.
    EXPECT_EQ(text::code_point_offset_of_utf16(text, 2), 1u);
    EXPECT_EQ(text::utf16_to_utf8(u"x\xD800y\xDC00"), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
    EXPECT_EQ(text::utf8_to_utf16("a\xFF"
                                  "b"),
        u"a\uFFFDb");
    EXPECT_TRUE(text::is_blank(" \t\n\u00A0\u3000"));
    EXPECT_EQ(text::trim_white_space_lossy("\u2003 x y \n"), "x y");
}

TEST(TextUnits, ConvertsCodePointsToUnitsAndBack)
{
    EXPECT_EQ(text::code_points_to_utf16(U"a\U0001F600"), u"a\xD83D\xDE00");
    EXPECT_EQ(text::utf16_to_code_points(u"a\xD83D\xDE00"), U"a\U0001F600");
    // Unpaired halves, also a high half followed by another high half.
    EXPECT_EQ(text::utf16_to_code_points(u"\xD83D\xD83D\xDE00\xDE00"), U"\uFFFD\U0001F600\uFFFD");
    std::u32string const astral_edge { 0xFFFF, 0x10000, 0x10FFFF };
    // U+FFFF stays one unit while U+10000 and U+10FFFF each take a pair, and all three come back
    // unchanged from the round trip.
    EXPECT_EQ(text::utf16_to_code_points(text::code_points_to_utf16(astral_edge)), astral_edge);
}

TEST(TextUnits, OffsetsCountEachStrayByteAsOneUnit)
{
    std::string const text = std::string("\xE2\x82") + smile + "z";
    // Each stray byte counts as one code point and one unit, so 'z', code point 3, starts at unit
    // 1 + 1 + 2 = 4.
    EXPECT_EQ(text::utf16_offset_of_code_point(text, 3), 4u);
    EXPECT_EQ(text::code_point_offset_of_utf16(text, 4), 3u);
    EXPECT_EQ(text::code_point_offset_of_utf16(text, 99), 4u);
    // The cut falls after the first half of the emoji's pair, so that half comes back as a third
    // U+FFFD after one for each stray byte.
    EXPECT_EQ(text::first_utf16_units(text, 3), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}
