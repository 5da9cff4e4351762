/*
 * Runs a loopback capture on its own thread. The device callbacks append raw bytes to a Shared
 * block under its mutex; the thread swaps them out, converts them to 16 kHz mono, appends them to
 * the buffer, and pads or trims silence through a GapFiller. The starter and the thread meet
 * through Shared.report: start_system_audio_capture waits for it with a timeout, and stop() sets
 * the stop flag and joins. A failure after the start is stored in Shared.failure and emitted to
 * the app. The Shared block is co-owned by the capture object, the thread body and the callbacks,
 * so it lives as long as any of them.
 */
#include "system_audio/system_audio_capture.h"

#include "app/log.h"
#include "platform/thread_name.h"
#include "system_audio/gap_filler.h"
#include "system_audio/loopback_conversion.h"
#include "system_audio/system_audio_errors.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <vector>

namespace tovrelin::system_audio {

using Clock = std::chrono::steady_clock;

struct SystemAudioCapture::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    // The start report: empty until the thread answers; an error, or none for
    // a running capture.
    std::optional<std::optional<AppError>> report;
    // Once set, send_report refuses, and the thread returns and closes what it opened.
    bool abandoned = false; // the starter stopped waiting
    bool stop = false;
    // Set by run() on every way out, so a starter still waiting stops even when no report came.
    bool ended = false;
    // What the stream's callbacks handed over since the thread last looked;
    // holes are zero bytes, which read as silence in every accepted format.
    std::vector<std::uint8_t> pending;
    // Holds only the first error the stream reports.
    std::optional<std::string> stream_error;
    // The failure that ended a running capture.
    std::optional<AppError> failure;
};

namespace {

AppError open_error(platform::LoopbackError const& error)
{
    if (error.kind == platform::LoopbackFailure::NoOutputDevice)
        return errors::no_output_device(error.text);
    return errors::capture_failed(error.text);
}

// Answers the starter; false when it no longer waits.
bool send_report(SystemAudioCapture::Shared& shared, std::optional<AppError> value)
{
    std::lock_guard lock(shared.mutex);
    // An answer that is already set is kept, so the first report wins and later ones are dropped.
    if (shared.abandoned || shared.report)
        return false;
    shared.report = std::move(value);
    shared.changed.notify_all();
    return true;
}

bool append(SharedCaptureBuffer& buffer, std::vector<std::int16_t> const& samples)
{
    if (samples.empty())
        return true;
    auto guard = buffer.lock();
    // A buffer that cannot be locked counts as a failure for the caller.
    if (!guard)
        return false;
    (*guard)->insert((*guard)->end(), samples.begin(), samples.end());
    return true;
}

// Takes back the zeros of a fill that late samples have shown to be wrong.
bool retract(SharedCaptureBuffer& buffer, GapStep const& step)
{
    if (step.retract == 0)
        return true;
    auto guard = buffer.lock();
    if (!guard)
        return false;
    std::vector<std::int16_t>& samples = **guard;
    // When the buffer is too short to hold the fill, nothing is removed and the call still
    // succeeds.
    if (step.retract + step.retract_before > samples.size())
        return true;
    // Example: 30,000 samples, retract_before 7,000, retract 1,000: the erased range is [22,000,
    // 23,000).
    auto const end = samples.end() - static_cast<std::ptrdiff_t>(step.retract_before);
    samples.erase(end - static_cast<std::ptrdiff_t>(step.retract), end);
    return true;
}

platform::LoopbackCallbacks callbacks_into(std::shared_ptr<SystemAudioCapture::Shared> const& shared)
{
    platform::LoopbackCallbacks callbacks;
    // Each callback holds its own reference to Shared, so the block outlives the thread for as
    // long as the stream keeps its callbacks.
    callbacks.on_data = [shared](std::span<std::uint8_t const> bytes) {
        std::lock_guard lock(shared->mutex);
        shared->pending.insert(shared->pending.end(), bytes.begin(), bytes.end());
        shared->changed.notify_all();
    };
    callbacks.on_hole = [shared](std::size_t bytes) {
        std::lock_guard lock(shared->mutex);
        shared->pending.resize(shared->pending.size() + bytes, 0);
        shared->changed.notify_all();
    };
    callbacks.on_error = [shared](std::string const& text) {
        std::lock_guard lock(shared->mutex);
        if (!shared->stream_error)
            shared->stream_error = text;
        shared->changed.notify_all();
    };
    return callbacks;
}

class CaptureThread {
public:
    CaptureThread(std::shared_ptr<SystemAudioCapture::Shared> shared, SystemAudioRequest request)
        : m_shared(std::move(shared))
        , m_request(std::move(request))
    {
    }

    void run()
    {
        platform::set_current_thread_name("tovrelin-system-audio");
        try {
            capture();
        } catch (std::exception const& error) {
            // Exceptions from capture() end up as a start failure or as a reported failure,
            // depending on whether the start was already answered.
            finish_with(errors::capture_failed(error.what()));
        } catch (...) {
            finish_with(errors::capture_failed("le fil de capture a échoué"));
        }
        // Set after any report or failure, so a waiter that sees ended also sees them.
        std::lock_guard lock(m_shared->mutex);
        m_shared->ended = true;
        m_shared->changed.notify_all();
    }

private:
    void finish_with(AppError const& error)
    {
        // Before the start is answered, the starter gets a fixed start-failure text, and the given
        // error is not sent.
        if (!m_reported) {
            send_report(*m_shared, errors::capture_failed("le fil de capture s’est arrêté au démarrage"));
            return;
        }
        fail(error);
    }

    void capture()
    {
        auto device = m_request.backend->open_default_output();
        if (!device) {
            send_report(*m_shared, open_error(device.error()));
            return;
        }
        platform::LoopbackFormat const reported_format = (*device)->format();
        auto format = check_mix_format(DeviceFormat { reported_format.tag, reported_format.bits_per_sample, reported_format.channels, reported_format.sample_rate_hz });
        if (!format) {
            send_report(*m_shared, std::move(format).error());
            return;
        }
        LoopbackConverter converter(*format);
        // The stream lives in this scope; leaving capture() on any path destroys it, which stops
        // its callbacks.
        auto stream = (*device)->start(callbacks_into(m_shared));
        if (!stream) {
            send_report(*m_shared, errors::capture_failed(stream.error()));
            return;
        }
        if (!send_report(*m_shared, std::nullopt))
            return; // nobody waits: the stream stops with this scope
        m_reported = true;

        GapFiller gaps;
        std::vector<std::uint8_t> bytes;
        std::vector<std::int16_t> samples;
        for (;;) {
            bool stopping = false;
            std::optional<std::string> stream_error;
            {
                std::unique_lock lock(m_shared->mutex);
                // Besides data, stop or an error, the timeout wakes the thread when silence is
                // due; it then converts nothing and the GapFiller fills.
                m_shared->changed.wait_until(lock, wake_at(gaps), [&] { return m_shared->stop || !m_shared->pending.empty() || m_shared->stream_error; });
                // Swapping hands the empty vector from the last round back to pending, which
                // reuses its capacity; the clear makes the empty state certain.
                bytes.swap(m_shared->pending);
                m_shared->pending.clear();
                stopping = m_shared->stop;
                stream_error = m_shared->stream_error;
            }
            if (stopping || stream_error) {
                // Stop the stream outside our lock (its callbacks take it),
                // then drain what it handed over until it stopped.
                stream->reset();
                std::lock_guard lock(m_shared->mutex);
                bytes.insert(bytes.end(), m_shared->pending.begin(), m_shared->pending.end());
                m_shared->pending.clear();
            }
            samples.clear();
            // The converted count, not the buffer size, is what the GapFiller counts as delivered.
            std::size_t const converted = converter.convert(bytes, samples);
            bytes.clear();
            if (!append(*m_request.buffer, samples)) {
                fail(errors::capture_failed("le tampon de l’audio système est inaccessible"));
                return;
            }
            // What arrived before the error is appended first, so the buffer keeps it.
            if (stream_error) {
                fail(errors::capture_failed(*stream_error));
                return;
            }
            // Elapsed time is measured from the meeting's start, not from this capture's start.
            GapStep const step = gaps.after_delivery(converted, Clock::now() - m_request.start_instant);
            if (!retract(*m_request.buffer, step)) {
                fail(errors::capture_failed("le tampon de l’audio système est inaccessible"));
                return;
            }
            // On stop, a late retraction still applies, but no new zeros are added, so the track
            // ends on delivered audio.
            if (stopping)
                return;
            if (step.zeros > 0 && !append(*m_request.buffer, std::vector<std::int16_t>(step.zeros, 0))) {
                fail(errors::capture_failed("le tampon de l’audio système est inaccessible"));
                return;
            }
        }
    }

    Clock::time_point wake_at(GapFiller const& gaps) const
    {
        auto const after = gaps.next_fill_at();
        auto const room = Clock::time_point::max() - m_request.start_instant;
        // Guards the addition against overflowing the time point; the thread then waits only for
        // data or stop.
        if (after >= room)
            return Clock::time_point::max();
        return m_request.start_instant + std::chrono::duration_cast<Clock::duration>(after);
    }

    void fail(AppError const& error)
    {
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->failure = error;
        }
        log_line("system-audio", "the capture failed: " + error.text());
        // Without an app handle the failure is only logged and kept for stop().
        if (m_request.app)
            m_request.app->emit("meeting-capture-failed", error.to_json());
    }

    std::shared_ptr<SystemAudioCapture::Shared> m_shared;
    SystemAudioRequest m_request;
    bool m_reported = false;
};

}

SystemAudioCapture::SystemAudioCapture(std::jthread thread, std::shared_ptr<Shared> shared)
    : m_thread(std::move(thread))
    , m_shared(std::move(shared))
{
}

SystemAudioCapture::~SystemAudioCapture()
{
    (void)stop();
}

std::optional<AppError> SystemAudioCapture::stop()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stop = true;
        m_shared->changed.notify_all();
    }
    // After the first join the thread is no longer joinable, so a second call only reads the
    // stored failure again.
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_shared->mutex);
    return m_shared->failure;
}

Result<std::unique_ptr<SystemAudioCapture>> start_system_audio_capture(SystemAudioRequest request)
{
    auto shared = std::make_shared<SystemAudioCapture::Shared>();
    auto const timeout = request.timings.start_timeout;
    std::jthread thread;
    try {
        // The thread body owns the CaptureThread, so it stays alive even after the thread is
        // detached.
        thread = std::jthread([body = std::make_shared<CaptureThread>(shared, std::move(request))] { body->run(); });
    } catch (std::system_error const& error) {
        return errors::capture_failed(error.what());
    }

    std::unique_lock lock(shared->mutex);
    // Also wakes when the thread ends without any report, so a thread that dies early cannot hold
    // the starter for the whole timeout.
    bool const answered = shared->changed.wait_for(lock, timeout, [&] { return shared->report.has_value() || shared->ended; });
    if (!answered) {
        // The thread is told to end and left to do so; whatever it opens
        // afterwards it closes again on its own.
        shared->abandoned = true;
        shared->stop = true;
        lock.unlock();
        // The detached thread still holds Shared; it sees abandoned or stop and closes its device
        // on its own.
        thread.detach();
        return errors::capture_failed("le serveur de son n’a pas répondu à temps");
    }
    // Covers both an error report and a thread that ended without reporting.
    if (!shared->report || *shared->report) {
        AppError error = shared->report && *shared->report ? **shared->report : errors::capture_failed("le fil de capture s’est arrêté au démarrage");
        lock.unlock();
        // The thread ends right after such a report, so joining here is brief.
        thread.join();
        return error;
    }
    lock.unlock();
    return std::make_unique<SystemAudioCapture>(std::move(thread), std::move(shared));
}

}
