/*
 * Reads the sound server's default sink name, reads a sink's mute flag by name, and sets that
 * flag, all through one connection kept by PulseSoundOutput and reopened once it stops being
 * usable. Each method takes the connection and locks it. It then starts one asynchronous operation
 * whose callback fills a small result struct on the loop thread and signals the context. Finally
 * it waits in finish until the struct's done flag is set or server_timeout runs out. Every failure
 * becomes SoundOutputFailure text that names the library call, built by failed().
 */
#include "platform/linux/pulse_context.h"
#include "platform/linux/pulse_queries.h"
#include "platform/linux/pulse_sound_output.h"

#include <pulse/pulseaudio.h>

#include <memory>
#include <mutex>
#include <optional>

namespace tovrelin::platform {

namespace {

using pulse::PulseContext;

// A call that did not finish while the context is still usable is reported as a time-out. Anything
// else (no operation, a server error, a lost context) takes the context's last error text.
SoundOutputFailure failed(PulseContext& context, char const* call, bool finished)
{
    if (!finished && context.usable())
        return { std::string(call) + ": the sound server did not answer in time" };
    return { std::string(call) + ": " + context.last_error() };
}

bool muted_of(pa_sink_info const& info)
{
    return info.mute != 0;
}

using SinkQuery = pulse::InfoQuery<bool>;
// The list callback for one sink lookup; it keeps only the mute flag of each sink the server
// sends.
constexpr auto on_sink = &pulse::on_info<pa_sink_info, bool, &muted_of>;

// Filled by on_acknowledged on the loop thread for an operation that only reports success; done is
// the flag finish waits for.
struct Acknowledgement {
    PulseContext* context;
    bool success = false;
    bool done = false;
};

void on_acknowledged(pa_context*, int success, void* userdata)
{
    auto* ack = static_cast<Acknowledgement*>(userdata);
    ack->success = success != 0;
    ack->done = true;
    // Wakes the thread waiting in finish, which then reads done and success.
    ack->context->signal();
}

class PulseSoundOutput final : public SoundOutput {
public:
    SoundOutputResult<std::string> default_output_id() override
    {
        auto context = connection();
        if (!context)
            return std::move(context).error();
        PulseContext& c = **context;
        pulse::ServerQuery query { &c };
        // The context's lock is held while the operation is started and awaited.
        PulseContext::Lock lock(c);
        pa_operation* op = pa_context_get_server_info(c.context(), pulse::on_server_info, &query);
        if (!op)
            return failed(c, "pa_context_get_server_info", true);
        if (!c.finish(
                op, [&] { return query.done; }, pulse::server_timeout))
            return failed(c, "pa_context_get_server_info", false);
        // An absent or empty default sink name leaves default_sink unset in on_server_info.
        if (!query.default_sink)
            return SoundOutputFailure { "pa_context_get_server_info: the sound server has no default output" };
        return std::move(*query.default_sink);
    }

    SoundOutputResult<bool> output_is_muted(std::string const& id) override
    {
        auto context = connection();
        if (!context)
            return std::move(context).error();
        PulseContext& c = **context;
        SinkQuery query { &c };
        PulseContext::Lock lock(c);
        pa_operation* op = pa_context_get_sink_info_by_name(c.context(), id.c_str(), on_sink, &query);
        if (!op)
            return failed(c, "pa_context_get_sink_info_by_name", true);
        if (!c.finish(
                op, [&] { return query.done; }, pulse::server_timeout))
            return failed(c, "pa_context_get_sink_info_by_name", false);
        if (query.failed)
            return failed(c, "pa_context_get_sink_info_by_name", true);
        // The lookup ended without a failure but returned no sink of that name. This is reported
        // with the library's no-entity error text.
        if (query.items.empty())
            return SoundOutputFailure { "pa_context_get_sink_info_by_name: " + std::string(pa_strerror(PA_ERR_NOENTITY)) };
        return query.items.front();
    }

    SoundOutputResult<void> set_output_mute(std::string const& id, bool muted) override
    {
        auto context = connection();
        if (!context)
            return std::move(context).error();
        PulseContext& c = **context;
        Acknowledgement ack { &c };
        PulseContext::Lock lock(c);
        pa_operation* op = pa_context_set_sink_mute_by_name(c.context(), id.c_str(), muted ? 1 : 0, on_acknowledged, &ack);
        if (!op)
            return failed(c, "pa_context_set_sink_mute_by_name", true);
        if (!c.finish(
                op, [&] { return ack.done; }, pulse::server_timeout))
            return failed(c, "pa_context_set_sink_mute_by_name", false);
        // The server answered but refused the change; the context's last error says why.
        if (!ack.success)
            return failed(c, "pa_context_set_sink_mute_by_name", true);
        return {};
    }

private:
    // The connection of earlier calls while it lasts, else a new one.
    SoundOutputResult<std::shared_ptr<PulseContext>> connection()
    {
        // m_mutex serialises callers, so two threads cannot both open a new connection at once.
        std::lock_guard guard(m_mutex);
        if (m_context) {
            // usable() is read under the context's own lock, and that lock is dropped before the
            // connection is returned or replaced.
            bool usable;
            {
                PulseContext::Lock lock(*m_context);
                usable = m_context->usable();
            }
            if (usable)
                return m_context;
            // A lost connection is dropped here; callers still holding the shared_ptr keep it
            // alive until they return.
            m_context.reset();
        }
        auto connected = PulseContext::connect(pulse::server_timeout);
        if (!connected)
            return SoundOutputFailure { std::move(connected).error() };
        m_context = *connected;
        return m_context;
    }

    std::mutex m_mutex;
    std::shared_ptr<PulseContext> m_context;
};

}

std::unique_ptr<SoundOutput> make_pulse_sound_output()
{
    return std::make_unique<PulseSoundOutput>();
}

}
