#pragma once

#include "app/dictation_types.h"
#include "platform/desktop.h"

#include <optional>

namespace tovrelin::insertion {

// The window in front and the element focused in it, read once each.
struct FocusNow {
    std::optional<platform::WindowId> window;
    std::optional<platform::ElementDescription> element;
    // The application did not answer in time: no element is not known.
    bool element_silent = false;
};

FocusNow read_focus(platform::Desktop& desktop);

// Whether the focus has moved from the recorded element to another one. An
// identity that could not be read counts as none: only two readable ones
// can tell.
bool element_moved(std::optional<FocusedElement> const& recorded, platform::ElementId const& now);

}
