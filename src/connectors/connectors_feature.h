#pragma once

#include "app/feature.h"

#include <filesystem>

namespace tovrelin::connectors {

// Owner of connector_status, which runs on the blocking pool.
class ConnectorsFeature final : public Feature {
public:
    ConnectorsFeature(FeatureEnvironment& environment, CommandRegistry& registry);

private:
    std::filesystem::path m_resource_dir;
};

}
