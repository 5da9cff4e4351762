/*
 * Decodes with decode_utf8_lossy, keeps each code point below U+0100 as its own byte value, and
 * writes '?' for the others.
 */
#include "text/latin1.h"

#include "text/utf8.h"

namespace tovrelin::text {

std::vector<std::uint8_t> latin1_of(std::string_view utf8)
{
    std::vector<std::uint8_t> out;
    // Each character takes at least one UTF-8 byte, so the input size is an upper bound on the
    // output size.
    out.reserve(utf8.size());
    for (char32_t c : decode_utf8_lossy(utf8))
        out.push_back(c < 0x100 ? static_cast<std::uint8_t>(c) : static_cast<std::uint8_t>('?'));
    return out;
}

}
