/*
 * Records from one PulseAudio source and passes the samples to the caller's callbacks.
 * build_record_stream turns the config into a sample spec and builds a PulseRecordStream; create
 * registers its state and read callbacks, and the caller's start connects the stream and waits
 * until it is ready. On the loop thread, on_read drains every pending fragment into deliver.
 * on_state reports a failure that comes after a successful start to on_error, and wakes any
 * waiter. The destructor clears both callbacks under the loop lock before disconnecting, so
 * neither runs on a destroyed object.
 */
#include "platform/linux/pulse_capture.h"

#include "app/log.h"

#include <pulse/pulseaudio.h>

#include <cstring>
#include <vector>

namespace tovrelin::platform::pulse {

namespace {

// Requested fragment length. At 48000 Hz stereo float this is 960 frames of 8 bytes, so 7680 bytes
// per read.
constexpr pa_usec_t block_usec = 20 * PA_USEC_PER_MSEC;

class PulseRecordStream final : public AudioInputStream {
public:
    PulseRecordStream(std::shared_ptr<PulseContext> context, std::string source_name, SampleFormat format, pa_sample_spec spec, AudioInputCallbacks callbacks)
        : m_context(std::move(context))
        , m_source_name(std::move(source_name))
        , m_format(format)
        , m_spec(spec)
        , m_callbacks(std::move(callbacks))
    {
    }

    // m_stream stays null when pa_stream_new failed, so there is nothing to release. Callbacks run
    // on the loop thread under the loop lock, so teardown takes the same lock.
    ~PulseRecordStream() override
    {
        if (!m_stream)
            return;
        PulseContext::Lock lock(*m_context);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        if (m_connected)
            pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

    // Must run before start(); build_record_stream calls it before handing the stream out.
    Result<void, std::string> create()
    {
        PulseContext::Lock lock(*m_context);
        m_stream = pa_stream_new(m_context->context(), "Microphone", &m_spec, nullptr);
        if (!m_stream)
            return "pa_stream_new: " + m_context->last_error();
        pa_stream_set_state_callback(m_stream, on_state, this);
        pa_stream_set_read_callback(m_stream, on_read, this);
        return {};
    }

    Result<void, std::string> start() override
    {
        PulseContext::Lock lock(*m_context);
        pa_buffer_attr attr;
        std::memset(&attr, 0xFF, sizeof attr); // every field "server default"
        // Only fragsize overrides the defaults; it is the byte size of block_usec in this stream's
        // spec.
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(block_usec, &m_spec));
        // ADJUST_LATENCY asks the server to size its buffering around fragsize. DONT_MOVE keeps
        // the stream on this source instead of letting the server move it elsewhere.
        auto const flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(m_stream, m_source_name.c_str(), &attr, flags) < 0)
            return "pa_stream_connect_record: " + m_context->last_error();
        // Set as soon as the connect call succeeds, so the destructor disconnects even when the
        // wait below fails.
        m_connected = true;
        // on_state signals on every state change, so this predicate is rechecked after each one.
        // FAILED and TERMINATED end the wait early instead of running out the timeout.
        bool const ready = m_context->wait_until([&] {
            pa_stream_state_t const state = pa_stream_get_state(m_stream);
            return state == PA_STREAM_READY || state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
        },
            server_timeout);
        if (!ready)
            return std::string("pa_stream_connect_record: the sound server did not answer in time");
        // Reached when the stream settled but not as READY; the context's last error explains why.
        if (pa_stream_get_state(m_stream) != PA_STREAM_READY)
            return "pa_stream_connect_record: " + m_context->last_error();
        // Only after this do failures reach on_error. Failures during start are returned to the
        // caller instead, so they are not reported twice.
        m_ready = true;
        return {};
    }

private:
    static void on_state(pa_stream* stream, void* userdata)
    {
        auto* self = static_cast<PulseRecordStream*>(userdata);
        pa_stream_state_t const state = pa_stream_get_state(stream);
        // m_reported limits the report to one per stream, for example when FAILED is followed by
        // TERMINATED. The handler's exceptions are caught so none unwinds into the C library.
        if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && self->m_ready && !self->m_reported) {
            self->m_reported = true;
            std::string const text = state == PA_STREAM_FAILED ? self->m_context->last_error() : "the sound server ended the stream";
            try {
                if (self->m_callbacks.on_error)
                    self->m_callbacks.on_error(text);
            } catch (std::exception const& error) {
                log_line("pulse", std::string("the stream's error handler failed: ") + error.what());
            } catch (...) {
                log_line("pulse", "the stream's error handler failed");
            }
        }
        // Signals on every state change, not only failures, because start() waits on READY as
        // well.
        self->m_context->signal();
    }

    static void on_read(pa_stream* stream, std::size_t, void* userdata)
    {
        auto* self = static_cast<PulseRecordStream*>(userdata);
        for (;;) {
            void const* data = nullptr;
            std::size_t bytes = 0;
            // A negative result is an error and zero bytes means nothing is buffered; either ends
            // the drain. Looping empties every pending fragment in one callback.
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                return;
            if (data)
                self->deliver(data, bytes);
            pa_stream_drop(stream); // a hole (data null) is dropped too
        }
    }

    // count rounds down to whole samples; for example, 7680 bytes of float give 1920 samples. A
    // misaligned fragment is copied into a temporary vector, so the span is valid only during the
    // callback.
    template<typename T>
    void deliver_as(void const* data, std::size_t bytes, std::function<void(std::span<T const>)> const& callback)
    {
        if (!callback)
            return;
        std::size_t const count = bytes / sizeof(T);
        if (reinterpret_cast<std::uintptr_t>(data) % alignof(T) == 0) {
            callback(std::span<T const>(static_cast<T const*>(data), count));
            return;
        }
        std::vector<T> aligned(count);
        std::memcpy(aligned.data(), data, count * sizeof(T));
        callback(std::span<T const>(aligned));
    }

    // build_record_stream accepts only F32 and I16, so every other format here is I16.
    void deliver(void const* data, std::size_t bytes)
    {
        try {
            if (m_format == SampleFormat::F32)
                deliver_as<float>(data, bytes, m_callbacks.on_f32);
            else
                deliver_as<std::int16_t>(data, bytes, m_callbacks.on_i16);
        } catch (...) {
            // Never unwind into the library. The callback reports its own
            // faults; a throw is a broken invariant, logged once per stream.
            if (!m_delivery_failure_logged) {
                m_delivery_failure_logged = true;
                log_line("pulse", "a capture callback failed; later failures of this stream are not logged");
            }
        }
    }

    std::shared_ptr<PulseContext> m_context;
    std::string m_source_name;
    // Lets deliver log a thrown callback error only the first time for this stream.
    bool m_delivery_failure_logged = false;
    SampleFormat m_format;
    pa_sample_spec m_spec;
    AudioInputCallbacks m_callbacks;
    // The stream reference this object owns; it is released in the destructor.
    pa_stream* m_stream = nullptr;
    bool m_connected = false;
    // These flags are read and written only under the loop lock or on the loop thread.
    bool m_ready = false;
    bool m_reported = false;
};

}

// Only F32 and I16 map to a Pulse format (native endian); any other format is an error. For
// example, 48000 Hz, 2 channels, F32 becomes FLOAT32NE. pa_sample_spec_valid then rejects a zero
// rate or channel count and values beyond the library's limits.
Result<std::unique_ptr<AudioInputStream>, std::string> build_record_stream(std::shared_ptr<PulseContext> context, std::string const& source_name, AudioStreamConfig const& config, AudioInputCallbacks callbacks)
{
    pa_sample_spec spec {};
    if (config.format == SampleFormat::F32)
        spec.format = PA_SAMPLE_FLOAT32NE;
    else if (config.format == SampleFormat::I16)
        spec.format = PA_SAMPLE_S16NE;
    else
        return "no record stream in " + std::string(sample_format_name(config.format));
    spec.rate = config.sample_rate_hz;
    spec.channels = static_cast<std::uint8_t>(config.channels);
    if (!pa_sample_spec_valid(&spec))
        return "invalid sample spec: " + std::to_string(config.sample_rate_hz) + " Hz, " + std::to_string(config.channels) + " channels";

    auto stream = std::make_unique<PulseRecordStream>(std::move(context), source_name, config.format, spec, std::move(callbacks));
    // create() runs here, so the caller receives a stream with its callbacks registered but not
    // yet connected; start() is left to the caller.
    if (auto created = stream->create(); !created)
        return std::move(created).error();
    return std::unique_ptr<AudioInputStream>(std::move(stream));
}

}
