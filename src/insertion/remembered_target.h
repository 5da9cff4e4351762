#pragma once

#include "app/dictation_types.h"
#include "app/poisonable_mutex.h"
#include "platform/window_system.h"

#include <optional>

namespace tovrelin::insertion {

// Where the last verified insertion went, for the Enter key.
struct RememberedTarget {
    std::optional<FocusedElement> element;
    platform::WindowId window = 0;
};

// The process-wide slot of the remembered target, behind its own lock. A
// poisoned lock is no error: a new content is dropped and a take finds
// nothing (the slot keeps what it held).
class RememberedTargetSlot {
public:
    void remember(std::optional<RememberedTarget> value);
    std::optional<RememberedTarget> take();

    // For tests that need a poisoned slot.
    PoisonableMutex<std::optional<RememberedTarget>>& lock_for_tests() { return m_slot; }

private:
    PoisonableMutex<std::optional<RememberedTarget>> m_slot;
};

}
