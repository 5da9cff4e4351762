/*
 * Picks the capture device from the user's ordered ids, falling back to the default input device,
 * and cleans up an order before it is stored. select_input_device enumerates once to find the
 * first present entry, then enumerates again and returns the matching device from that second
 * list. Any gap along the way falls through to the default.
 */
#include "microphone/device_choice.h"

#include "app/log.h"
#include "microphone/microphone_errors.h"
#include "text/white_space.h"

#include <algorithm>
#include <optional>

namespace tovrelin {

namespace {

std::optional<platform::AudioInputDevice> default_device(platform::AudioConnection* connection)
{
    // A null connection gives no default, so select_input_device ends with
    // microphone_errors::unavailable.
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
        std::string trimmed(text::trim_white_space(id));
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
                // Devices with an empty id never match, so an entry can only pick a device that
                // reports an id.
                bool const present = std::any_of(first->begin(), first->end(), [&](auto const& d) { return !d.id.empty() && d.id == entry; });
                if (present) {
                    chosen = entry;
                    break;
                }
            }
            if (chosen) {
                auto second = connection->input_devices();
                if (second) {
                    // If the chosen id is gone from the second list, the order is not searched
                    // further and control reaches the default below.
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
