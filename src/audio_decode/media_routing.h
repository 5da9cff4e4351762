#pragma once

#include "audio_decode/decode_errors.h"

#include <optional>
#include <string>
#include <string_view>

namespace tovrelin::audio_decode {

// The text after the last dot of a file name; none for a name without a dot,
// a name whose only dot leads it, and "..". Takes a whole path and looks at its
// last segment only.
std::optional<std::string> extension_of(std::string_view path);

// Video containers (avi, mov in any case) get their own messages; every other
// file is an audio file.
MediaKind media_kind_of(std::string_view path);

}
