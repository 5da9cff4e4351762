/*
 * Checks the overlay text helpers. parse_style trims white space and maps a name or alias to its
 * canonical style, and size_for_style gives each style's logical width and height. parse_phase
 * accepts only exact phase names, and normalise_message joins words with single spaces and cuts at
 * 120 characters. The table test feeds parse_style's result into size_for_style, so the sizes
 * shown are those of canonical names.
 */
#include "overlay/overlay_style.h"

#include <gtest/gtest.h>

#include <string>

namespace tovrelin::overlay {
namespace {

struct StyleCase {
    std::string name;
    std::string canonical; // empty: refused
    int width, height;
};

void PrintTo(StyleCase const& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class StyleTable : public ::testing::TestWithParam<StyleCase> {};

TEST_P(StyleTable, ParsesAndSizes)
{
    StyleCase const& c = GetParam();
    auto const parsed = parse_style(c.name);
    // An empty canonical name marks a row that must be refused; the sizes in those rows are never
    // read.
    if (c.canonical.empty()) {
        EXPECT_FALSE(parsed);
        return;
    }
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, c.canonical);
    LogicalSize const size = size_for_style(*parsed);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
}

// Besides the plain names, the table covers trimming that includes a no-break space and a newline,
// and aliases folded into other styles: neon and accent become classic, glass becomes carte. It
// also covers refusals of a different letter case, of an empty name and of extra text after the
// name.
INSTANTIATE_TEST_SUITE_P(Styles, StyleTable,
    ::testing::Values(
        StyleCase { "classic", "classic", 268, 54 }, StyleCase { "compact", "compact", 172, 48 },
        StyleCase { "carte", "carte", 244, 74 }, StyleCase { "barre", "barre", 248, 46 },
        StyleCase { "terminal", "terminal", 216, 50 }, StyleCase { "bulle", "bulle", 252, 52 },
        StyleCase { "vague", "vague", 224, 50 }, StyleCase { "ligne", "ligne", 248, 30 },
        StyleCase { "focus", "focus", 244, 48 }, StyleCase { "minimal", "minimal", 118, 42 },
        StyleCase { "discret", "discret", 164, 44 }, StyleCase { "chrono", "chrono", 188, 58 },
        StyleCase { "colonne", "colonne", 76, 116 }, StyleCase { "pastille", "pastille", 104, 60 },
        StyleCase { " \t halo\u00a0\n", "halo", 96, 96 }, StyleCase { "neon", "classic", 268, 54 },
        StyleCase { "accent", "classic", 268, 54 }, StyleCase { "glass", "carte", 244, 74 },
        StyleCase { "Halo", "", 0, 0 }, StyleCase { "", "", 0, 0 }, StyleCase { "halo x", "", 0, 0 }));

TEST(StyleSize, UnknownNameGetsClassicSize)
{
    // Sizing does not require a parsed name: an alias or any unknown text falls back to classic's
    // 268 by 54.
    EXPECT_EQ(size_for_style("neon").width, 268);
    EXPECT_EQ(size_for_style("whatever").height, 54);
}

TEST(Phase, TrimsAndMatchesExactly)
{
    EXPECT_EQ(parse_phase(" weakSignal\n").value_or(""), "weakSignal");
    EXPECT_EQ(parse_phase("failed").value_or(""), "failed");
    EXPECT_FALSE(parse_phase("Failed"));
    EXPECT_FALSE(parse_phase("weak signal"));
}

TEST(Message, JoinsWordsWithSingleSpaces)
{
    // The em space U+2003 counts as white space just as tabs and newlines do; text made only of
    // white space becomes empty.
    EXPECT_EQ(normalise_message("  un\tdeux\ntrois  \u2003quatre "), "un deux trois quatre");
    EXPECT_EQ(normalise_message(" \n "), "");
}

TEST(Message, CutsAtOneHundredTwentyCharactersNotBytes)
{
    // é is two bytes in UTF-8, so 300 of them make 600 bytes. The result must keep 120 code points
    // (240 bytes), never a split character.
    std::string long_message;
    for (int i = 0; i < 300; ++i)
        long_message += "é";
    std::string expected;
    for (int i = 0; i < 120; ++i)
        expected += "é";
    EXPECT_EQ(normalise_message(long_message), expected);
    // A space that would be the 121st character is not kept either.
    EXPECT_EQ(normalise_message(std::string(120, 'a') + " b"), std::string(120, 'a'));
}

}
}
