/*
 * Declares one error constructor per microphone code. Those taking a string_view attach it as the
 * error's detail.
 */
#pragma once

#include "app/app_error.h"

#include <string_view>

namespace tovrelin::microphone_errors {

AppError unavailable();
AppError configuration_failed(std::string_view detail);
AppError format_unsupported(std::string_view format_name);
AppError capture_failed(std::string_view detail);
AppError start_failed(std::string_view detail);
// Used when the capture thread itself cannot be created.
AppError capture_unavailable(std::string_view detail);
AppError stopped_while_starting();
// A capture that stopped delivering after it started (stream error or stall).
AppError capture_interrupted(std::string_view detail);
AppError list_failed(std::string_view detail);
AppError order_unavailable();
AppError test_unavailable();
AppError test_already_running();

}
