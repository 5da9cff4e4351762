#pragma once

#include "app/command_registry.h"
#include "app/feature.h"

#include <memory>
#include <vector>

namespace tovrelin {

// Every feature of the program, alive until this goes; destroyed in the
// reverse order of their construction, so that each outlives the features
// that were handed its interfaces.
class FeatureSet {
public:
    FeatureSet() = default;
    FeatureSet(FeatureSet&&) = default;
    FeatureSet& operator=(FeatureSet&&) = delete;
    ~FeatureSet();

    // Takes the feature and answers it, for the features built after it.
    template<typename T>
    T& add(std::unique_ptr<T> feature)
    {
        T& added = *feature;
        m_features.push_back(std::move(feature));
        return added;
    }

private:
    std::vector<std::unique_ptr<Feature>> m_features;
};

// Builds every feature in a fixed order; each registers its command bodies
// and is handed the interfaces of the features it calls. Builds nothing that
// talks to the desktop: connections are made by the commands that need them.
FeatureSet build_features(FeatureEnvironment& environment, CommandRegistry& registry);

}
