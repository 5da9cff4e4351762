/*
 * Runs each microphone capture on its own thread, which connects to the sound server, opens the
 * stream, answers the starter and then watches the stream until asked to stop.
 * start_microphone_capture spawns that thread and waits on the Shared condition variable for the
 * start answer, either a format or an error, giving up after the start timeout. The stream
 * callbacks write each block into the buffer and meter and stamp its arrival time, which the
 * watcher reads to detect a stall. Shared is the only state that the thread and the handle both
 * hold.
 */
#include "microphone/microphone_capture.h"

#include "app/log.h"
#include "audio/audio_format.h"
#include "microphone/device_choice.h"
#include "microphone/microphone_errors.h"
#include "platform/thread_name.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <variant>

namespace tovrelin {

using Clock = std::chrono::steady_clock;

struct StartedFormat {
    std::uint32_t sample_rate_hz;
    std::uint16_t channels;
};

// What the capture thread and the handle share. The thread never touches the
// handle itself, so the handle may go away first.
struct MicrophoneCapture::Shared {
    std::mutex mutex;
    // The _any variant lets the watcher wait with a stop_token, so a stop request wakes it at
    // once.
    std::condition_variable_any changed;
    // Set once by the capture thread: either the started format or the error that ended the start.
    std::optional<std::variant<StartedFormat, AppError>> answer;
    bool abandoned = false; // nobody waits for the start answer any more
    // Set by the capture thread as its last step. finish_thread joins only once it is true.
    bool ended = false;
    std::optional<std::string> stream_error;
    std::optional<AppError> failure;
    // Raw steady-clock ticks, atomic because the audio thread writes it for every block without
    // taking the mutex.
    std::atomic<Clock::rep> last_block { 0 };
    // The audio callbacks log their first failure only: they run for every block.
    std::atomic<bool> block_failure_logged { false };
    std::function<void()> on_first_block;
    // Only the first exchange sees false, so on_first_block fires at most once, whichever callback
    // delivers the first block.
    std::atomic<bool> first_block_seen { false };
};

namespace {

constexpr std::chrono::milliseconds health_check_period { 250 };

void note_block(MicrophoneCapture::Shared& shared)
{
    shared.last_block.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

// On the audio thread, for every block.
void note_arrival(MicrophoneCapture::Shared& shared)
{
    note_block(shared);
    // With no observer set, the exchange is skipped as well, and first_block_seen stays false.
    if (shared.on_first_block && !shared.first_block_seen.exchange(true, std::memory_order_relaxed))
        shared.on_first_block();
}

// A block that could not be metered or kept is dropped; the stall watch tells
// the user when no block arrives any more.
void note_block_failure(MicrophoneCapture::Shared& shared)
{
    if (!shared.block_failure_logged.exchange(true))
        log_line("microphone", "an audio block was dropped: its handling failed");
}

template<typename Append>
void append_block(SharedCaptureBuffer& buffer, Append&& append)
{
    // When the buffer's lock yields nothing, the block is skipped without counting as a handling
    // failure.
    if (auto samples = buffer.lock())
        append(**samples);
}

// Each callback copies the shared pointers, so the stream keeps Shared, the buffer and the meter
// alive for as long as it holds the callbacks.
platform::AudioInputCallbacks make_callbacks(std::shared_ptr<MicrophoneCapture::Shared> const& shared, std::shared_ptr<SharedCaptureBuffer> const& buffer, std::shared_ptr<audio::SpeechMeter> const& meter)
{
    // Each callback: meter first, then the buffer, never both locks at once.
    platform::AudioInputCallbacks callbacks;
    callbacks.on_i16 = [shared, buffer, meter](std::span<std::int16_t const> block) {
        try {
            // Arrival is stamped before metering, so a block whose handling throws still counts as
            // audio for the stall watch.
            note_arrival(*shared);
            if (meter)
                meter->feed(block);
            append_block(*buffer, [&](std::vector<std::int16_t>& samples) { samples.insert(samples.end(), block.begin(), block.end()); });
        } catch (...) {
            note_block_failure(*shared);
        }
    };
    callbacks.on_u16 = [shared, buffer, meter](std::span<std::uint16_t const> block) {
        try {
            note_arrival(*shared);
            if (meter)
                meter->feed_u16(block);
            // U16 and F32 blocks are converted to signed 16-bit as they are appended. I16 blocks
            // are copied unchanged.
            append_block(*buffer, [&](std::vector<std::int16_t>& samples) { audio::append_u16_samples(samples, block); });
        } catch (...) {
            note_block_failure(*shared);
        }
    };
    callbacks.on_f32 = [shared, buffer, meter](std::span<float const> block) {
        try {
            note_arrival(*shared);
            if (meter)
                meter->feed_f32(block);
            append_block(*buffer, [&](std::vector<std::int16_t>& samples) { audio::append_f32_samples(samples, block); });
        } catch (...) {
            note_block_failure(*shared);
        }
    };
    callbacks.on_error = [shared](std::string const& text) {
        std::lock_guard lock(shared->mutex);
        // Only the first stream error is kept, but every call still wakes the watcher.
        if (!shared->stream_error)
            shared->stream_error = text;
        shared->changed.notify_all();
    };
    return callbacks;
}

// Sends the start answer; false when nobody waits for it any more.
bool answer(MicrophoneCapture::Shared& shared, std::variant<StartedFormat, AppError> value)
{
    std::lock_guard lock(shared.mutex);
    // After the starter has given up, the answer is dropped and the false result tells open_stream
    // to release its stream.
    if (shared.abandoned)
        return false;
    shared.answer = std::move(value);
    shared.changed.notify_all();
    return true;
}

// Opens the stream and answers the starter; the stream on success.
std::unique_ptr<platform::AudioInputStream> open_stream(CaptureRequest& request, platform::AudioConnection* connection, std::shared_ptr<MicrophoneCapture::Shared> const& shared)
{
    // A device is only chosen when connection is non-null, so the dereferences below are reached
    // only after a successful choice.
    auto device = select_input_device(request.order, connection);
    if (!device) {
        answer(*shared, std::move(device).error());
        return nullptr;
    }
    auto config = connection->default_input_config(*device);
    if (!config) {
        answer(*shared, microphone_errors::configuration_failed(config.error()));
        return nullptr;
    }
    // Only rate and channels are overridden. The sample format stays as the device reports it and
    // is checked below.
    if (request.internal_format) {
        config->sample_rate_hz = audio::internal_rate_hz;
        config->channels = 1;
    }
    if (request.meter)
        request.meter->set_format(config->sample_rate_hz, config->channels);

    auto const format = config->format;
    // make_callbacks has handlers for only these three formats, so any other is refused before a
    // stream is built.
    if (format != platform::SampleFormat::I16 && format != platform::SampleFormat::U16 && format != platform::SampleFormat::F32) {
        answer(*shared, microphone_errors::format_unsupported(platform::sample_format_name(format)));
        return nullptr;
    }

    // From here the stream's callbacks hold the only references to the
    // buffer and the meter that the capture keeps.
    auto stream = connection->build_input_stream(*device, *config, make_callbacks(shared, request.buffer, request.meter));
    request.meter.reset();
    request.buffer.reset();
    if (!stream) {
        answer(*shared, microphone_errors::capture_failed(stream.error()));
        return nullptr;
    }
    // Both stamps reset the stall clock, so a slow build or start is not counted as silence.
    note_block(*shared);
    if (auto started = (*stream)->start(); !started) {
        answer(*shared, microphone_errors::start_failed(started.error()));
        return nullptr;
    }
    note_block(*shared);
    // If the starter already gave up, the stream is dropped here at once and the device is
    // released.
    if (!answer(*shared, StartedFormat { config->sample_rate_hz, config->channels }))
        return nullptr;
    return std::move(*stream);
}

// The failure is stored before the observer runs, so failure() already reports it by then. An
// exception from the observer is logged and swallowed.
void report_failure(MicrophoneCapture::Shared& shared, CaptureRequest const& request, std::string const& text)
{
    log_line("microphone", "capture interrupted: " + text);
    AppError error = microphone_errors::capture_interrupted(text);
    {
        std::lock_guard lock(shared.mutex);
        shared.failure = error;
    }
    if (request.on_failure) {
        try {
            request.on_failure(error);
        } catch (...) {
            log_line("microphone", "the failure observer failed");
        }
    }
}

// Waits for the stop while watching the stream's health.
void watch_until_stopped(MicrophoneCapture::Shared& shared, CaptureRequest const& request, std::stop_token const& stop)
{
    // Once set, the watcher waits only for the stop and reports nothing more, so a capture reports
    // at most one failure.
    bool failed = false;
    while (!stop.stop_requested()) {
        std::optional<std::string> problem;
        {
            std::unique_lock lock(shared.mutex);
            // Wakes on stop, on an unreported stream error, or after the health period. Once
            // failed, the predicate ignores the kept error, so the wait does not return at once in
            // a busy loop.
            shared.changed.wait_for(lock, stop, health_check_period, [&] { return shared.stream_error.has_value() && !failed; });
            if (stop.stop_requested())
                return;
            if (failed)
                continue;
            if (shared.stream_error) {
                problem = *shared.stream_error;
            } else {
                // Example: with a stall_timeout of 3000 ms and the last block 3200 ms ago, the
                // problem reads "no audio from the sound server for 3200 ms".
                auto const last = Clock::time_point(Clock::duration(shared.last_block.load(std::memory_order_relaxed)));
                auto const silent_for = Clock::now() - last;
                if (silent_for >= request.timings.stall_timeout)
                    problem = "no audio from the sound server for " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(silent_for).count()) + " ms";
            }
        }
        // Reported outside the mutex, so the observer never runs under the lock that failure() and
        // the error callback take.
        if (problem) {
            failed = true;
            report_failure(shared, request, *problem);
        }
    }
}

void run_capture_stream(std::stop_token const& stop, CaptureRequest request, std::shared_ptr<MicrophoneCapture::Shared> shared)
{
    platform::set_current_thread_name("tovrelin-audio");
    try {
        std::unique_ptr<platform::AudioConnection> connection;
        // A failed connection is only logged. open_stream still runs with a null connection, and
        // the device choice turns it into the microphoneUnavailable answer.
        if (auto connected = request.backend->connect())
            connection = std::move(*connected);
        else
            log_line("microphone", "cannot reach the sound server: " + connected.error());

        auto stream = open_stream(request, connection.get(), shared);
        if (stream)
            watch_until_stopped(*shared, request, stop);
        // The stream is released before the connection it was built on.
        stream.reset();
        connection.reset();
    } catch (std::exception const& e) {
        log_line("microphone", std::string("capture thread failed: ") + e.what());
    } catch (...) {
        log_line("microphone", "capture thread failed");
    }
    // Runs on every path, including a failed start or a caught exception, before ended is set.
    if (request.on_end) {
        try {
            request.on_end();
        } catch (...) {
            log_line("microphone", "the end observer failed");
        }
    }
    std::lock_guard lock(shared->mutex);
    shared->ended = true;
    shared->changed.notify_all();
}

// Waits for the thread's end flag, then joins; detaches when it does not come.
void finish_thread(std::jthread& thread, MicrophoneCapture::Shared& shared, std::chrono::milliseconds timeout)
{
    // A thread that was already joined or detached is skipped, which makes a second stop() do
    // nothing.
    if (!thread.joinable())
        return;
    thread.request_stop();
    bool ended;
    {
        std::unique_lock lock(shared.mutex);
        // Waiting on ended instead of joining directly keeps a thread stuck in the sound server
        // from holding stop() past the timeout.
        ended = shared.changed.wait_for(lock, timeout, [&] { return shared.ended; });
    }
    if (ended) {
        thread.join();
    } else {
        log_line("microphone", "capture thread did not end in time; left to finish alone");
        thread.detach();
    }
}

}

MicrophoneCapture::MicrophoneCapture(std::jthread thread, std::shared_ptr<Shared> shared, std::uint32_t sample_rate_hz, std::uint16_t channels, CaptureTimings timings)
    : m_thread(std::move(thread))
    , m_shared(std::move(shared))
    , m_sample_rate_hz(sample_rate_hz)
    , m_channels(channels)
    , m_timings(timings)
{
}

MicrophoneCapture::~MicrophoneCapture()
{
    // Detaching keeps destruction from blocking. The thread holds its own Shared reference, so it
    // can finish without the handle.
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.detach();
    }
}

void MicrophoneCapture::stop()
{
    finish_thread(m_thread, *m_shared, m_timings.stop_timeout);
}

std::optional<AppError> MicrophoneCapture::failure() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->failure;
}

Result<std::unique_ptr<MicrophoneCapture>> start_microphone_capture(CaptureRequest request)
{
    auto shared = std::make_shared<MicrophoneCapture::Shared>();
    // Moved into Shared before the request goes to the thread, because the callbacks reach it only
    // through Shared.
    shared->on_first_block = std::move(request.on_first_block);
    CaptureTimings const timings = request.timings;
    std::jthread thread;
    try {
        // The request, with its buffer and meter references, moves into the thread. Only the
        // timings copy stays here.
        thread = std::jthread(run_capture_stream, std::move(request), shared);
    } catch (std::system_error const& e) {
        return microphone_errors::capture_unavailable(e.what());
    }

    std::optional<std::variant<StartedFormat, AppError>> answered;
    {
        std::unique_lock lock(shared->mutex);
        // Returns on an answer, or on ended, which the thread sets when it quits without
        // answering.
        shared->changed.wait_for(lock, timings.start_timeout, [&] { return shared->answer.has_value() || shared->ended; });
        answered = std::move(shared->answer);
        // Setting abandoned under the lock the thread answers under ensures that either the answer
        // is taken here or the thread sees abandoned and drops its stream.
        if (!answered && !shared->ended)
            shared->abandoned = true;
    }

    if (!answered) {
        bool const timed_out = !shared->ended;
        if (timed_out) {
            // A stuck sound server must not hang the command: the thread
            // releases what it opened once its own calls time out.
            log_line("microphone", "no start answer within " + std::to_string(timings.start_timeout.count()) + " ms");
            thread.request_stop();
            thread.detach();
            return microphone_errors::start_failed("the sound server did not answer within " + std::to_string(timings.start_timeout.count()) + " ms");
        }
        // The thread ended without answering, for example after an exception, so it is joined and
        // the start is reported as stopped.
        finish_thread(thread, *shared, timings.stop_timeout);
        return microphone_errors::stopped_while_starting();
    }
    // After an error answer the thread is already leaving, so it is joined before the error is
    // returned.
    if (auto* error = std::get_if<AppError>(&*answered)) {
        finish_thread(thread, *shared, timings.stop_timeout);
        return std::move(*error);
    }
    auto const format = std::get<StartedFormat>(*answered);
    return std::make_unique<MicrophoneCapture>(std::move(thread), std::move(shared), format.sample_rate_hz, format.channels, timings);
}

void stop_microphone_capture(std::unique_ptr<MicrophoneCapture> capture)
{
    if (capture)
        capture->stop();
}

}
