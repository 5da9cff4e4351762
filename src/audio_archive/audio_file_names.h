#pragma once

#include "app/result.h"

#include <string>
#include <string_view>

namespace tovrelin::audio_archive {

// What a staged deletion puts before a recording's name.
inline constexpr std::string_view staged_prefix = ".pending-";
inline constexpr std::size_t max_file_name_bytes = 255;

// Refuses (meetingAudioNameRejected) a name that could leave its folder or
// that Windows keeps for a device, so that an archive copied to either system
// holds the same names: empty, longer than 255 bytes, "." or "..", holding
// "/", ":", "\" or NUL, not one plain path component, or a reserved device
// stem (CON, PRN, AUX, NUL, COM1-9, LPT1-9, any letter case). The extension is
// not looked at. Pure.
Result<void> check_audio_file_name(std::string_view name);

std::string staged_name(std::string_view name);

// A file name's bytes as text, each ill-formed UTF-8 sequence becoming one
// U+FFFD. Pure.
std::string file_name_text(std::string_view bytes);

}
