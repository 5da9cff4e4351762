/*
 * Case folding touches only the bytes 'A'–'Z' or 'a'–'z', so bytes of UTF-8 sequences pass through
 * unchanged.
 */
#include "text/ascii.h"

namespace tovrelin::text {

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ascii_upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    // The size test comes first, so strings of different lengths are never copied.
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

}
