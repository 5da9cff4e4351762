/*
 * Queries the PulseAudio server for sources and turns the replies into the app's device and config
 * types. Each query starts an operation under the loop lock, and the library fills an InfoQuery or
 * ServerQuery through on_info or on_server_info. The caller waits with PulseContext::finish,
 * bounded by server_timeout. A timeout is reported as a stuck call while the context is still
 * usable, and otherwise with the library's last error.
 */
#include "platform/linux/pulse_devices.h"
#include "platform/linux/pulse_queries.h"

#include <pulse/pulseaudio.h>

namespace tovrelin::platform::pulse {

namespace {

// Copies the fields it needs, because the library's info structure is valid only during the
// callback.
struct SourceInfo {
    std::string name;
    std::optional<std::string> description;
    bool is_monitor = false;
    pa_sample_spec spec {};
};

SourceInfo info_of(pa_source_info const& i)
{
    SourceInfo info;
    info.name = i.name ? i.name : "";
    if (i.description)
        info.description = std::string(i.description);
    // monitor_of_sink holds a sink index for monitor sources and PA_INVALID_INDEX for real inputs.
    info.is_monitor = i.monitor_of_sink != PA_INVALID_INDEX;
    info.spec = i.sample_spec;
    return info;
}

using SourceQuery = InfoQuery<SourceInfo>;
constexpr auto on_source = &on_info<pa_source_info, SourceInfo, &info_of>;

std::string stuck(char const* call)
{
    return std::string(call) + ": the sound server did not answer in time";
}

// One source by name: nothing when the server knows no such source.
Result<std::optional<SourceInfo>, std::string> source_by_name(PulseContext& context, std::string const& name)
{
    SourceQuery query { &context };
    // The lock is held until return, so the errno read below still belongs to this operation.
    PulseContext::Lock lock(context);
    pa_operation* op = pa_context_get_source_info_by_name(context.context(), name.c_str(), on_source, &query);
    if (!op)
        return "pa_context_get_source_info_by_name: " + context.last_error();
    if (!context.finish(
            op, [&] { return query.done; }, server_timeout))
        return context.usable() ? stuck("pa_context_get_source_info_by_name") : "pa_context_get_source_info_by_name: " + context.last_error();
    if (query.failed) {
        // A missing source is an empty result, not an error; callers decide whether that is a
        // failure.
        if (pa_context_errno(context.context()) == PA_ERR_NOENTITY)
            return std::optional<SourceInfo>();
        return "pa_context_get_source_info_by_name: " + context.last_error();
    }
    if (query.items.empty())
        return std::optional<SourceInfo>();
    return std::optional<SourceInfo>(std::move(query.items.front()));
}

}

Result<std::vector<AudioInputDevice>, std::string> list_capture_sources(PulseContext& context)
{
    SourceQuery query { &context };
    {
        // The scope releases the loop lock before the plain conversion below.
        PulseContext::Lock lock(context);
        pa_operation* op = pa_context_get_source_info_list(context.context(), on_source, &query);
        if (!op)
            return "pa_context_get_source_info_list: " + context.last_error();
        if (!context.finish(
                op, [&] { return query.done; }, server_timeout))
            return context.usable() ? stuck("pa_context_get_source_info_list") : "pa_context_get_source_info_list: " + context.last_error();
        if (query.failed)
            return "pa_context_get_source_info_list: " + context.last_error();
    }
    std::vector<AudioInputDevice> devices;
    // Monitors and sources without a name are skipped. Names and descriptions are moved out of the
    // query, since it is not used again.
    for (SourceInfo& source : query.items)
        if (!source.is_monitor && !source.name.empty())
            devices.push_back(AudioInputDevice { std::move(source.name), std::move(source.description) });
    return devices;
}

Result<std::optional<AudioInputDevice>, std::string> default_capture_source(PulseContext& context)
{
    ServerQuery query { &context };
    {
        PulseContext::Lock lock(context);
        pa_operation* op = pa_context_get_server_info(context.context(), on_server_info, &query);
        if (!op)
            return "pa_context_get_server_info: " + context.last_error();
        if (!context.finish(
                op, [&] { return query.done; }, server_timeout))
            return context.usable() ? stuck("pa_context_get_server_info") : "pa_context_get_server_info: " + context.last_error();
    }
    if (!query.default_source)
        return std::optional<AudioInputDevice>();
    auto source = source_by_name(context, *query.default_source);
    if (!source)
        return std::move(source).error();
    // A default that has disappeared, or that is a monitor, gives no device rather than an error.
    if (!*source || (*source)->is_monitor)
        return std::optional<AudioInputDevice>();
    return std::optional<AudioInputDevice>(AudioInputDevice { (*source)->name, (*source)->description });
}

Result<AudioStreamConfig, std::string> source_config(PulseContext& context, std::string const& source_name)
{
    auto source = source_by_name(context, source_name);
    if (!source)
        return std::move(source).error();
    if (!*source)
        return "no source named " + source_name;
    pa_sample_spec const& spec = (*source)->spec;
    // Rejected here so a stream is never built with a rate or channel count of zero.
    if (spec.rate == 0 || spec.channels == 0)
        return std::string("the source reports no sample rate or channel count");
    AudioStreamConfig config;
    config.sample_rate_hz = spec.rate;
    config.channels = spec.channels;
    // Either float endianness maps to F32. Everything else, for example S24LE, maps to I16.
    bool const is_float = spec.format == PA_SAMPLE_FLOAT32LE || spec.format == PA_SAMPLE_FLOAT32BE;
    config.format = is_float ? SampleFormat::F32 : SampleFormat::I16;
    return config;
}

}
