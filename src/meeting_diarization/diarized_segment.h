#pragma once

#include <cstdint>

namespace tovrelin::meeting_diarization {

// One speaker turn as the diarization engine found it, in seconds from the
// start of the recording; `speaker` is the engine's own cluster index.
struct DiarizedSegment {
    double start = 0;
    double end = 0;
    std::int32_t speaker = 0;

    bool operator==(DiarizedSegment const&) const = default;
};

}
