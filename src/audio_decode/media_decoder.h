#pragma once

#include "app/result.h"
#include "audio_decode/decode_errors.h"
#include "platform/readable_file.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrelin::audio_decode {

// Decodes the first audio track of `file` to the internal format (16 kHz mono
// 16-bit) with FFmpeg. `extension` helps the probe; `kind` picks the messages.
// Each decoded frame is folded and resampled as it comes, by its own channel
// count and rate, so memory stays near the output's size; a change of rate
// starts a new stretch. `cancel`, when given, is read once per packet. Reads
// nothing but `file`: a container that names other files or addresses cannot
// make the library open them. Blocks the calling thread; any thread.
Result<std::vector<std::int16_t>> decode_media(platform::ReadableFile& file, std::optional<std::string> const& extension, MediaKind kind, std::atomic<bool> const* cancel);

}
