#pragma once

// The resumable, verified download of one engine artifact into the engine
// folder's `downloads`: what arrived stays as "<sha256>.part", the next
// attempt asks only for the rest, and a file is handed out only once its size
// and SHA-256 equal the signed ones, as "<sha256>.verified".

#include "app/app_handle.h"
#include "app/result.h"
#include "platform/http_client.h"
#include "platform/install_disk.h"
#include "whisper_install/manifest.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tovrelin {

inline constexpr char const* whisper_progress_event = "whisper-install-progress";

// What one installation shares between its requests.
struct DownloadTools {
    platform::HttpClient& http;
    platform::InstallDisk& disk;
    AppHandle& app; // receives the progress events
};

// "<lower-case sha256>.part" and ".verified" in the download folder.
std::filesystem::path partial_download_path(std::filesystem::path const& engine_dir, Artifact const& artifact);
std::filesystem::path verified_download_path(std::filesystem::path const& engine_dir, Artifact const& artifact);

// True when the file (a download or a staged copy, in folders of our own) is
// a regular file of the artifact's size and SHA-256.
bool file_is_artifact(std::filesystem::path const& path, Artifact const& artifact);

// {"artifact","receivedBytes","totalBytes"}, the payload of the progress event.
Json download_progress(std::string_view label, std::uint64_t received, std::uint64_t total);

// Downloads `artifact` (label "runtime" or "model", used only in the events)
// and answers the path of its verified file. A verified file already there,
// or a partial file of the whole signed size that matches, is answered
// without a request. Blocks on the network and the disk for as long as the
// download takes: run it on a worker. Errors: the download codes
// (downloadDirUnavailable … downloadPromoteFailed), none with a detail.
Result<std::filesystem::path> download_whisper_artifact(std::filesystem::path const& engine_dir, std::string_view label, Artifact const& artifact, DownloadTools const& tools);

}
