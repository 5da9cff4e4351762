#pragma once

#include "app/features.h"
#include "platform/opener.h"

#include <memory>

namespace tovrelin {

// Owner of the engine commands that download nothing: whisper_model_status,
// remove_whisper_model (behind the shared busy guard), prewarm_whisper_model
// and open_whisper_model_manager.
class WhisperInstallFeature final : public Feature {
public:
    // `opener` shows the engine folder: the desktop's default handler, or a
    // test's own.
    WhisperInstallFeature(FeatureEnvironment& environment, CommandRegistry& registry, NeighbourServices& services, std::unique_ptr<platform::Opener> opener);

private:
    AppPaths m_paths;
    std::unique_ptr<platform::Opener> m_opener;
};

}
