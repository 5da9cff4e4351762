#pragma once

#include "app/json.h"
#include "app/result.h"
#include "platform/http_client.h"
#include "shell/update_answer.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The shell's updater: asks the update endpoint for a newer version, fetches
// its package, checks the package's signature, and puts it in place. Its
// failure texts carry the words the page sorts failures by: "signature" for
// a package that does not verify, "download" or "timed out" for the
// transfer, and none of them for an installation that cannot be replaced.
namespace tovrelin::shell {

struct UpdaterSettings {
    std::string endpoint; // with {{target}}, {{arch}} and {{current_version}}
    std::string pubkey;   // Base64 of the minisign public key file; empty: nothing verifies
    std::string current_version;
    platform::HttpTrust trust;
    std::string user_agent;
};

// The offer when its version is newer than the running one; nothing when the
// endpoint has none (204) or offers a version that is not newer. Blocks.
Result<std::optional<UpdateOffer>, std::string> check_for_update(UpdaterSettings const& settings, std::chrono::milliseconds timeout);

// The page's view of the download: {"event": "Started", "data":
// {"contentLength": n}} (no length when the answer names none), {"event":
// "Progress", "data": {"chunkLength": n}} for every 128 KiB or so, then
// {"event": "Finished"}.
using DownloadEvents = std::function<void(Json const& event)>;

// Fetches the offer's package into `file`, reporting each step; stops when
// `cancelled` turns true. The failure's text. Blocks.
std::optional<std::string> download_update(UpdaterSettings const& settings, UpdateOffer const& offer, std::filesystem::path const& file,
    std::chrono::milliseconds timeout, DownloadEvents const& events, std::atomic<bool> const& cancelled);

// Checks the downloaded package against the offer's signature and the
// configured key; the refusal's text. Blocks.
std::optional<std::string> verify_update(UpdaterSettings const& settings, UpdateOffer const& offer, std::filesystem::path const& file);

struct InstallPlaces {
    std::filesystem::path executable;   // the running program, resolved
    std::filesystem::path download_dir; // where a package that cannot be put in place is kept
    // Shows the kept package in the file manager; its failure is ignored.
    std::function<void(std::filesystem::path const&)> reveal;
};

// Puts a verified package in place when the running installation is the
// user's; otherwise keeps it in the download folder, shows it and fails with
// a text asking to install it by hand. Blocks.
std::optional<std::string> install_update(UpdateOffer const& offer, std::filesystem::path const& file, InstallPlaces const& places);

// The whole of it in a fresh private `folder`: download, verification (before
// anything touches the installation), installation. The failure's text.
std::optional<std::string> download_and_install_update(UpdaterSettings const& settings, UpdateOffer const& offer, std::filesystem::path const& folder,
    std::chrono::milliseconds timeout, DownloadEvents const& events, std::atomic<bool> const& cancelled, InstallPlaces const& places);

// The text of the refusal for an installation the user cannot replace.
extern char const* const update_managed_by_system_text;

}
