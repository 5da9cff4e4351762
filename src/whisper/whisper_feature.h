#pragma once

#include "app/features.h"
#include "whisper/local_dictation.h"

#include <memory>

namespace tovrelin::whisper {

// Local dictation: the commands start_dictation, stop_dictation and
// cancel_dictation, and the dictation body seams of the busy guards.
class WhisperFeature final : public Feature {
public:
    WhisperFeature(CommandRegistry& registry, NeighbourServices& services, DictationNeighbours neighbours);

private:
    std::shared_ptr<LocalDictation> m_dictation;
};

}
