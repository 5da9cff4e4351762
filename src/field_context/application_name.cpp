#include "field_context/application_name.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace tovrelin::field_context {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

// "org.xfce.mousepad" also answers to "mousepad".
std::string_view last_component(std::string_view id)
{
    std::size_t const dot = id.find_last_of('.');
    return dot == std::string_view::npos ? id : id.substr(dot + 1);
}

}

std::string application_name(std::vector<platform::DesktopEntry> const& entries, std::optional<platform::WindowClass> const& window_class,
    std::optional<std::string> const& executable)
{
    std::vector<std::string_view> classes;
    if (window_class) {
        for (std::string_view name : { std::string_view(window_class->class_name), std::string_view(window_class->instance) })
            if (!name.empty())
                classes.push_back(name);
    }
    auto first = [&](auto matches) -> platform::DesktopEntry const* {
        auto found = std::find_if(entries.begin(), entries.end(), matches);
        return found == entries.end() ? nullptr : &*found;
    };
    auto named = [&](auto const& field) {
        return [&, field](platform::DesktopEntry const& entry) {
            return std::any_of(classes.begin(), classes.end(), [&](std::string_view name) { return !field(entry).empty() && same_ignoring_case(field(entry), name); });
        };
    };
    platform::DesktopEntry const* entry = first(named([](platform::DesktopEntry const& e) -> std::string_view { return e.startup_wm_class; }));
    if (!entry)
        entry = first(named([](platform::DesktopEntry const& e) -> std::string_view { return e.id; }));
    if (!entry)
        entry = first(named([](platform::DesktopEntry const& e) -> std::string_view { return last_component(e.id); }));
    if (!entry && executable && !executable->empty())
        entry = first([&](platform::DesktopEntry const& e) { return e.exec_program == *executable || e.try_exec_program == *executable; });
    if (entry)
        return entry->name;
    if (!classes.empty())
        return std::string(classes.front());
    return executable.value_or(std::string());
}

}
