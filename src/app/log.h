#pragma once

#include <string_view>

namespace tovrelin {

// One diagnostic line on standard error: "[tag] text". Any thread; lines of
// different threads never interleave.
void log_line(std::string_view tag, std::string_view text);

}
