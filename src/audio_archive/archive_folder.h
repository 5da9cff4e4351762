#pragma once

#include "app/result.h"
#include "platform/files_beneath.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

// Where the two audio archives live and how a named file is reached inside
// one without ever leaving it. Every function but the path builders blocks
// on the file system (a blocking-pool thread); several may run at once on one
// folder, and none takes a lock: the file system is the only shared state.
namespace tovrelin::audio_archive {

enum class Archive {
    Meetings = 1, // <data>/Halvenor/MeetingAudio
    Dictations,   // <data>/Halvenor/DictationAudio
};

// The archive's folder path, built without touching the disk; fails
// (appDataDirUnavailable) when the data folder is not known.
Result<std::filesystem::path> archive_folder(std::filesystem::path const& data_dir, Archive archive);
std::filesystem::path meeting_audio_folder_path(std::filesystem::path const& data_dir);

// The folder's canonical path when it is a real folder directly inside its
// canonical parent; nothing when it or its parent does not exist; an error
// when it or its parent (Halvenor) is a link, or it resolves elsewhere.
// Creates nothing.
Result<std::optional<std::filesystem::path>> canonical_audio_folder(std::filesystem::path const& folder);

// The folder held open beneath the data folder once it passed the check
// above, for the calls that act on its files: they stay in it even when
// Halvenor or the folder is replaced by a link afterwards. Nothing when it
// does not exist.
Result<std::optional<platform::FolderBeneath>> hold_audio_folder(std::filesystem::path const& folder);

// Where the folder lies beneath the data folder, for the writers that walk
// to it themselves: {data folder, "Halvenor/<archive>"}.
std::pair<std::filesystem::path, std::filesystem::path> audio_folder_beneath(std::filesystem::path const& folder);

// Creates the folder and its missing parents if needed, then checks it like
// canonical_audio_folder; answers the canonical folder.
Result<std::filesystem::path> ensure_audio_folder(std::filesystem::path const& folder);

// Who asks: decides how a file that cannot be examined is reported, so that
// a read or an existence check is not reported as a failed deletion.
enum class LocateFor {
    Removal = 1, // meetingAudioRemoveFailed
    Reading,     // fileReadFailed
    Lookup,      // meetingAudioDirectoryUnavailable
};

// The canonical path of the regular file `name` directly inside the
// folder, after the name check. Nothing when the folder or the file does not
// exist. A link inside the folder to a file of the same folder is located as
// that file; one that points elsewhere is refused.
Result<std::optional<std::filesystem::path>> locate_audio_file(std::filesystem::path const& folder, std::string_view name, LocateFor purpose);

// Deletes a temporary meeting recording; one never written is fine.
Result<void> remove_temp_recording(std::filesystem::path const& path);

// Deletes what interrupted writes left in both archive folders; run once at
// start-up, before any archive command. Folders that fail their check are
// left alone.
void remove_archive_leftovers(std::filesystem::path const& data_dir);

}
