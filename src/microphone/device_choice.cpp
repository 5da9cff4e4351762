#include "microphone/device_choice.h"

#include "app/log.h"
#include "microphone/microphone_errors.h"

#include <algorithm>
#include <optional>

namespace tovrelin {

namespace {

// Decodes the code point at `at` (valid UTF-8 assumed; a bad byte counts as
// one non-space unit).
std::pair<char32_t, std::size_t> code_point_at(std::string const& s, std::size_t at)
{
    auto const c = static_cast<unsigned char>(s[at]);
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > s.size())
        return { 0xFFFD, 1 };
    char32_t cp = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t i = 1; i < length; ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
    return { cp, length };
}

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trim_white_space(std::string const& s)
{
    std::size_t begin = 0;
    std::size_t end = 0; // one past the last non-space code point
    bool seen = false;
    for (std::size_t at = 0; at < s.size();) {
        auto [cp, length] = code_point_at(s, at);
        if (!is_white_space(cp)) {
            if (!seen)
                begin = at;
            seen = true;
            end = at + length;
        }
        at += length;
    }
    return seen ? s.substr(begin, end - begin) : std::string();
}

std::optional<platform::AudioInputDevice> default_device(platform::AudioConnection* connection)
{
    if (!connection)
        return std::nullopt;
    auto device = connection->default_input_device();
    if (!device) {
        log_line("microphone", "default input device unreadable: " + device.error());
        return std::nullopt;
    }
    return *device;
}

}

std::vector<std::string> normalize_microphone_order(std::vector<std::string> const& ids)
{
    std::vector<std::string> out;
    for (std::string const& id : ids) {
        std::string trimmed = trim_white_space(id);
        if (!trimmed.empty())
            out.push_back(std::move(trimmed));
    }
    return out;
}

Result<platform::AudioInputDevice> select_input_device(std::vector<std::string> const& order, platform::AudioConnection* connection)
{
    if (!order.empty() && connection) {
        auto first = connection->input_devices();
        if (first) {
            std::optional<std::string> chosen;
            for (std::string const& entry : order) {
                if (entry.empty())
                    continue;
                bool const present = std::any_of(first->begin(), first->end(), [&](auto const& d) { return !d.id.empty() && d.id == entry; });
                if (present) {
                    chosen = entry;
                    break;
                }
            }
            if (chosen) {
                auto second = connection->input_devices();
                if (second) {
                    auto found = std::find_if(second->begin(), second->end(), [&](auto const& d) { return d.id == *chosen; });
                    if (found != second->end())
                        return *found;
                }
            }
        }
    }
    if (auto device = default_device(connection))
        return *device;
    return microphone_errors::unavailable();
}

}
