/*
 * Checks that the ASCII case helpers change and compare only the letters A to Z and a to z,
 * leaving accented letters and the punctuation beside those ranges untouched.
 */
#include "text/ascii.h"

#include <gtest/gtest.h>

using namespace tovrelin::text;

namespace {

TEST(AsciiCase, FoldsAsciiLettersOnly)
{
    EXPECT_EQ(ascii_lower("Ctrl+F12 ÉÀ"), "ctrl+f12 ÉÀ");
    EXPECT_EQ(ascii_upper("space é@[`{"), "SPACE é@[`{");
    EXPECT_TRUE(equals_ignoring_ascii_case("SearchBox", "searchbox"));
    EXPECT_FALSE(equals_ignoring_ascii_case("searchbox ", "searchbox"));
    EXPECT_FALSE(equals_ignoring_ascii_case("É", "é"));
}

}
