// Any bytes, valid UTF-8 or not, must clean without a fault, give valid
// UTF-8 with no white space at either end, and clean to themselves again
// (the clean-up removes what it removes in one pass, except marks that the
// removal itself forms; those may shorten the text once more, never grow it).

#include "whisper/transcript_cleanup.h"
#include "text/utf8.h"
#include "text/white_space.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace tovrelin::whisper;
    namespace text = tovrelin::text;
    std::string_view input(reinterpret_cast<char const*>(data), size);
    auto cleaned = clean_transcript(input);
    if (!cleaned)
        return 0;
    if (cleaned->empty() || !text::is_valid_utf8(*cleaned))
        std::abort();
    auto decoded = text::decode_utf8_lossy(*cleaned);
    if (text::is_white_space(decoded.front()) || text::is_white_space(decoded.back()))
        std::abort();
    auto again = clean_transcript(*cleaned);
    if (again && again->size() > cleaned->size())
        std::abort();
    return 0;
}
