/*
 * Routes a path to a media kind by its extension. extension_of keeps only the last path segment
 * and takes the text after its final dot, and media_kind_of calls avi or mov, in any ASCII case, a
 * video container and everything else audio.
 */
#include "audio_decode/media_routing.h"

#include "text/ascii.h"
#include "text/utf8.h"

namespace tovrelin::audio_decode {

std::optional<std::string> extension_of(std::string_view path)
{
    auto slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Without this check, ".." would give an empty extension from its second dot. "file." still
    // gives an empty string, not nothing.
    if (name == "..")
        return std::nullopt;
    auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return std::string(name.substr(dot + 1));
}

MediaKind media_kind_of(std::string_view path)
{
    auto extension = extension_of(path);
    if (extension && extension->size() == 3 && text::is_valid_utf8(*extension) && (text::equals_ignoring_ascii_case(*extension, "avi") || text::equals_ignoring_ascii_case(*extension, "mov")))
        return MediaKind::VideoContainer;
    return MediaKind::Audio;
}

}
