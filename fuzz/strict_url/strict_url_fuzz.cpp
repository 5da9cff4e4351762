// Any bytes must parse as an absolute URL or be refused without a fault; a
// parsed URL serialises to text that parses to itself; a manifest address
// built from it is https and ends in the manifest path and query; canonical
// base64 that decodes encodes back to the same text.

#include "strict/base64.h"
#include "strict/url.h"
#include "text/white_space.h"
#include "whisper_install/manifest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace tovrelin;
    std::string_view input(reinterpret_cast<char const*>(data), size);

    if (auto url = strict::parse_absolute_url(input)) {
        std::string text = url->serialize();
        auto again = strict::parse_absolute_url(text);
        if (!again || again->serialize() != text)
            std::abort();
    }

    if (auto manifest_url = build_manifest_url(input, "balanced")) {
        std::string_view text = *manifest_url;
        if (!text.starts_with("https://") || !text.ends_with("/api/asr-model-manifest?platform=linux&variant=balanced"))
            std::abort();
    }

    if (auto bytes = strict::decode_base64(input)) {
        if (strict::encode_base64(*bytes) != input)
            std::abort();
    }

    std::string_view trimmed = text::trim_white_space(input);
    if (trimmed.size() > input.size() || text::trim_white_space(trimmed) != trimmed)
        std::abort();
    return 0;
}
