#include "insertion/focus.h"

namespace tovrelin::insertion {

FocusNow read_focus(platform::Desktop& desktop)
{
    FocusNow focus;
    focus.window = desktop.windows->foreground_window();
    if (focus.window) {
        if (std::uint32_t process = desktop.windows->window_process_id(*focus.window); process != 0) {
            auto reading = desktop.fields->read_focused_element(process);
            focus.element = std::move(reading.element);
            focus.element_silent = reading.answer == platform::FocusAnswer::NoAnswer;
        }
    }
    return focus;
}

bool element_moved(std::optional<FocusedElement> const& recorded, platform::ElementId const& now)
{
    if (!recorded || recorded->object_path.empty() || now.object_path.empty())
        return false;
    return recorded->bus_name != now.bus_name || recorded->object_path != now.object_path;
}

}
