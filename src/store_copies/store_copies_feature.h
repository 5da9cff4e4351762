#pragma once

#include "app/feature.h"

#include <filesystem>

namespace tovrelin::store_copies {

// Owner of purge_store_copies, which runs on the blocking pool. It takes no
// path: only the store folder's own copies can be reached.
class StoreCopiesFeature final : public Feature {
public:
    StoreCopiesFeature(FeatureEnvironment& environment, CommandRegistry& registry);

private:
    std::filesystem::path m_store_dir;
};

}
