#pragma once

// The installed local speech engine: where it lives and the check that comes
// before every run of it. Every function here is a plain blocking call that
// takes no lock, keeps nothing between calls and never writes to disk; call
// it from any thread but the GTK one (a check hashes up to ~2 GB).

#include "app/app_paths.h"
#include "app/result.h"
#include "whisper_install/manifest.h"

#include <filesystem>

namespace tovrelin {

// The verified engine: absolute paths of the executable and the model, handed
// out only after the stored signed manifest verified and both files matched
// it byte for byte. Run the engine from these paths at once; nothing is
// cached, so a later change on disk is found by the next check.
struct WhisperEnginePaths {
    std::filesystem::path executable;
    std::filesystem::path model;
};

// Inside the engine folder.
inline constexpr char const* engine_current = "current";
inline constexpr char const* engine_previous = "previous";
inline constexpr char const* engine_staging = "staging-next";
inline constexpr char const* engine_downloads = "downloads";
inline constexpr char const* engine_executable_name = "tovrelin-whisper";
inline constexpr char const* engine_model_name = "model.bin";
inline constexpr char const* engine_manifest_name = "install.json";
inline constexpr std::uintmax_t installed_manifest_max_bytes = 16384;

// The engine folder, $XDG_DATA_HOME/ai.tovrelin.desktop/whisper. An empty
// AppPaths::engine_dir means the data folder could not be named:
// appDataDirUnavailable. Nothing is created or checked on disk.
Result<std::filesystem::path> whisper_dir(AppPaths const& paths);

struct InstalledManifest {
    Envelope envelope;
    Manifest manifest;
};

// Reads current/install.json, reached from the engine folder's parent without
// following any link, and verifies it. Errors: whisperNotInstalled
// (unreadable, a link, anything but a regular file), localInstallInvalid (over 16,384 bytes or not an envelope),
// then those of verify_manifest_envelope.
Result<InstalledManifest> read_installed_manifest(std::filesystem::path const& engine_dir, ManifestKey const& key);

// True when `name` in the engine's current folder is a regular file of the
// artifact's size and SHA-256, reached from the engine folder's parent
// without following any link. Never an error: a link, a FIFO, a device or a
// file that cannot be read does not match.
bool file_matches_artifact(std::filesystem::path const& engine_dir, char const* name, Artifact const& artifact);

// read_installed_manifest, then the executable against `runtime` and, only
// when it matched, the model against `model`. Error: whisperInstallTampered.
Result<WhisperEnginePaths> verify_installed_files(std::filesystem::path const& engine_dir, ManifestKey const& key);

// The one door to the engine for every local run (dictation, file and
// cloud-audio transcription, meetings, pre-warming): the engine folder, the
// built-in key, then verify_installed_files. Errors: appDataDirUnavailable,
// embeddedPublicKeyInvalid, and those of verify_installed_files.
// Blocks for as long as hashing both files takes (seconds for a large model).
Result<WhisperEnginePaths> resolve_whisper_engine(AppPaths const& paths);

}
