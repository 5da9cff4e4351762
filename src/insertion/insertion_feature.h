#pragma once

#include "app/command_registry.h"
#include "app/feature.h"
#include "insertion/insertion.h"
#include "insertion/remembered_target.h"
#include "platform/desktop.h"

#include <cstdint>
#include <memory>

namespace tovrelin::insertion {

// The body of `insert_text`: takes the target recorded by the last dictation
// start (leaving the slot empty, so that each start serves one insertion) and
// inserts into it, or into no target. insertionTargetUnavailable when the
// slot's lock is poisoned.
Result<InsertionResult> insert_into_dictation_target(HalvenorState& state, InsertionContext& context, InsertionRequest const& request);

// Registers `insert_text`, `reinsert_text` and `press_enter` and owns the
// remembered target.
class InsertionFeature final : public Feature {
public:
    InsertionFeature(std::shared_ptr<platform::Desktop> desktop, CommandRegistry& registry, std::uint32_t own_process_id, Pause const& pause);

private:
    std::shared_ptr<platform::Desktop> m_desktop;
    std::shared_ptr<RememberedTargetSlot> m_remembered = std::make_shared<RememberedTargetSlot>();
};

}
