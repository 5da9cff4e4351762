#include "microphone/microphone.h"

#include "app/log.h"
#include "microphone/device_choice.h"
#include "microphone/microphone_errors.h"
#include "platform/thread_name.h"

#include <condition_variable>
#include <system_error>

namespace tovrelin {

using Clock = std::chrono::steady_clock;

// The dictation captures that run. A capture counts from its adoption by a
// dictation until its thread ends, whichever order the two come in.
struct Microphone::RecordingCount {
    std::mutex mutex;
    int running = 0;

    struct Token {
        bool adopted = false;
        bool ended = false;
    };

    void adopt(Token& token)
    {
        std::lock_guard lock(mutex);
        if (token.adopted || token.ended)
            return;
        token.adopted = true;
        ++running;
    }
    void end(Token& token)
    {
        std::lock_guard lock(mutex);
        if (token.ended)
            return;
        token.ended = true;
        if (token.adopted)
            --running;
    }
};

// Audio kept from one press, until a dictation takes it or it is dropped.
struct Microphone::PressAudio {
    enum class Phase {
        Starting = 1,
        Kept,
        Taken,
        Dropped,
        Failed,
    };
    std::mutex mutex;
    std::condition_variable changed;
    Phase phase = Phase::Starting;
    std::unique_ptr<MicrophoneCapture> capture;
    std::shared_ptr<SharedCaptureBuffer> buffer = std::make_shared<SharedCaptureBuffer>();
    std::shared_ptr<RecordingCount::Token> token = std::make_shared<RecordingCount::Token>();
    Clock::time_point pressed_at = Clock::now();
    // Milliseconds from the press; -1 until known.
    std::atomic<long long> opened_ms { -1 };
    std::atomic<long long> first_block_ms { -1 };
};

namespace {

long long milliseconds_since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void clear_buffer(SharedCaptureBuffer& buffer)
{
    if (auto samples = buffer.lock()) {
        (*samples)->clear();
        (*samples)->shrink_to_fit();
    }
}

}

Microphone::Microphone(std::shared_ptr<platform::AudioBackend> backend, CaptureTimings timings, std::chrono::milliseconds press_lifetime)
    : m_backend(std::move(backend))
    , m_timings(timings)
    , m_press_lifetime(press_lifetime)
    , m_recording(std::make_shared<RecordingCount>())
{
    try {
        m_prepare = std::jthread([backend = m_backend] {
            platform::set_current_thread_name("tovrelin-audioprep");
            backend->prepare();
        });
    } catch (std::system_error const& e) {
        log_line("microphone", std::string("the sound server is not opened ahead: ") + e.what());
    }
}

Microphone::~Microphone()
{
    discard_press_audio();
    {
        std::lock_guard lock(m_press_mutex);
        m_closed = true;
    }
    if (m_press_thread.joinable())
        m_press_thread.join();
    if (m_prepare.joinable())
        m_prepare.join();
    (void)stop_microphone_test();
    if (!m_signal_threads.wait_idle(signal_period * 4))
        log_line("microphone", "signal threads still running at shutdown");
    m_signal_threads.close();
}

Result<std::unique_ptr<MicrophoneCapture>> Microphone::start_capture(std::shared_ptr<SharedCaptureBuffer> buffer, CaptureFailureObserver on_failure)
{
    return start_microphone_capture(CaptureRequest { m_backend, microphone_order(), std::move(buffer), nullptr, std::move(on_failure), m_timings, {}, {} });
}

Result<std::unique_ptr<MicrophoneCapture>> Microphone::start_internal_format_capture(std::shared_ptr<SharedCaptureBuffer> buffer, CaptureFailureObserver on_failure)
{
    CaptureRequest request { m_backend, microphone_order(), std::move(buffer), nullptr, std::move(on_failure), m_timings, {}, {} };
    request.internal_format = true;
    return start_microphone_capture(std::move(request));
}

Result<std::unique_ptr<MicrophoneCapture>> Microphone::start_with_meter(AppHandle& app, std::shared_ptr<SharedCaptureBuffer> buffer, std::shared_ptr<SharedCaptureBuffer> test_buffer, CaptureHooks hooks)
{
    auto meter = std::make_shared<audio::SpeechMeter>();
    std::weak_ptr<audio::SpeechMeter> reference = meter;
    auto on_failure = [&app](AppError const& error) { app.emit("microphone-capture-failed", error.to_json()); };
    auto capture = start_microphone_capture(
        CaptureRequest { m_backend, microphone_order(), std::move(buffer), std::move(meter), on_failure, m_timings, std::move(hooks.on_end), std::move(hooks.on_first_block) });
    if (!capture)
        return capture;
    m_signal_threads.start(app, std::move(reference), std::move(test_buffer));
    return capture;
}

Result<std::unique_ptr<MicrophoneCapture>> Microphone::start_metered_capture(AppHandle& app, std::shared_ptr<SharedCaptureBuffer> buffer)
{
    return start_with_meter(app, std::move(buffer), nullptr);
}

bool Microphone::dictation_recording() const
{
    std::lock_guard lock(m_recording->mutex);
    return m_recording->running > 0;
}

void Microphone::keep_audio_from_press(AppHandle& app)
{
    if (dictation_recording())
        return;
    std::lock_guard lock(m_press_mutex);
    if (m_closed)
        return;
    if (m_press) {
        std::lock_guard inner(m_press->mutex);
        if (m_press->phase == PressAudio::Phase::Starting || m_press->phase == PressAudio::Phase::Kept)
            return;
    }
    // The previous press's thread has handed its capture over or is
    // releasing it: both take a moment at most.
    if (m_press_thread.joinable())
        m_press_thread.join();
    auto press = std::make_shared<PressAudio>();
    try {
        m_press_thread = std::jthread([this, &app, press] { run_press_audio(app, press); });
    } catch (std::system_error const& e) {
        log_line("microphone", std::string("no audio kept from the press: ") + e.what());
        m_press.reset();
        return;
    }
    m_press = std::move(press);
}

void Microphone::run_press_audio(AppHandle& app, std::shared_ptr<PressAudio> const& press)
{
    platform::set_current_thread_name("tovrelin-press");
    std::shared_ptr<RecordingCount> recording = m_recording;
    CaptureHooks hooks {
        [recording, token = press->token] { recording->end(*token); },
        [press = std::weak_ptr<PressAudio>(press)] {
            if (auto kept = press.lock())
                kept->first_block_ms.store(milliseconds_since(kept->pressed_at));
        },
    };
    auto capture = start_with_meter(app, press->buffer, nullptr, std::move(hooks));
    press->opened_ms.store(milliseconds_since(press->pressed_at));

    std::unique_lock lock(press->mutex);
    if (!capture) {
        log_line("microphone", "no audio kept from the press: " + capture.error().message);
        press->phase = PressAudio::Phase::Failed;
        press->changed.notify_all();
        return;
    }
    std::unique_ptr<MicrophoneCapture> unclaimed = std::move(*capture);
    if (press->phase == PressAudio::Phase::Starting) {
        press->capture = std::move(unclaimed);
        press->phase = PressAudio::Phase::Kept;
        press->changed.notify_all();
        bool const decided = press->changed.wait_for(lock, m_press_lifetime, [&] { return press->phase != PressAudio::Phase::Kept; });
        if (press->phase == PressAudio::Phase::Taken)
            return;
        if (!decided)
            log_line("microphone", "the audio kept from a press was dropped: no dictation took it");
        press->phase = PressAudio::Phase::Dropped;
        unclaimed = std::move(press->capture);
    }
    // Dropped: stopped before anything reads it, then emptied.
    lock.unlock();
    stop_microphone_capture(std::move(unclaimed));
    clear_buffer(*press->buffer);
}

Result<DictationRecording> Microphone::start_dictation_capture(AppHandle& app)
{
    std::shared_ptr<PressAudio> press;
    {
        std::lock_guard lock(m_press_mutex);
        press = std::move(m_press);
    }
    if (press) {
        std::unique_lock lock(press->mutex);
        press->changed.wait_for(lock, m_timings.start_timeout + std::chrono::seconds(1), [&] { return press->phase != PressAudio::Phase::Starting; });
        if (press->phase == PressAudio::Phase::Kept) {
            press->phase = PressAudio::Phase::Taken;
            m_recording->adopt(*press->token);
            log_line("microphone", "audio kept from the press: stream open after " + std::to_string(press->opened_ms.load()) + " ms, first block after " + std::to_string(press->first_block_ms.load()) + " ms, taken by the dictation after " + std::to_string(milliseconds_since(press->pressed_at)) + " ms");
            DictationRecording kept { std::move(press->capture), press->buffer };
            press->changed.notify_all();
            return kept;
        }
        if (press->phase == PressAudio::Phase::Starting)
            press->phase = PressAudio::Phase::Dropped; // its thread ends what it opens
    }
    auto buffer = std::make_shared<SharedCaptureBuffer>();
    auto token = std::make_shared<RecordingCount::Token>();
    std::shared_ptr<RecordingCount> recording = m_recording;
    auto capture = start_with_meter(app, buffer, nullptr, CaptureHooks { [recording, token] { recording->end(*token); }, {} });
    if (!capture)
        return std::move(capture).error();
    m_recording->adopt(*token);
    return DictationRecording { std::move(*capture), std::move(buffer) };
}

void Microphone::discard_press_audio()
{
    std::shared_ptr<PressAudio> press;
    {
        std::lock_guard lock(m_press_mutex);
        press = std::move(m_press);
    }
    if (!press)
        return;
    std::lock_guard lock(press->mutex);
    if (press->phase == PressAudio::Phase::Starting || press->phase == PressAudio::Phase::Kept) {
        press->phase = PressAudio::Phase::Dropped;
        press->changed.notify_all();
    }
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
        capture = std::move(**slot);
    }
    stop_microphone_capture(std::move(capture));
    return {};
}

}
