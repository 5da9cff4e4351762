#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovrelin::overlay {

struct LogicalSize {
    int width = 0;
    int height = 0;
};

// The canonical style for a name, its aliases included; nothing when unknown.
std::optional<std::string> parse_style(std::string_view name);
// Unknown names get the classic size.
LogicalSize size_for_style(std::string_view style);
std::optional<std::string> parse_phase(std::string_view name);
// Words joined by single spaces, cut to 120 characters.
std::string normalise_message(std::string_view message);

}
