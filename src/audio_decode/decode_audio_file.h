#pragma once

#include "app/result.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace tovrelin::audio_decode {

// The file's audio in the internal format (16 kHz mono 16-bit), or the
// decoding error the front end translates. `cancel` may be null. Blocks.
Result<std::vector<std::int16_t>> decode_audio_file(std::filesystem::path const& path, std::atomic<bool> const* cancel);

}
