/*
 * Implements the PulseAudio audio backend. PulseBackend hands out PulseConnection objects that
 * share one cached PulseContext. Each connection forwards device queries and stream creation to
 * the pulse helper functions. shared_context returns the cached context while it is usable;
 * otherwise it drops it and connects again. All of this runs under a mutex, so concurrent connect
 * and prepare calls do not race to replace the cache.
 */
#include "platform/linux/pulse_audio.h"

#include "platform/linux/pulse_capture.h"
#include "platform/linux/pulse_context.h"
#include "platform/linux/pulse_devices.h"

#include <mutex>

namespace tovrelin::platform {

namespace {

// Holds the context by shared_ptr, so the server connection outlives the backend's cache for as
// long as this connection exists.
class PulseConnection final : public AudioConnection {
public:
    explicit PulseConnection(std::shared_ptr<pulse::PulseContext> context)
        : m_context(std::move(context))
    {
    }

    Result<std::vector<AudioInputDevice>, std::string> input_devices() override
    {
        return pulse::list_capture_sources(*m_context);
    }

    Result<std::optional<AudioInputDevice>, std::string> default_input_device() override
    {
        return pulse::default_capture_source(*m_context);
    }

    Result<AudioStreamConfig, std::string> default_input_config(AudioInputDevice const& device) override
    {
        return pulse::source_config(*m_context, device.id);
    }

    Result<std::unique_ptr<AudioInputStream>, std::string> build_input_stream(AudioInputDevice const& device, AudioStreamConfig const& config, AudioInputCallbacks callbacks) override
    {
        // Passes the shared_ptr itself rather than a reference, so each stream also keeps the
        // context alive after its connection is gone.
        return pulse::build_record_stream(m_context, device.id, config, std::move(callbacks));
    }

private:
    std::shared_ptr<pulse::PulseContext> m_context;
};

// Keeps one connection to the server for every capture: a stream then
// starts without the connection's own exchanges. An idle connection only
// waits on its socket. A connection that failed (the server restarted) is
// replaced at the next use.
class PulseBackend final : public AudioBackend {
public:
    Result<std::unique_ptr<AudioConnection>, std::string> connect() override
    {
        auto context = shared_context();
        if (!context)
            return std::move(context).error();
        return std::unique_ptr<AudioConnection>(std::make_unique<PulseConnection>(std::move(*context)));
    }

    // Connects ahead of first use so a later connect() finds a ready context. A failure is dropped
    // here; the cache stays empty and the next call tries again.
    void prepare() override { (void)shared_context(); }

private:
    Result<std::shared_ptr<pulse::PulseContext>, std::string> shared_context()
    {
        // The mutex is held across PulseContext::connect, which can block up to server_timeout
        // (3000 ms). Other callers wait rather than opening a second connection.
        std::lock_guard lock(m_mutex);
        if (m_context) {
            bool usable;
            {
                // The context state changes on the loop thread, so it is read under the loop lock.
                // The inner scope releases that lock before reset, which may destroy the context
                // and its loop.
                pulse::PulseContext::Lock loop(*m_context);
                usable = m_context->usable();
            }
            if (usable)
                return m_context;
            // Only the cache lets go here; connections and streams still holding the failed
            // context keep it until they end.
            m_context.reset();
        }
        auto context = pulse::PulseContext::connect(pulse::server_timeout);
        if (!context)
            return std::move(context).error();
        m_context = *context;
        return m_context;
    }

    std::mutex m_mutex;
    std::shared_ptr<pulse::PulseContext> m_context;
};

}

std::unique_ptr<AudioBackend> make_pulse_audio_backend()
{
    return std::make_unique<PulseBackend>();
}

}
