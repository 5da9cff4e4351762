#pragma once

#include "app/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The dictation side of the audio archive: keeping a dictation's recording
// and applying the retention time. Blocking file work, no lock.
namespace tovrelin::audio_archive {

// Writes the 16 kHz mono samples as `<id>.wav`, creating the folder when
// needed and replacing a recording of the same name whole; answers the file
// name. A symbolic link under that name is refused and left untouched.
Result<std::string> save_dictation_wav(std::filesystem::path const& folder, std::string_view id, std::span<std::int16_t const> samples);

// Removes the ".wav" files at least `max_age` old at `now` (all of them for
// zero, none for nothing) and answers the ".wav" names still there, in byte
// order. A file that cannot be removed stays in the answer. Looks at the
// folder as its path stands and creates nothing.
Result<std::vector<std::string>> purge_audio_files(std::filesystem::path const& folder, std::optional<std::chrono::seconds> max_age, std::chrono::system_clock::time_point now);

}
