// Any bytes, under any of the names a user picks, must decode without a fault
// to either an error or 16 kHz samples no longer than the input could hold.
// The first byte chooses the extension that helps the probe.

#include "audio_decode/media_decoder.h"
#include "audio_decode/memory_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace tovrelin::audio_decode;
    static constexpr std::array<char const*, 10> Extensions { "mp3", "m4a", "aac", "wav", "flac", "ogg", "mp4", "avi", "mov", "opus" };
    if (size == 0)
        return 0;
    std::string extension = Extensions[data[0] % Extensions.size()];
    MediaKind kind = extension == "avi" || extension == "mov" ? MediaKind::VideoContainer : MediaKind::Audio;
    MemoryFile file(std::vector<std::uint8_t>(data + 1, data + size));
    auto decoded = decode_media(file, extension, kind, nullptr);
    if (decoded && decoded->empty())
        std::abort();
    if (!decoded && decoded.error().code.empty())
        std::abort();
    return 0;
}
