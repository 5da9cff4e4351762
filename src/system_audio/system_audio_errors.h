#pragma once

#include "app/app_error.h"

#include <cstdint>
#include <string_view>

// The error records of the system-audio capture.
namespace tovrelin::system_audio::errors {

// systemAudioCaptureFailed, with the failure's text as detail.
AppError capture_failed(std::string_view detail);
// systemAudioNoOutputDevice, with the sound server's text as detail.
AppError no_output_device(std::string_view detail);
// systemAudioFormatUnsupported: "étiquette {tag}, {bits} bits".
AppError format_unsupported(std::uint16_t tag, std::uint16_t bits);

}
