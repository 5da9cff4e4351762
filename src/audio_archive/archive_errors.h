#pragma once

#include "app/app_error.h"

#include <filesystem>
#include <string_view>

// The error records of both audio archives. The dictation archive has no
// codes of its own: the front end translates these by code.
namespace tovrelin::audio_archive::errors {

AppError data_folder_unavailable();
// The folder cannot be read or reached; no detail, or the given one.
AppError folder_unavailable();
AppError folder_unavailable(std::string_view detail);
AppError folder_unavailable(std::filesystem::path const& path, std::string_view failure);
AppError folder_is_link();
AppError folder_outside_data_folder();
AppError file_outside_folder(std::string_view detail);
AppError name_rejected(std::string_view name, std::string_view reason);
AppError not_a_file(std::filesystem::path const& path);
AppError remove_failed(std::string_view detail);
AppError temporary_remove_failed(std::filesystem::path const& path, std::string_view failure);
AppError store_failed(std::filesystem::path const& path, std::string_view failure);
AppError file_not_found(std::string_view name);
AppError read_failed(std::filesystem::path const& path, std::string_view failure);

// What a command answers when its blocking work could not deliver a result.
AppError task_failed(std::string_view failure);

// path + " : " + failure, the detail form of most archive errors.
std::string path_detail(std::filesystem::path const& path, std::string_view failure);

}
