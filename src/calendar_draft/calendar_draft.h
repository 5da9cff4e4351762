#pragma once

#include "app/result.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace tovrelin::calendar_draft {

// 1 to 96 bytes of ASCII letters, digits, "-", "." and "_", not starting with
// "." and ending in ".ics" in any letter case.
bool is_valid_draft_name(std::string_view name);

// Deletes every file of `folder` last written more than a day before `now`;
// entries it cannot read, folders and failed deletions are left alone.
void sweep_old_drafts(std::filesystem::path const& folder, std::filesystem::file_time_type now);

// Checks the name and the size, makes `temp_dir` and its "calendar-drafts"
// folder private to this user, sweeps old drafts and writes `content` to a
// new file of that folder whose name starts with a random part before
// `file_name`, so that no other process can guess or plant it. Answers the
// file written. calendarDraftRejected or calendarDraftWriteFailed. Blocks on
// the file system.
Result<std::filesystem::path> write_calendar_draft(std::filesystem::path const& temp_dir, std::string const& file_name, std::string const& content);

}
