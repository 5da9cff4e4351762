#pragma once

#include "app/feature.h"

#include <functional>
#include <optional>

namespace tovrelin::capabilities {

struct RuntimeCapabilities {
    bool global_shortcuts;
    bool meeting_diarization;
};

// {"platform":"linux",…} with the keys in the order the front end's type lists them.
Json runtime_capabilities_json(RuntimeCapabilities const& capabilities);

// Owner of runtime_capabilities. The desktop is asked once, on the first call
// (on the serial command thread), and the answer kept for the process: the X
// display does not come and go under a running program. The diarization
// engine is asked on every call; its loader keeps its own once-only outcome.
class CapabilitiesFeature final : public Feature {
public:
    CapabilitiesFeature(CommandRegistry& registry, std::function<bool()> global_shortcuts_available, std::function<bool()> meeting_diarization_available);

private:
    std::function<bool()> m_global_shortcuts_available;
    std::function<bool()> m_meeting_diarization_available;
    std::optional<bool> m_global_shortcuts;
};

}
