#pragma once

#include "app/app_handle.h"
#include "app/app_paths.h"
#include "app/command_registry.h"
#include "app/halvenor_state.h"
#include "app/runtime.h"

namespace tovrelin {

// What every feature may be built with.
struct FeatureEnvironment {
    AppPaths paths;
    HalvenorState& state;
    AppHandle& app;
    Runtime& runtime;
};

// A feature's owner: built once by the composition root (src/program), alive
// until exit. A feature that others call implements their small interface,
// declared in its own folder, and the composition root hands it to them.
class Feature {
public:
    virtual ~Feature() = default;
};

}
