#pragma once

#include "app/command_registry.h"
#include "app/features.h"
#include "app/neighbour_services.h"
#include "platform/desktop.h"

#include <memory>

namespace tovrelin::field_context {

// Registers `focused_application` and `capture_field_context` and provides
// the foreground-target seams of the dictation starts.
class FieldContextFeature final : public Feature {
public:
    FieldContextFeature(std::shared_ptr<platform::Desktop> desktop, CommandRegistry& registry, NeighbourServices& services);

private:
    std::shared_ptr<platform::Desktop> m_desktop;
};

}
