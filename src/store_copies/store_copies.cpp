/*
 * Recognises the store folder's timestamped library copies by their names and deletes them.
 * is_library_copy_name needs one of two prefixes, a stamp that fits a digit-and-dash shape, and a
 * ".json" suffix. purge_library_copies gives that test to the platform's file removal and turns
 * its failure into an app error.
 */
#include "store_copies/store_copies.h"

#include "platform/safe_files.h"

#include <array>

namespace tovrelin::store_copies {

namespace {

// "YYYY-MM-DD-HH-MM-SS": digits where the pattern has a digit.
bool is_stamp(std::string_view text)
{
    constexpr std::string_view shape = "0000-00-00-00-00-00";
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        bool const digit = text[i] >= '0' && text[i] <= '9';
        // A '0' in the shape needs a digit there, and every other place needs a dash itself, so a
        // digit where a dash belongs fails too.
        if (shape[i] == '0' ? !digit : text[i] != '-')
            return false;
    }
    return true;
}

}

bool is_library_copy_name(std::string_view name)
{
    constexpr std::string_view suffix = ".json";
    constexpr std::array<std::string_view, 2> prefixes { "tovrelin-avant-restauration-", "library-illisible-" };
    if (!name.ends_with(suffix))
        return false;
    for (std::string_view prefix : prefixes) {
        // The text between the prefix and the suffix must be exactly the 19-character stamp, so a
        // name with extra text before ".json" is not matched.
        if (name.starts_with(prefix) && is_stamp(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size())))
            return true;
    }
    return false;
}

Result<std::vector<std::string>> purge_library_copies(std::filesystem::path const& store_dir)
{
    auto kept = platform::remove_regular_files_named(store_dir, is_library_copy_name);
    if (!kept)
        return app_error_with_detail("storeCopiesPurgeFailed", "Impossible d’effacer les copies de la bibliothèque.", kept.error().text);
    // The names that could not be removed become the answer; an empty list means every copy went.
    return std::move(kept).value();
}

}
