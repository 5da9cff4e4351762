#pragma once

#include "app/feature.h"
#include "platform/install_disk.h"
#include "platform/opener.h"
#include "whisper_install/install.h"

#include <memory>

namespace tovrelin {

// The guard sequence of remove_whisper_model, then the removal: refused while
// an installation, a local dictation, a meeting or a file transcription runs.
// Holds engine_gate, and dictation_engine for the whole removal.
Result<void> remove_whisper_model(HalvenorState& state, AppPaths const& paths);

// Owner of the engine commands: install_whisper_model, whisper_model_status,
// remove_whisper_model, prewarm_whisper_model and open_whisper_model_manager.
class WhisperInstallFeature final : public Feature {
public:
    // `opener` shows the engine folder: the desktop's default handler, or a
    // test's own. `client` is how installations reach the web service.
    WhisperInstallFeature(FeatureEnvironment& environment, CommandRegistry& registry, std::unique_ptr<platform::Opener> opener,
        EngineClientSettings client = {});

private:
    AppPaths m_paths;
    std::unique_ptr<platform::Opener> m_opener;
    EngineClientSettings m_client;
    std::unique_ptr<platform::InstallDisk> m_disk;
};

}
