// Any bytes, read as a stored envelope and as a manifest, must be refused or
// read without a fault; what is read must survive its own round trip: a
// read envelope serialises to text that reads back to the same envelope, and
// the URLs of a read manifest serialise to text that parses to itself.

#include "whisper_install/manifest.h"
#include "whisper_install/manifest_key.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check_url(tovrelin::strict::Url const& url)
{
    std::string text = url.serialize();
    auto again = tovrelin::strict::parse_absolute_url(text);
    if (!again || again->serialize() != text)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace tovrelin;
    std::string_view input(reinterpret_cast<char const*>(data), size);

    static ManifestKey const key = *load_manifest_key("TLjlda/8wOAVn0qK7fxzTSwUSnn37JqVB2qO3jfV8nc=");
    if (auto envelope = read_envelope(input)) {
        std::string stored = serialize_envelope(*envelope);
        auto again = read_envelope(stored);
        if (!again || again->payload != envelope->payload || again->signature != envelope->signature)
            std::abort();
        auto verified = verify_manifest_envelope(*envelope, key);
        (void)verified;
    }

    if (auto manifest = read_manifest(input)) {
        check_url(manifest->runtime.url);
        check_url(manifest->model.url);
        if (validate_manifest(*manifest)) {
            if (manifest->runtime.url.scheme != "https" || !manifest->model.url.host || manifest->locales.empty())
                std::abort();
            for (auto const& locale : manifest->locales)
                (void)locale_matches_manifest(*manifest, locale);
        }
    }
    return 0;
}
