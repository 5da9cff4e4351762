#include "field_context/foreground_target.h"

#include "field_context/application_name.h"
#include "field_context/field_snapshot.h"

#include "text/utf16.h"

namespace tovrelin::field_context {

std::optional<std::string> executable_of_image_path(std::string_view path)
{
    std::size_t separator = path.find_last_of("/\\");
    std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    if (name.empty())
        return std::nullopt;
    return std::string(name);
}

std::optional<std::string> process_executable_name(platform::WindowSystem& windows, std::uint32_t process_id)
{
    if (process_id == 0)
        return std::nullopt;
    auto path = windows.process_image_path(process_id);
    if (!path)
        return std::nullopt;
    return executable_of_image_path(*path);
}

std::optional<FocusedElement> read_focused_element_id(platform::Desktop& desktop)
{
    auto focused = focused_element_in_front(desktop);
    if (!focused)
        return std::nullopt;
    return FocusedElement { focused->description.id.bus_name, focused->description.id.object_path };
}

std::optional<CapturedTarget> capture_foreground_target(platform::Desktop& desktop, FocusedElementCapture element)
{
    auto window = desktop.windows->foreground_window();
    if (!window)
        return std::nullopt;
    CapturedTarget target;
    target.window = *window;
    target.title = text::first_utf16_units(desktop.windows->window_title(*window), title_limit_units);
    target.process_id = desktop.windows->window_process_id(*window);
    target.executable = process_executable_name(*desktop.windows, target.process_id);
    target.application = application_name(desktop.applications ? desktop.applications->entries() : std::vector<platform::DesktopEntry> {},
        desktop.windows->window_class(*window), target.executable);
    if (element == FocusedElementCapture::Record && target.process_id != 0) {
        if (auto focused = desktop.fields->focused_element(target.process_id))
            target.element = FocusedElement { focused->id.bus_name, focused->id.object_path };
    }
    return target;
}

FocusedApplication focused_application_of_target(CapturedTarget const& target)
{
    return FocusedApplication { target.application, target.executable };
}

}
