#include "audio_archive/audio_file_names.h"

#include "audio_archive/archive_errors.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace tovrelin::audio_archive {

namespace {

std::string quoted_character(char c)
{
    if (c == '\\')
        return "'\\\\'";
    if (c == '\0')
        return "'\\0'";
    return std::string("'") + c + "'";
}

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

bool is_reserved_device_stem(std::string_view name)
{
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.'))
        stem.remove_suffix(1);
    std::string upper(stem);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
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
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    while (i < bytes.size()) {
        unsigned char const lead = byte(i);
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead < 0x80) {
            text += char(lead);
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        // The longest prefix of a well-formed sequence becomes one
        // replacement character (the maximal subpart).
        std::size_t taken = 1;
        bool whole = length > 0;
        for (std::size_t k = 1; whole && k < length; ++k) {
            unsigned char const lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
            if (i + k >= bytes.size() || byte(i + k) < lo || byte(i + k) > hi) {
                whole = false;
                break;
            }
            ++taken;
        }
        if (whole)
            text.append(bytes.substr(i, length));
        else
            text += "\xEF\xBF\xBD";
        i += taken;
    }
    return text;
}

}
