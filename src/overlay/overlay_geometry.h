#pragma once

#include "overlay/overlay_positions.h"
#include "overlay/overlay_style.h"
#include "platform/overlay_window.h"

#include <optional>
#include <string>
#include <vector>

namespace tovrelin::overlay {

// "screen-<x>-<y>" for a monitor without a name.
std::string screen_key(platform::Monitor const& monitor);

// The first monitor holding the point, with half-open bounds.
std::optional<platform::Monitor> monitor_at(std::vector<platform::Monitor> const& monitors, platform::ScreenPoint point);

struct PhysicalSize {
    int width = 0;
    int height = 0;
};
PhysicalSize physical_size(LogicalSize size, double scale);

// Top-left corner of the overlay on that monitor: the saved place, else
// centred 24 px above the work area's bottom.
platform::ScreenPoint place_on(platform::Monitor const& monitor, LogicalSize size, NormalizedPosition const* saved);

// The place to remember for an overlay whose top-left is at `at`: snapped to
// an edge its centre is within 65 px of, else free fractions.
NormalizedPosition position_to_save(platform::Monitor const& monitor, LogicalSize size, platform::ScreenPoint at);

}
