#pragma once

#include "app/feature.h"
#include "platform/opener.h"

#include <memory>

namespace tovrelin {

// The guard sequence of remove_whisper_model, then the removal: refused while
// an installation, a local dictation, a meeting or a file transcription runs.
// Holds engine_gate, and dictation_engine for the whole removal.
Result<void> remove_whisper_model(HalvenorState& state, AppPaths const& paths);

// Owner of the engine commands that download nothing: whisper_model_status,
// remove_whisper_model, prewarm_whisper_model and open_whisper_model_manager.
class WhisperInstallFeature final : public Feature {
public:
    // `opener` shows the engine folder: the desktop's default handler, or a
    // test's own.
    WhisperInstallFeature(FeatureEnvironment& environment, CommandRegistry& registry, std::unique_ptr<platform::Opener> opener);

private:
    AppPaths m_paths;
    std::unique_ptr<platform::Opener> m_opener;
};

}
