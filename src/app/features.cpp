#include "app/features.h"

namespace tovrelin {

std::vector<std::unique_ptr<Feature>> build_features(FeatureEnvironment& environment, CommandRegistry& registry, NeighbourServices& services)
{
    (void)environment;
    (void)registry;
    (void)services;
    std::vector<std::unique_ptr<Feature>> features;
    // One line per feature, in start-up order.
    return features;
}

}
