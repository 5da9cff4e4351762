#include "insertion/remembered_target.h"

#include <utility>

namespace tovrelin::insertion {

void RememberedTargetSlot::remember(std::optional<RememberedTarget> value)
{
    if (auto slot = m_slot.lock())
        **slot = std::move(value);
}

std::optional<RememberedTarget> RememberedTargetSlot::take()
{
    auto slot = m_slot.lock();
    if (!slot)
        return std::nullopt;
    return std::exchange(**slot, std::nullopt);
}

}
