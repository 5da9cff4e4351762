#pragma once

// install_whisper_model: the guards, the signed manifest, the two verified
// downloads, the activation of the staged installation and the final check.

#include "app/app_handle.h"
#include "app/app_paths.h"
#include "app/halvenor_state.h"
#include "app/result.h"
#include "platform/http_client.h"
#include "platform/install_disk.h"
#include "whisper_install/engine_commands.h"
#include "whisper_install/manifest.h"

#include <filesystem>
#include <string>

namespace tovrelin {

inline constexpr std::size_t manifest_answer_max_bytes = 16384;

// How this program's installation client reaches the web service.
struct EngineClientSettings {
    std::string user_agent; // "Tovrelin-Linux/<version>"
    platform::HttpTrust trust;
};

// The client of one installation: 20 s to connect, 30 min per request, no
// redirect followed. Nothing when the transport cannot start.
std::unique_ptr<platform::HttpClient> make_installation_client(EngineClientSettings const& settings);

struct InstallRequest {
    std::string backend_url;
    std::string variant;
    std::string locale;
};

// The whole installation, answering "ready" with the installed manifest's
// variant and model id. Blocks for as long as it takes (minutes for a large
// model): run it on a worker. `whisper_installing` is set from the guards
// until the answer.
Result<WhisperModelStatus> install_whisper_model(HalvenorState& state, AppPaths const& paths, InstallRequest const& request,
    EngineClientSettings const& settings, platform::InstallDisk& disk, AppHandle& app);

// Assembles `staging-next` from the two verified downloads and the served
// envelope, checks it against the manifest, and swaps it in as `current`
// in one step where the file system can, the old installation put back when
// a swap fails.
Result<void> activate_staged_install(std::filesystem::path const& engine_dir, Envelope const& envelope, Manifest const& manifest,
    std::filesystem::path const& runtime_download, std::filesystem::path const& model_download, platform::InstallDisk& disk);

}
