/*
 * Records what the default output plays by reading its monitor source. open_default_output opens
 * its own PulseContext, asks for the default sink's name, then that sink's monitor and sample
 * spec, and picks a record format with loopback_record_format. The result is a PulseLoopbackDevice
 * holding the context, the monitor name and the spec. Each start builds a PulseLoopbackStream,
 * which connects a record stream to the monitor. On the loop thread it passes raw bytes, holes and
 * failures to the caller's callbacks, catching anything they throw.
 */
#include "platform/linux/pulse_loopback.h"

#include "app/log.h"
#include "platform/linux/pulse_context.h"
#include "platform/linux/pulse_queries.h"

#include <pulse/pulseaudio.h>

#include <cstring>
#include <optional>
#include <vector>

namespace tovrelin::platform {

namespace pulse {

// Keeps the monitor's rate and channels. The little-endian signed integer formats listed are
// recorded as they are, with S24_32LE widened to S32LE; every other format is recorded as
// FLOAT32LE. For example, 44100 Hz stereo S16LE gives S16LE with tag 1 and 16 bits. S16BE falls to
// the default: FLOAT32LE with tag 3 and 32 bits.
LoopbackRecordFormat loopback_record_format(pa_sample_spec const& monitor)
{
    LoopbackRecordFormat out { PA_SAMPLE_FLOAT32LE, LoopbackFormat { 3, 32, monitor.channels, monitor.rate } };
    switch (monitor.format) {
    case PA_SAMPLE_S16LE:
        out.record_format = PA_SAMPLE_S16LE;
        out.described.tag = 1;
        out.described.bits_per_sample = 16;
        break;
    case PA_SAMPLE_S24LE:
        out.record_format = PA_SAMPLE_S24LE;
        out.described.tag = 1;
        out.described.bits_per_sample = 24;
        break;
    case PA_SAMPLE_S24_32LE:
    case PA_SAMPLE_S32LE:
        out.record_format = PA_SAMPLE_S32LE;
        out.described.tag = 1;
        out.described.bits_per_sample = 32;
        break;
    default: break;
    }
    return out;
}

}

namespace {

using pulse::PulseContext;
using pulse::server_timeout;

// Requested fragment length; at 48000 Hz stereo float this is 2400 frames, or 19200 bytes.
constexpr pa_usec_t block_usec = 50 * PA_USEC_PER_MSEC;

struct SinkInfo {
    std::string monitor;
    pa_sample_spec spec {};
};

SinkInfo sink_of(pa_sink_info const& info)
{
    // A sink without a monitor name gets an empty string, which open_default_output reports as
    // having no monitor.
    return SinkInfo { info.monitor_source_name ? info.monitor_source_name : "", info.sample_spec };
}

constexpr auto on_sink = &pulse::on_info<pa_sink_info, SinkInfo, &sink_of>;

// Server errors and timeouts are CaptureFailed. A missing default output, sink or monitor is
// NoOutputDevice, through no_output.
LoopbackError capture_failed(std::string text)
{
    return LoopbackError { LoopbackFailure::CaptureFailed, std::move(text) };
}

LoopbackError no_output(std::string text)
{
    return LoopbackError { LoopbackFailure::NoOutputDevice, std::move(text) };
}

std::string stuck(char const* call)
{
    return std::string(call) + ": the sound server did not answer in time";
}

class PulseLoopbackStream final : public LoopbackStream {
public:
    PulseLoopbackStream(std::shared_ptr<PulseContext> context, LoopbackCallbacks callbacks)
        : m_context(std::move(context))
        , m_callbacks(std::move(callbacks))
    {
    }

    // Same teardown order as the microphone stream: callbacks cleared under the loop lock, then
    // disconnect, then unref.
    ~PulseLoopbackStream() override
    {
        if (!m_stream)
            return;
        PulseContext::Lock lock(*m_context);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        if (m_connected)
            pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }

    // Creation, connect and the wait all happen under one lock. If pa_stream_new fails, m_stream
    // stays null and the destructor does nothing.
    Result<void, std::string> start(std::string const& monitor, pa_sample_spec const& spec)
    {
        PulseContext::Lock lock(*m_context);
        m_stream = pa_stream_new(m_context->context(), "System audio", &spec, nullptr);
        if (!m_stream)
            return "pa_stream_new: " + m_context->last_error();
        pa_stream_set_state_callback(m_stream, on_state, this);
        pa_stream_set_read_callback(m_stream, on_read, this);
        pa_buffer_attr attr;
        std::memset(&attr, 0xFF, sizeof attr); // every field "server default"
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(block_usec, &spec));
        auto const flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(m_stream, monitor.c_str(), &attr, flags) < 0)
            return "pa_stream_connect_record: " + m_context->last_error();
        m_connected = true;
        bool const settled = m_context->wait_until([&] {
            pa_stream_state_t const state = pa_stream_get_state(m_stream);
            return state == PA_STREAM_READY || state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
        },
            server_timeout);
        if (!settled)
            return stuck("pa_stream_connect_record");
        if (pa_stream_get_state(m_stream) != PA_STREAM_READY)
            return "pa_stream_connect_record: " + m_context->last_error();
        // Failures after this point go to on_error. Failures before it are returned by start
        // instead.
        m_ready = true;
        return {};
    }

private:
    static void on_state(pa_stream* stream, void* userdata)
    {
        auto* self = static_cast<PulseLoopbackStream*>(userdata);
        pa_stream_state_t const state = pa_stream_get_state(stream);
        // Reports one failure per stream, and only once the stream was ready.
        if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && self->m_ready && !self->m_reported) {
            self->m_reported = true;
            std::string const text = state == PA_STREAM_FAILED ? "pa_stream: " + self->m_context->last_error() : "the sound server ended the stream";
            self->call([&] { self->m_callbacks.on_error(text); });
        }
        self->m_context->signal();
    }

    static void on_read(pa_stream* stream, std::size_t, void* userdata)
    {
        auto* self = static_cast<PulseLoopbackStream*>(userdata);
        for (;;) {
            void const* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                return;
            // The byte span points into the library's buffer and is valid only until the drop
            // below.
            if (data)
                self->call([&] { self->m_callbacks.on_data(std::span<std::uint8_t const>(static_cast<std::uint8_t const*>(data), bytes)); });
            else
                self->call([&] { self->m_callbacks.on_hole(bytes); });
            pa_stream_drop(stream);
        }
    }

    // Never unwinds into the library; a throw is a broken invariant.
    template<typename F>
    void call(F&& f)
    {
        // Every callback goes through here so no exception reaches the C library. Only the first
        // failure is logged.
        try {
            f();
        } catch (...) {
            if (!m_failure_logged) {
                m_failure_logged = true;
                log_line("pulse", "a loopback callback failed; later failures of this stream are not logged");
            }
        }
    }

    std::shared_ptr<PulseContext> m_context;
    LoopbackCallbacks m_callbacks;
    pa_stream* m_stream = nullptr;
    bool m_connected = false;
    bool m_ready = false;
    bool m_reported = false;
    bool m_failure_logged = false;
};

class PulseLoopbackDevice final : public LoopbackDevice {
public:
    PulseLoopbackDevice(std::shared_ptr<PulseContext> context, std::string monitor, pa_sample_spec spec, LoopbackFormat format)
        : m_context(std::move(context))
        , m_monitor(std::move(monitor))
        , m_spec(spec)
        , m_format(format)
    {
    }

    // The format as described to the caller, fixed when the device was opened.
    LoopbackFormat format() const override { return m_format; }

    Result<std::unique_ptr<LoopbackStream>, std::string> start(LoopbackCallbacks callbacks) override
    {
        // Each start builds a new stream on the device's context. The stream copies the
        // shared_ptr, so it keeps the context alive on its own.
        auto stream = std::make_unique<PulseLoopbackStream>(m_context, std::move(callbacks));
        if (auto started = stream->start(m_monitor, m_spec); !started)
            return std::move(started).error();
        return std::unique_ptr<LoopbackStream>(std::move(stream));
    }

private:
    std::shared_ptr<PulseContext> m_context;
    std::string m_monitor;
    pa_sample_spec m_spec;
    LoopbackFormat m_format;
};

Result<std::optional<std::string>, LoopbackError> default_sink(PulseContext& context)
{
    pulse::ServerQuery query { &context };
    PulseContext::Lock lock(context);
    pa_operation* op = pa_context_get_server_info(context.context(), pulse::on_server_info, &query);
    if (!op)
        return capture_failed("pa_context_get_server_info: " + context.last_error());
    if (!context.finish(
            op, [&] { return query.done; }, server_timeout))
        return capture_failed(context.usable() ? stuck("pa_context_get_server_info") : "pa_context_get_server_info: " + context.last_error());
    // No default sink gives an empty optional, which open_default_output turns into
    // NoOutputDevice.
    return query.default_sink;
}

Result<std::optional<SinkInfo>, LoopbackError> sink_by_name(PulseContext& context, std::string const& name)
{
    pulse::InfoQuery<SinkInfo> query { &context };
    PulseContext::Lock lock(context);
    pa_operation* op = pa_context_get_sink_info_by_name(context.context(), name.c_str(), on_sink, &query);
    if (!op)
        return capture_failed("pa_context_get_sink_info_by_name: " + context.last_error());
    if (!context.finish(
            op, [&] { return query.done; }, server_timeout))
        return capture_failed(context.usable() ? stuck("pa_context_get_sink_info_by_name") : "pa_context_get_sink_info_by_name: " + context.last_error());
    // A failure with NOENTITY falls through to the empty check and becomes "no such sink"; any
    // other failure is an error.
    if (query.failed && pa_context_errno(context.context()) != PA_ERR_NOENTITY)
        return capture_failed("pa_context_get_sink_info_by_name: " + context.last_error());
    if (query.items.empty())
        return std::optional<SinkInfo>();
    return std::optional<SinkInfo>(std::move(query.items.front()));
}

class PulseLoopbackBackend final : public LoopbackBackend {
public:
    Result<std::unique_ptr<LoopbackDevice>, LoopbackError> open_default_output() override
    {
        // Opens a connection of its own for each call. The device and its streams share it, and it
        // closes when the last of them is gone.
        auto context = PulseContext::connect(server_timeout);
        if (!context)
            return capture_failed(std::move(context).error());
        // default_sink and sink_by_name each take and release the loop lock, so they run one after
        // the other.
        auto sink_name = default_sink(**context);
        if (!sink_name)
            return std::move(sink_name).error();
        if (!*sink_name)
            return no_output("the sound server has no default output");
        auto sink = sink_by_name(**context, **sink_name);
        if (!sink)
            return std::move(sink).error();
        if (!*sink)
            return no_output("no output named " + **sink_name);
        if ((*sink)->monitor.empty())
            return no_output("the output " + **sink_name + " has no monitor");
        pa_sample_spec spec = (*sink)->spec;
        pulse::LoopbackRecordFormat const format = pulse::loopback_record_format(spec);
        // Only the sample format is replaced; the sink's rate and channel count are kept. The
        // validity check then catches a zero or out-of-range value.
        spec.format = format.record_format;
        if (!pa_sample_spec_valid(&spec))
            return capture_failed("the output reports an invalid format: " + std::to_string(spec.rate) + " Hz, " + std::to_string(spec.channels) + " channels");
        return std::unique_ptr<LoopbackDevice>(std::make_unique<PulseLoopbackDevice>(std::move(*context), std::move((*sink)->monitor), spec, format.described));
    }
};

}

std::unique_ptr<LoopbackBackend> make_pulse_loopback_backend()
{
    return std::make_unique<PulseLoopbackBackend>();
}

}
