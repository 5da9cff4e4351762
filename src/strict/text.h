#pragma once

#include <string_view>

namespace tovrelin::strict {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF,
// no truncated sequence.
bool is_valid_utf8(std::string_view text);

// `text` without the leading and trailing characters that have the Unicode
// White_Space property. A text that is not valid UTF-8 is trimmed only of the
// well-formed white space at its ends.
std::string_view trim_white_space(std::string_view text);

}
