#pragma once

#include "app/dictation_types.h"
#include "platform/desktop.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrelin::field_context {

// A window title is kept to this many UTF-16 units.
constexpr std::size_t title_limit_units = 511;

enum class FocusedElementCapture : std::uint8_t {
    Skip = 1,
    Record,
};

// The file name of an image path: what follows its last '/' or '\', letter
// case kept; nothing when that is empty.
std::optional<std::string> executable_of_image_path(std::string_view path);

// The file name of the process's executable, or nothing (process 0, gone, or
// not readable).
std::optional<std::string> process_executable_name(platform::WindowSystem& windows, std::uint32_t process_id);

// The accessible identity of the element that has the keyboard focus in the
// window in front now, or nothing.
std::optional<FocusedElement> read_focused_element_id(platform::Desktop& desktop);

// The window in front with its title, process and executable and, when
// asked, its focused element; nothing only when no window is in front.
std::optional<CapturedTarget> capture_foreground_target(platform::Desktop& desktop, FocusedElementCapture element);

FocusedApplication focused_application_of_target(CapturedTarget const& target);

}
