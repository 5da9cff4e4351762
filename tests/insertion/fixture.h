#pragma once

#include "field_app_client.h"
#include "platform/desktop.h"

#include <string>

namespace tovrelin::test {

// The fixture application's own report, read the way these tests need it.
inline std::string text_of(FieldApp& app, std::string const& field)
{
    auto state = app.field(field);
    return state.is_object() && state.contains("text") ? state["text"].get<std::string>() : std::string("<no report>");
}

inline int count_of(FieldApp& app, char const* what, std::string const& field)
{
    auto report = app.report();
    if (!report.contains(what) || !report[what].contains(field))
        return 0;
    return report[what][field].get<int>();
}

// Focuses the field and waits until the accessibility layer also shows a
// focused element of that kind in the fixture's window in front.
inline bool focus_seen(FieldApp& app, platform::Desktop& desktop, std::string const& field)
{
    if (!app.focus(field, [&](std::uint64_t window) { (void)desktop.windows->activate_window(window); }))
        return false;
    auto role = field == "area" ? platform::ElementRole::TextView : field == "button" ? platform::ElementRole::Other
                                                                                      : platform::ElementRole::Entry;
    auto process = static_cast<std::uint32_t>(app.pid());
    return wait_until([&] {
        auto window = desktop.windows->foreground_window();
        if (!window || desktop.windows->window_process_id(*window) != process)
            return false;
        auto focused = desktop.fields->focused_element(process);
        return focused && focused->focused && focused->role == role && focused->password == (field == "password");
    });
}

}
