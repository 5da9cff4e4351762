#include "microphone/signal.h"

#include "app/log.h"
#include "platform/thread_name.h"

#include <system_error>
#include <thread>

namespace tovrelin {

namespace {

void run_signal_loop(AppHandle& app, std::weak_ptr<audio::SpeechMeter> const& meter_reference, std::shared_ptr<SharedCaptureBuffer> test_buffer)
{
    for (;;) {
        std::this_thread::sleep_for(signal_period);
        audio::SignalSnapshot snapshot;
        {
            std::shared_ptr<audio::SpeechMeter> meter = meter_reference.lock();
            if (!meter)
                return;
            snapshot = meter->snapshot();
        }
        if (test_buffer) {
            if (auto samples = test_buffer->lock())
                (*samples)->clear();
        }
        app.emit("dictation-signal", snapshot.to_json());
    }
}

}

SignalThreads::SignalThreads()
    : m_count(std::make_shared<Count>())
{
}

bool SignalThreads::start(AppHandle& app, std::weak_ptr<audio::SpeechMeter> meter, std::shared_ptr<SharedCaptureBuffer> test_buffer)
{
    {
        std::lock_guard lock(m_count->mutex);
        ++m_count->running;
    }
    auto count = m_count;
    auto body = [&app, count, meter = std::move(meter), test_buffer = std::move(test_buffer)]() mutable {
        platform::set_current_thread_name("tovrelin-signal");
        try {
            run_signal_loop(app, meter, std::move(test_buffer));
        } catch (std::exception const& e) {
            log_line("microphone", std::string("signal thread failed: ") + e.what());
        } catch (...) {
            log_line("microphone", "signal thread failed");
        }
        std::lock_guard lock(count->mutex);
        --count->running;
        count->idle.notify_all();
    };
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (std::system_error const& e) {
        log_line("microphone", std::string("signal thread not started: ") + e.what());
        std::lock_guard lock(m_count->mutex);
        --m_count->running;
        return false;
    }
}

bool SignalThreads::wait_idle(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_count->mutex);
    return m_count->idle.wait_for(lock, timeout, [&] { return m_count->running == 0; });
}

int SignalThreads::running() const
{
    std::lock_guard lock(m_count->mutex);
    return m_count->running;
}

}
