#pragma once

#include "app/app_error.h"

#include <string_view>

// The error records of meeting capture that only it raises.
namespace tovrelin::meeting_capture::errors {

AppError source_unsupported(std::string_view source);
AppError installation_running();
// The start's and the cancel's wordings differ.
AppError finalizing_on_start();
AppError finalizing_on_cancel();
AppError dictation_running();
AppError cloud_dictation_running();
AppError file_transcription_running();
AppError already_recording();
AppError id_rejected();
AppError temp_create_failed(std::string_view detail);
AppError temp_write_failed(std::string_view detail);
AppError not_running();
AppError stop_failed(std::string_view failure);
AppError no_system_audio();
AppError no_audio();
AppError audio_exists();
AppError audio_store_failed(std::string_view detail);
AppError samples_lost(bool system_audio);

}
