#pragma once

#include <optional>
#include <string>

namespace tovrelin::platform {

// One monitor as the window system reports it, in physical pixels.
struct Monitor {
    std::optional<std::string> name;
    int x = 0, y = 0, width = 0, height = 0;
    int work_x = 0, work_y = 0, work_width = 0, work_height = 0;
    double scale = 1.0;
};

// A point of the desktop, in physical pixels.
struct ScreenPoint {
    int x = 0, y = 0;
    bool operator==(ScreenPoint const&) const = default;
};

}
