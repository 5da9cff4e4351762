#include "app/features.h"

#include "platform/linux/secret_service_store.h"
#include "secrets/secrets_feature.h"

namespace tovrelin {

std::vector<std::unique_ptr<Feature>> build_features(FeatureEnvironment& environment, CommandRegistry& registry, NeighbourServices& services)
{
    (void)environment;
    (void)registry;
    (void)services;
    std::vector<std::unique_ptr<Feature>> features;
    // One line per feature, in start-up order.
    features.push_back(std::make_unique<secrets::SecretsFeature>(registry, platform::make_secret_service_store()));
    return features;
}

}
