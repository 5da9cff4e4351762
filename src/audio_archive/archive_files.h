#pragma once

#include "app/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The operations of the archive commands, over an archive folder path (either
// archive). Each blocks on the file system (a blocking-pool thread) and takes
// no lock; a failed operation leaves the archive as it was. Every one may be
// repeated: asking for what is already done succeeds.
namespace tovrelin::audio_archive {

// Whether `name` is a recording in the folder; a missing folder is false.
Result<bool> audio_file_exists(std::filesystem::path const& folder, std::string_view name);

// Deletes the recording; a missing one is fine.
Result<void> remove_audio_file(std::filesystem::path const& folder, std::string_view name);

// Moves the recording aside under its staged name, never over an existing
// staged file of that name (refused, nothing moved). Missing is fine.
Result<void> stage_audio_file(std::filesystem::path const& folder, std::string_view name);
// Deletes the staged form; nothing staged is fine.
Result<void> commit_staged_audio(std::filesystem::path const& folder, std::string_view name);
// Moves the staged form back, never over a recording that appeared under the
// name since (refused, both stay). Nothing staged is fine.
Result<void> rollback_staged_audio(std::filesystem::path const& folder, std::string_view name);

// The names staged for deletion, without their prefix, in byte order.
Result<std::vector<std::string>> list_staged_audio(std::filesystem::path const& folder);
// The recordings (regular files with a valid name, neither staged nor
// temporary), in byte order.
Result<std::vector<std::string>> list_audio_files(std::filesystem::path const& folder);

// Copies the recording to the place the user chose, through a temporary
// file beside it; a destination that is the recording itself (or a link to
// it) is refused and the recording stays whole.
Result<void> export_audio_file(std::filesystem::path const& folder, std::string_view name, std::filesystem::path const& destination);

// The recording's bytes.
Result<std::vector<std::uint8_t>> read_audio_file(std::filesystem::path const& folder, std::string_view name);

}
