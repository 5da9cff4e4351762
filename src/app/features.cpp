#include "app/features.h"

#include "platform/linux/secret_service_store.h"
#include "secrets/secrets_feature.h"
#include "microphone/microphone_feature.h"
#include "platform/linux/pulse_audio.h"

namespace tovrelin {

std::vector<std::unique_ptr<Feature>> build_features(FeatureEnvironment& environment, CommandRegistry& registry, NeighbourServices& services)
{
    std::vector<std::unique_ptr<Feature>> features;
    // One line per feature, in start-up order.
    features.push_back(std::make_unique<secrets::SecretsFeature>(registry, platform::make_secret_service_store()));
    features.push_back(std::make_unique<MicrophoneFeature>(environment, registry, services, platform::make_pulse_audio_backend()));
    return features;
}

}
