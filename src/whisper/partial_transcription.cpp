/*
 * Runs repeated partial transcriptions of a dictation on its own thread. Each pass copies the
 * capture buffer, converts it to 16 kHz mono, skips short or silent audio, runs the engine, and
 * emits the cleaned text when it has changed. Passes are spaced by a wait that follows the last
 * run's duration. That wait happens on a stop channel, which is also handed to the engine run; a
 * stop message, or a run that comes back Cancelled, ends the loop. PartialWorker owns the thread
 * and the sender, and its destructor sends the stop and waits, with a bound, on a shared Finished
 * flag that the thread sets as it leaves.
 */
#include "whisper/partial_transcription.h"

#include "app/log.h"
#include "audio/audio_format.h"
#include "audio/speech_meter.h"
#include "audio/wav.h"
#include "platform/thread_name.h"
#include "whisper/engine_run.h"
#include "whisper/transcript_cleanup.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>

namespace tovrelin::whisper {

namespace {

constexpr auto FirstWait = std::chrono::milliseconds(1400);
constexpr auto LongestWait = std::chrono::milliseconds(8000);
// This is compared with the converted snapshot, so the count is at the internal rate whatever the
// device rate is.
constexpr std::size_t FewestSamples = 12000; // 0.75 s
// A pass is cancelled within 35 ms plus the kill; a thread still running
// after this is stuck elsewhere (a conversion of hours of audio, say).
constexpr auto StopWaitBound = std::chrono::seconds(10);

// Returns nothing both when the lock yields nothing and when no language has been detected yet;
// either way the caller falls back to the requested language.
std::optional<std::string> detected(DetectedLanguageSlot& slot)
{
    auto guard = slot.lock();
    if (!guard)
        return std::nullopt;
    return **guard;
}

// The out-parameters carry the loop's state. wait changes only when the engine actually ran,
// last_partial suppresses repeats, and cancelled ends the loop.
void one_pass(StopChannel::Receiver& stop, PartialInputs const& inputs, std::chrono::milliseconds& wait, std::string& last_partial, bool& cancelled)
{
    auto samples = snapshot_capture_16k(*inputs.buffer, inputs.sample_rate_hz, inputs.channels);
    if (samples.size() < FewestSamples || is_silent(samples))
        return;
    auto wav = audio::encode_wav_pcm16(audio::gate_speech(samples));
    if (!wav)
        return;
    // Once any pass has detected a language, later passes use it in place of "auto".
    std::string language = detected(*inputs.detected_language).value_or(inputs.language);

    auto started = std::chrono::steady_clock::now();
    auto outcome = run_partial_whisper(inputs.executable, inputs.model, language, std::as_bytes(std::span(*wav)), stop);
    // For example, a 3 s run makes the next wait 3 s, a 0.5 s run gives 1.4 s, and a 20 s run
    // gives 8 s.
    wait = next_partial_wait(std::chrono::steady_clock::now() - started);

    if (outcome.kind == PartialRunOutcome::Kind::Cancelled) {
        cancelled = true;
        return;
    }
    if (outcome.kind != PartialRunOutcome::Kind::Transcribed)
        return;
    // A requested language is never replaced by detection.
    if (inputs.language == "auto" && outcome.output->language) {
        // The first language detected stays for the whole dictation.
        if (auto slot = inputs.detected_language->lock(); slot && !**slot)
            **slot = outcome.output->language;
    }
    auto cleaned = clean_transcript(outcome.output->text);
    // An empty cleaned result leaves last_partial as it was, so the same text after a silent pass
    // is not sent again.
    if (!cleaned || *cleaned == last_partial)
        return;
    last_partial = *cleaned;
    inputs.app->emit("transcription-partial", Json(last_partial));
}

}

// Both limits must hold, so speech with a low average still counts as sound through its peak. The
// sum is kept in double so long recordings cannot overflow it, and magnitudes are taken in 32 bits
// so that -32768 gives 32768.
bool is_silent(std::span<std::int16_t const> samples)
{
    if (samples.empty())
        return true;
    double sum = 0;
    std::int32_t peak = 0;
    for (std::int16_t sample : samples) {
        sum += static_cast<double>(sample) * static_cast<double>(sample);
        peak = std::max(peak, std::abs(static_cast<std::int32_t>(sample)));
    }
    double rms = std::sqrt(sum / static_cast<double>(samples.size()));
    return rms < 16.0 && peak < 65;
}

std::vector<std::int16_t> snapshot_capture_16k(SharedCaptureBuffer& buffer, std::uint32_t sample_rate_hz, std::uint16_t channels)
{
    std::vector<std::int16_t> copy;
    {
        auto guard = buffer.lock();
        if (!guard)
            return {};
        // The samples are copied under the lock and converted after it is released.
        copy = **guard;
    }
    return audio::downmix_resample(copy, channels, sample_rate_hz, audio::internal_rate_hz);
}

std::chrono::milliseconds next_partial_wait(std::chrono::steady_clock::duration run)
{
    auto run_ms = std::chrono::duration_cast<std::chrono::milliseconds>(run);
    return std::clamp<std::chrono::milliseconds>(run_ms, FirstWait, LongestWait);
}

void run_partial_transcription_loop(StopChannel::Receiver stop, PartialInputs const& inputs)
{
    // The first pass waits FirstWait, so nothing runs in the first 1.4 s.
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(FirstWait);
    std::string last_partial;
    for (;;) {
        if (stop.wait_for(wait) == StopChannel::Wait::Stopped)
            return;
        bool cancelled = false;
        one_pass(stop, inputs, wait, last_partial, cancelled);
        if (cancelled)
            return;
    }
}

// Shared by the worker and its thread, so the thread can still set done after a destructor that
// gave up has detached it and freed the worker.
struct PartialWorker::Finished {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
};

Result<std::unique_ptr<PartialWorker>> PartialWorker::start(PartialInputs inputs)
{
    std::unique_ptr<PartialWorker> worker(new PartialWorker);
    auto [sender, receiver] = StopChannel::make();
    worker->m_sender = std::move(sender);
    worker->m_finished = std::make_shared<Finished>();
    try {
        // The lambda owns its inputs, the receiver and a share of Finished, and holds no pointer
        // to the worker.
        worker->m_thread = std::jthread([receiver = std::move(receiver), inputs = std::move(inputs), finished = worker->m_finished]() mutable {
            platform::set_current_thread_name("tovrelin-whpart");
            // Exceptions are logged and swallowed so the thread always reaches the done flag.
            // Without this, an exception leaving the thread body would terminate the program.
            try {
                run_partial_transcription_loop(std::move(receiver), inputs);
            } catch (std::exception const& error) {
                log_line("whisper", std::string("partial transcription ended: ") + error.what());
            } catch (...) {
                log_line("whisper", "partial transcription ended by an unknown exception");
            }
            {
                std::lock_guard lock(finished->mutex);
                finished->done = true;
            }
            finished->changed.notify_all();
        });
    } catch (std::system_error const& error) {
        worker->m_sender.release();
        return app_error_with_detail("partialTranscriptionUnavailable", "Transcription progressive indisponible", error.code().message());
    }
    return worker;
}

PartialWorker::~PartialWorker()
{
    // The stop is counted, so it is not lost when the thread is in a run rather than waiting.
    m_sender.send();
    bool ended;
    {
        std::unique_lock lock(m_finished->mutex);
        // Waiting on the flag instead of joining is what keeps the wait bounded; join is called
        // only after done shows the thread is about to return.
        ended = m_finished->changed.wait_for(lock, StopWaitBound, [&] { return m_finished->done; });
    }
    if (ended) {
        m_thread.join();
    } else {
        log_line("whisper", "partial transcription did not stop in time; left to end on its own");
        // A detached thread keeps its inputs and Finished alive through its own copies.
        m_thread.detach();
    }
    // Releasing closes the channel, so a detached thread stops at its next wait.
    m_sender.release();
}

}
