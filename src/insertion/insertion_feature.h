#pragma once

#include "app/command_registry.h"
#include "app/features.h"
#include "app/neighbour_services.h"
#include "insertion/insertion.h"
#include "insertion/remembered_target.h"
#include "platform/desktop.h"

#include <cstdint>
#include <memory>

namespace tovrelin::insertion {

// Registers `insert_text`, `reinsert_text` and `press_enter`, fills the
// insertion seam of the busy guards and owns the remembered target. The
// services must outlive the registry's command bodies.
class InsertionFeature final : public Feature {
public:
    InsertionFeature(std::shared_ptr<platform::Desktop> desktop, CommandRegistry& registry, NeighbourServices& services, std::uint32_t own_process_id, Pause pause);

private:
    std::shared_ptr<platform::Desktop> m_desktop;
    std::shared_ptr<RememberedTargetSlot> m_remembered = std::make_shared<RememberedTargetSlot>();
};

}
