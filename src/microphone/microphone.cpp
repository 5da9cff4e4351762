/*
 * Wraps one audio backend with the stored microphone order, a locked slot for the test capture and
 * the signal threads, and turns each start into a CaptureRequest for start_microphone_capture.
 * Each start copies the current order, so set_microphone_order affects only later captures.
 * Metered starts hand the meter's only owning reference to the capture, while the signal threads
 * get a weak one that stops resolving once the stream releases the meter.
 */
#include "microphone/microphone.h"

#include "app/log.h"
#include "microphone/device_choice.h"
#include "microphone/microphone_errors.h"

namespace tovrelin {

Microphone::Microphone(std::shared_ptr<platform::AudioBackend> backend, CaptureTimings timings)
    : m_backend(std::move(backend))
    , m_timings(timings)
{
}

Microphone::~Microphone()
{
    (void)stop_microphone_test();
    // Gives the signal threads four signal periods to finish before closing them off from the
    // application handle.
    if (!m_signal_threads.wait_idle(signal_period * 4))
        log_line("microphone", "signal threads still running at shutdown");
    m_signal_threads.close();
}

Result<std::unique_ptr<MicrophoneCapture>> Microphone::start_capture(std::shared_ptr<SharedCaptureBuffer> buffer, CaptureFailureObserver on_failure)
{
    return start_microphone_capture(CaptureRequest { m_backend, microphone_order(), std::move(buffer), nullptr, std::move(on_failure), m_timings });
}

Result<std::unique_ptr<MicrophoneCapture>> Microphone::start_internal_format_capture(std::shared_ptr<SharedCaptureBuffer> buffer, CaptureFailureObserver on_failure)
{
    CaptureRequest request { m_backend, microphone_order(), std::move(buffer), nullptr, std::move(on_failure), m_timings };
    request.internal_format = true;
    return start_microphone_capture(std::move(request));
}

Result<std::unique_ptr<MicrophoneCapture>> Microphone::start_with_meter(AppHandle& app, std::shared_ptr<SharedCaptureBuffer> buffer, std::shared_ptr<SharedCaptureBuffer> test_buffer)
{
    auto meter = std::make_shared<audio::SpeechMeter>();
    // Taken before the meter moves into the request, so the signal threads can follow it without
    // keeping it alive.
    std::weak_ptr<audio::SpeechMeter> reference = meter;
    // The observer runs on the capture thread and reaches the application through this reference.
    auto on_failure = [&app](AppError const& error) { app.emit("microphone-capture-failed", error.to_json()); };
    auto capture = start_microphone_capture(CaptureRequest { m_backend, microphone_order(), std::move(buffer), std::move(meter), on_failure, m_timings });
    if (!capture)
        return capture;
    // Signal threads start only after a successful start, so a failed capture leaves none behind.
    m_signal_threads.start(app, std::move(reference), std::move(test_buffer));
    return capture;
}

Result<std::unique_ptr<MicrophoneCapture>> Microphone::start_metered_capture(AppHandle& app, std::shared_ptr<SharedCaptureBuffer> buffer)
{
    return start_with_meter(app, std::move(buffer), nullptr);
}

Result<Json> Microphone::list_input_devices()
{
    auto connection = m_backend->connect();
    if (!connection)
        return microphone_errors::list_failed(connection.error());
    auto devices = (*connection)->input_devices();
    if (!devices)
        return microphone_errors::list_failed(devices.error());
    Json list = Json::array();
    for (auto const& device : *devices) {
        Json entry = Json::object();
        entry["id"] = device.id;
        // Devices without a name are listed under a generic label.
        entry["name"] = device.name.value_or("Microphone");
        list.push_back(std::move(entry));
    }
    return list;
}

Result<void> Microphone::set_microphone_order(std::vector<std::string> const& ids)
{
    auto normalized = normalize_microphone_order(ids);
    auto order = m_order.lock();
    if (!order)
        return microphone_errors::order_unavailable();
    **order = std::move(normalized);
    return {};
}

std::vector<std::string> Microphone::microphone_order()
{
    // A lock that cannot be taken yields an empty order, which sends select_input_device straight
    // to the default device.
    return m_order.with_locked([](auto& order) { return order; }).value_or(std::vector<std::string>());
}

Result<void> Microphone::start_microphone_test(AppHandle& app)
{
    auto slot = m_test.lock();
    if (!slot)
        return microphone_errors::test_unavailable();
    if (**slot)
        return microphone_errors::test_already_running();
    auto buffer = std::make_shared<SharedCaptureBuffer>();
    // The same buffer is passed as both the capture buffer and the test buffer.
    auto capture = start_with_meter(app, buffer, buffer);
    if (!capture)
        return std::move(capture).error();
    **slot = std::move(*capture);
    return {};
}

Result<void> Microphone::stop_microphone_test()
{
    std::unique_ptr<MicrophoneCapture> capture;
    {
        auto slot = m_test.lock();
        if (!slot)
            return microphone_errors::test_unavailable();
        // Moving out leaves the slot empty, so with no test running a null handle reaches
        // stop_microphone_capture, which ignores it. The slot lock is released before the wait for
        // the thread, so that wait does not block other test calls.
        capture = std::move(**slot);
    }
    stop_microphone_capture(std::move(capture));
    return {};
}

}
