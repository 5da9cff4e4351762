/*
 * Runs the detached metering threads. start counts each thread in a shared record before creating
 * it. Each thread then loops: it sleeps 250 ms, reads its meter's snapshot, empties the optional
 * test buffer and emits the snapshot while holding the shared mutex. The tracker and every thread
 * hold the record through a shared_ptr, so it outlives the tracker. close() sets its flag, and
 * wait_idle watches the running count that each ending thread lowers.
 */
#include "microphone/signal.h"

#include "app/log.h"
#include "platform/thread_name.h"

#include <system_error>
#include <thread>

namespace tovrelin {

namespace {

// `app` is reached only under the shared mutex while the tracker is open.
void run_signal_loop(SignalThreads::Shared& shared, AppHandle* app, std::weak_ptr<audio::SpeechMeter> const& meter_reference, std::shared_ptr<SharedCaptureBuffer> test_buffer)
{
    for (;;) {
        std::this_thread::sleep_for(signal_period);
        audio::SignalSnapshot snapshot;
        {
            // The strong reference lasts only for the snapshot, so a thread never keeps the meter
            // alive across its sleep. A released meter ends the loop at the next tick.
            std::shared_ptr<audio::SpeechMeter> meter = meter_reference.lock();
            if (!meter)
                return;
            snapshot = meter->snapshot();
        }
        // The test capture's samples are dropped at every tick instead of accumulating.
        if (test_buffer) {
            if (auto samples = test_buffer->lock())
                (*samples)->clear();
        }
        Json payload = snapshot.to_json();
        // Checking closed and emitting under the one mutex makes them a single step. This is how
        // close() waits for an emission in progress.
        std::lock_guard lock(shared.mutex);
        if (shared.closed)
            return;
        app->emit("dictation-signal", payload);
    }
}

}

SignalThreads::SignalThreads()
    : m_shared(std::make_shared<Shared>())
{
}

SignalThreads::~SignalThreads()
{
    close();
}

void SignalThreads::close()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->closed = true;
}

bool SignalThreads::start(AppHandle& app, std::weak_ptr<audio::SpeechMeter> meter, std::shared_ptr<SharedCaptureBuffer> test_buffer)
{
    {
        std::lock_guard lock(m_shared->mutex);
        // Counted before the thread exists, so wait_idle cannot report idle between creation and
        // the thread's first step.
        ++m_shared->running;
    }
    auto shared = m_shared;
    auto body = [app = &app, shared, meter = std::move(meter), test_buffer = std::move(test_buffer)]() mutable {
        platform::set_current_thread_name("tovrelin-signal");
        try {
            run_signal_loop(*shared, app, meter, std::move(test_buffer));
        } catch (std::exception const& e) {
            log_line("microphone", std::string("signal thread failed: ") + e.what());
        } catch (...) {
            log_line("microphone", "signal thread failed");
        }
        // Lowered after the loop, whether it ended normally or by an exception.
        std::lock_guard lock(shared->mutex);
        --shared->running;
        shared->idle.notify_all();
    };
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (std::system_error const& e) {
        log_line("microphone", std::string("signal thread not started: ") + e.what());
        std::lock_guard lock(m_shared->mutex);
        // No thread was created, so the count taken above is given back.
        --m_shared->running;
        return false;
    }
}

bool SignalThreads::wait_idle(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_shared->mutex);
    return m_shared->idle.wait_for(lock, timeout, [&] { return m_shared->running == 0; });
}

int SignalThreads::running() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->running;
}

}
