#pragma once

#include "platform/linux/pulse_context.h"

#include <pulse/pulseaudio.h>

#include <optional>
#include <string>
#include <vector>

namespace tovrelin::platform::pulse {

// The items of one info-list operation (sources, sinks...), each turned into
// `Item` on the loop thread as it arrives.
template<typename Item>
struct InfoQuery {
    explicit InfoQuery(PulseContext* owner)
        : context(owner)
    {
    }

    PulseContext* context;
    std::vector<Item> items;
    bool done = false;
    bool failed = false;
};

// The library's list callback for `InfoQuery<Item>`: a negative end is a
// failure, a positive one the end of the list.
template<typename Info, typename Item, Item (*convert)(Info const&)>
void on_info(pa_context*, Info const* info, int eol, void* userdata)
{
    auto* query = static_cast<InfoQuery<Item>*>(userdata);
    if (eol < 0) {
        query->failed = true;
        query->done = true;
    } else if (eol > 0) {
        query->done = true;
    } else if (info) {
        query->items.push_back(convert(*info));
        return;
    }
    query->context->signal();
}

// The server's default devices by name; empty names count as none.
struct ServerQuery {
    explicit ServerQuery(PulseContext* owner)
        : context(owner)
    {
    }

    PulseContext* context;
    std::optional<std::string> default_source;
    std::optional<std::string> default_sink;
    bool done = false;
};

inline void on_server_info(pa_context*, pa_server_info const* info, void* userdata)
{
    auto* query = static_cast<ServerQuery*>(userdata);
    if (info && info->default_source_name && *info->default_source_name)
        query->default_source = std::string(info->default_source_name);
    if (info && info->default_sink_name && *info->default_sink_name)
        query->default_sink = std::string(info->default_sink_name);
    query->done = true;
    query->context->signal();
}

}
