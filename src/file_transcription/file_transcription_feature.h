#pragma once

#include "app/feature.h"

namespace tovrelin::file_transcription {

// Owner of transcribe_audio_file and cancel_file_transcription.
class FileTranscriptionFeature final : public Feature {
public:
    FileTranscriptionFeature(FeatureEnvironment& environment, CommandRegistry& registry);

private:
    AppPaths m_paths;
};

}
