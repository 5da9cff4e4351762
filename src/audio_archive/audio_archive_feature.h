#pragma once

#include "app/command_registry.h"
#include "app/feature.h"

#include <filesystem>

namespace tovrelin::audio_archive {

// Owner of the meeting and dictation audio archive commands. Every body runs
// on the blocking pool (the command table places them there) and takes no
// lock but the dictation record's, briefly, to take the last recording.
class AudioArchiveFeature final : public Feature {
public:
    // Removes what interrupted writes left in the archive folders under
    // `data_dir`, then registers the commands.
    AudioArchiveFeature(CommandRegistry& registry, std::filesystem::path data_dir);

private:
    std::filesystem::path m_data_dir;
};

}
