#pragma once

#include "platform/safe_files.h"

#include <filesystem>
#include <string>
#include <string_view>

// Where the page's downloads land: the desktop's download folder, under the
// name the page suggested, written under a temporary name first and never
// over a file that is already there.
namespace tovrelin::shell {

// The last path component of the suggested name without control characters;
// "download" when nothing usable is left ("", ".", "..").
std::string download_file_name(std::string_view suggested);

// "name.ext" → "name (n).ext"; a name without extension gets " (n)" at its end.
std::string numbered_file_name(std::string const& name, int n);

// A fresh temporary path in `folder` for the download of `name`; creates the
// folder when it is missing.
platform::FileResult<std::filesystem::path> download_temporary_path(std::filesystem::path const& folder, std::string const& name);

// Gives the whole temporary file its name in `folder`: `name`, else the
// first free "name (1)", "name (2)"… (at most 999). The final path.
platform::FileResult<std::filesystem::path> publish_download(std::filesystem::path const& temporary, std::filesystem::path const& folder,
    std::string const& name);

}
