/*
 * Streams captured microphone audio to the page as `cloud-audio-chunk` events from a thread of its
 * own. `start` creates the feed and launches `run` on that thread. `run` wakes every tick, or at
 * once on a stop request. Each time, it calls `emit_cloud_audio_chunk`, which drains the whole
 * frames from the shared buffer, downmixes and resamples them, and wraps them through
 * `cloud_audio_chunk_payload`. `stop` records the stop flag and the final-chunk choice under
 * `m_mutex`, wakes the thread and joins it. The destructor calls `stop` with `Drop`.
 */
#include "cloud_dictation/cloud_audio_feed.h"

#include "app/log.h"
#include "audio/audio_format.h"
#include "platform/thread_name.h"
#include "strict/base64.h"

#include <system_error>
#include <vector>

namespace tovrelin::cloud_dictation {

Json cloud_audio_chunk_payload(std::span<std::int16_t const> samples)
{
    auto const bytes = audio::pcm16_le_bytes(samples);
    Json payload = Json::object();
    payload["audio"] = strict::encode_base64(bytes);
    // The count is of samples, not bytes: 480 samples give 960 bytes before encoding.
    payload["samples"] = samples.size();
    return payload;
}

void emit_cloud_audio_chunk(AppHandle& app, SharedCaptureBuffer& buffer, std::uint16_t channels, std::uint32_t sample_rate_hz)
{
    // A channel count of zero is taken as one, so the modulo below never divides by zero.
    std::size_t const frame = channels == 0 ? 1 : channels;
    std::vector<std::int16_t> taken;
    {
        auto samples = buffer.lock();
        if (!samples)
            return;
        std::vector<std::int16_t>& pending = **samples;
        // Rounds down to a multiple of the frame. With 2 channels and 7 pending samples, `whole`
        // is 6 and one sample stays for the next call.
        std::size_t const whole = pending.size() - pending.size() % frame;
        if (whole == 0)
            return;
        // When everything is whole, the swap hands over the storage and leaves `pending` empty.
        // Otherwise the prefix is copied and then erased, so the partial frame stays at the front.
        if (whole == pending.size()) {
            taken.swap(pending);
        } else {
            taken.assign(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(whole));
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(whole));
        }
    }
    // Runs after the lock's scope has closed, so the capture can keep appending while the audio is
    // converted.
    auto const converted = audio::downmix_resample(taken, channels, sample_rate_hz, audio::cloud_rate_hz);
    if (converted.empty())
        return;
    app.emit("cloud-audio-chunk", cloud_audio_chunk_payload(converted));
}

Result<std::unique_ptr<CloudAudioFeed>> CloudAudioFeed::start(AppHandle& app, std::shared_ptr<SharedCaptureBuffer> buffer, std::uint32_t sample_rate_hz, std::uint16_t channels)
{
    std::unique_ptr<CloudAudioFeed> feed(new CloudAudioFeed());
    try {
        // The thread gets a raw pointer to the feed. `stop`, which the destructor also runs, joins
        // the thread before the object goes away. `app` is held by reference.
        feed->m_thread = std::thread([self = feed.get(), &app, buffer = std::move(buffer), sample_rate_hz, channels]() mutable {
            self->run(app, std::move(buffer), sample_rate_hz, channels);
        });
    } catch (std::system_error const&) {
        return app_error("cloudAudioStreamStartFailed", "Le flux audio cloud n’a pas pu démarrer.");
    }
    return feed;
}

void CloudAudioFeed::run(AppHandle& app, std::shared_ptr<SharedCaptureBuffer> buffer, std::uint32_t sample_rate_hz, std::uint16_t channels)
{
    platform::set_current_thread_name("tovrelin-cloud");
    try {
        std::unique_lock lock(m_mutex);
        while (true) {
            // With a predicate, `wait_for` returns true as soon as `m_stop_requested` is set, and
            // false after a quiet tick, so a stop is acted on without waiting out the 200 ms.
            bool const stopped = m_changed.wait_for(lock, tick, [this] { return m_stop_requested; });
            if (stopped && m_final_chunk == FinalChunk::Drop)
                return;
            // Released during the drain and the emit, so `stop` can set its flag without waiting
            // for them.
            lock.unlock();
            emit_cloud_audio_chunk(app, *buffer, channels, sample_rate_hz);
            if (stopped) {
                // Tells the page that nothing follows, so that it need not
                // wait out the time events may take behind the stop's answer.
                Json mark = cloud_audio_chunk_payload({});
                mark["last"] = true;
                app.emit("cloud-audio-chunk", mark);
                return;
            }
            lock.lock();
        }
    } catch (std::exception const& failure) {
        // An exception ends the thread with only a log line; no end mark is sent.
        log_line("cloud-audio", std::string("feed ended: ") + failure.what());
    } catch (...) {
        log_line("cloud-audio", "feed ended by an unknown exception");
    }
}

void CloudAudioFeed::stop(FinalChunk final_chunk)
{
    {
        std::lock_guard lock(m_mutex);
        // Only the first call's choice counts; later calls just wake and join.
        if (!m_stop_requested) {
            m_stop_requested = true;
            m_final_chunk = final_chunk;
        }
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

CloudAudioFeed::~CloudAudioFeed()
{
    stop(FinalChunk::Drop);
}

}
