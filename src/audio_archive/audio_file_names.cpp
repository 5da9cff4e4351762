/*
 * Checks recording file names before they become paths in an archive folder, builds the name a
 * staged deletion uses, and turns raw name bytes into text. check_audio_file_name runs the cheap
 * byte tests first, then a path-parsing test and a device-name test. It returns the first
 * rejection with its reason.
 */
#include "audio_archive/audio_file_names.h"

#include "audio_archive/archive_errors.h"
#include "text/ascii.h"
#include "text/utf8.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace tovrelin::audio_archive {

namespace {

// Renders the offending character for the rejection reason. Backslash and NUL get escaped forms so
// the message stays printable; NUL shows as '\0' rather than a raw zero byte.
std::string quoted_character(char c)
{
    if (c == '\\')
        return "'\\\\'";
    if (c == '\0')
        return "'\\0'";
    return std::string("'") + c + "'";
}

// True only when the name parses to exactly one component, with no root, whose native text equals
// the whole name. Any name the path type reads differently from its bytes therefore fails.
bool is_one_plain_component(std::string_view name)
{
    std::filesystem::path const path { std::string(name) };
    if (path.has_root_name() || path.has_root_directory())
        return false;
    auto component = path.begin();
    if (component == path.end() || component->native() != name || *component == "." || *component == "..")
        return false;
    return std::next(component) == path.end();
}

// Only the part before the first dot counts, with trailing spaces and dots trimmed, so "con .txt"
// and "Nul." both match. COM0 and LPT0 fall outside the 1-9 digit test and pass.
bool is_reserved_device_stem(std::string_view name)
{
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.'))
        stem.remove_suffix(1);
    std::string const upper = text::ascii_upper(stem);
    static constexpr std::array<std::string_view, 4> plain { "CON", "PRN", "AUX", "NUL" };
    if (std::find(plain.begin(), plain.end(), upper) != plain.end())
        return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' && upper[3] <= '9';
}

}

Result<void> check_audio_file_name(std::string_view name)
{
    if (name.empty())
        return errors::name_rejected(name, "nom vide");
    if (name.size() > max_file_name_bytes)
        return errors::name_rejected(name, std::to_string(name.size()) + " octets, la limite est de " + std::to_string(max_file_name_bytes));
    if (name == "." || name == "..")
        return errors::name_rejected(name, "désigne un dossier, pas un fichier");
    if (auto forbidden = name.find_first_of(std::string_view("/:\\\0", 4)); forbidden != std::string_view::npos)
        return errors::name_rejected(name, "caractère interdit " + quoted_character(name[forbidden]));
    if (!is_one_plain_component(name))
        return errors::name_rejected(name, "n'est pas un composant de chemin simple");
    if (is_reserved_device_stem(name))
        return errors::name_rejected(name, "nom de périphérique réservé");
    return {};
}

std::string staged_name(std::string_view name)
{
    return std::string(staged_prefix) + std::string(name);
}

std::string file_name_text(std::string_view bytes)
{
    return text::code_points_to_utf8(text::decode_utf8_lossy(bytes));
}

}
