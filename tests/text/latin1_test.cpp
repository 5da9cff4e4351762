/*
 * Checks latin1_of, which gives one Latin-1 byte per code point of UTF-8 text. Code points up to
 * U+00FF become that byte, and each code point above it or each ill-formed subpart becomes one
 * '?'.
 */
#include "text/latin1.h"

#include <gtest/gtest.h>

using namespace tovrelin::text;

namespace {

struct Latin1Case {
    char const* name;
    std::string_view utf8;
    std::vector<std::uint8_t> latin1;
};

void PrintTo(Latin1Case const& c, std::ostream* out) { *out << c.name; }

class Latin1 : public testing::TestWithParam<Latin1Case> {};

TEST_P(Latin1, EncodesWhatItHasAndMarksTheRest)
{
    EXPECT_EQ(latin1_of(GetParam().utf8), GetParam().latin1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Latin1,
    testing::Values(
        Latin1Case { "Ascii", "Tab\tend", { 'T', 'a', 'b', '\t', 'e', 'n', 'd' } },
        Latin1Case { "UpperHalf", "\u00a0\u00e9\u00ff", { 0xA0, 0xE9, 0xFF } },
        Latin1Case { "OutsideLatin1IsOneMarkEach", "\u0100\u20ac\U0001D11E!", { '?', '?', '?', '!' } },
        Latin1Case { "IllFormedIsOneMarkPerSubpart", "a\xE2\x82"
                                                     "b\xff",
            { 'a', '?', 'b', '?' } },
        Latin1Case { "Empty", "", {} }),
    [](auto const& p) { return std::string(p.param.name); });

}
