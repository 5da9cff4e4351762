#pragma once

#include "app/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tovrelin::store_copies {

// "tovrelin-avant-restauration-YYYY-MM-DD-HH-MM-SS.json" (made before a
// restore) or "library-illisible-YYYY-MM-DD-HH-MM-SS.json" (an unreadable
// store set aside); each holds a whole library.
bool is_library_copy_name(std::string_view name);

// Deletes those copies from the store folder (regular files only, never
// through a link) and answers the names it could not delete.
Result<std::vector<std::string>> purge_library_copies(std::filesystem::path const& store_dir);

}
