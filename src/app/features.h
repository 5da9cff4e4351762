#pragma once

#include "app/app_handle.h"
#include "app/app_paths.h"
#include "app/command_registry.h"
#include "app/halvenor_state.h"
#include "app/neighbour_services.h"
#include "app/runtime.h"

#include <memory>
#include <vector>

namespace tovrelin {

// What every feature may be built with.
struct FeatureEnvironment {
    AppPaths paths;
    HalvenorState& state;
    AppHandle& app;
    Runtime& runtime;
};

// A feature's owner: built once by start-up, alive until exit.
class Feature {
public:
    virtual ~Feature() = default;
};

// Builds every feature in a fixed order; each registers its command bodies and
// fills the neighbour seams it provides. Builds nothing that talks to the
// desktop: connections are made by the commands that need them.
std::vector<std::unique_ptr<Feature>> build_features(FeatureEnvironment& environment, CommandRegistry& registry, NeighbourServices& services);

}
