#pragma once

#include "app/app_error.h"

#include <optional>
#include <string_view>

namespace tovrelin::audio_decode {

// Which set of messages a decode answers with: the audio formats, or the video
// containers (avi, mov), whose unsupported-format message names them too.
enum class MediaKind {
    Audio = 1,
    VideoContainer,
};

// The fixed errors of decoding. `detail` is the system's or the library's text
// where the situation has one.
namespace decode_errors {
AppError file_unreadable(std::string_view detail);
AppError format_unsupported(MediaKind kind, std::optional<std::string_view> detail = std::nullopt);
AppError track_missing();
AppError sample_rate_missing();
AppError codec_unsupported(std::optional<std::string_view> detail = std::nullopt);
AppError read_interrupted(std::optional<std::string_view> detail);
AppError decode_interrupted(std::string_view detail);
AppError no_usable_sound();
// The marker the front end recognises as a cancellation, not an error.
AppError cancelled();
}

}
