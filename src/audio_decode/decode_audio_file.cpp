/*
 * Opens the file at a path and hands it to the media decoder, with the path's extension as a probe
 * hint and its media kind choosing the messages.
 */
#include "audio_decode/decode_audio_file.h"

#include "audio_decode/media_decoder.h"
#include "audio_decode/media_routing.h"
#include "text/utf8.h"

namespace tovrelin::audio_decode {

Result<std::vector<std::int16_t>> decode_audio_file(std::filesystem::path const& path, std::atomic<bool> const* cancel)
{
    std::string text = path.string();
    auto opened = platform::open_readable_file(path);
    if (auto* failure = std::get_if<std::string>(&opened))
        return decode_errors::file_unreadable(*failure);
    // An extension that is not valid UTF-8 is dropped, and the probe gets no hint at all.
    auto extension = extension_of(text);
    if (extension && !text::is_valid_utf8(*extension))
        extension.reset();
    return decode_media(*std::get<std::unique_ptr<platform::ReadableFile>>(opened), extension, media_kind_of(text), cancel);
}

}
