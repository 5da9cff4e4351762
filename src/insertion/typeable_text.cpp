#include "insertion/typeable_text.h"

namespace tovrelin::insertion {

namespace {

bool is_control(char c)
{
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

}

bool has_control_characters(std::string_view text)
{
    for (char c : text)
        if (is_control(c))
            return true;
    return false;
}

std::string typeable_text(std::string_view text)
{
    // Control characters are single bytes in UTF-8 and never occur inside a
    // multi-byte sequence, so a byte walk is exact.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n' || c == '\t') {
            out += ' ';
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (!is_control(c)) {
            out += c;
        }
    }
    return out;
}

}
