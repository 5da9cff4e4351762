#pragma once

#include "app/app_handle.h"
#include "app/dictation_types.h"
#include "app/result.h"
#include "whisper/stop_channel.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace tovrelin::whisper {

// Silent: RMS below 16 and no sample of magnitude 65 or more.
bool is_silent(std::span<std::int16_t const> samples);

// The recording so far at 16 kHz mono. The buffer's lock is held only for
// the copy: the capture callback, which appends under the same lock, never
// waits for a conversion. A poisoned buffer gives nothing.
std::vector<std::int16_t> snapshot_capture_16k(SharedCaptureBuffer& buffer, std::uint32_t sample_rate_hz, std::uint16_t channels);

// The wait before the next pass: the last run's duration, kept within 1.4 s
// to 8 s.
std::chrono::milliseconds next_partial_wait(std::chrono::steady_clock::duration run);

struct PartialInputs {
    AppHandle* app = nullptr; // lives until exit
    std::string language;
    std::filesystem::path executable;
    std::filesystem::path model;
    std::shared_ptr<SharedCaptureBuffer> buffer;
    std::shared_ptr<DetectedLanguageSlot> detected_language;
    std::uint32_t sample_rate_hz = 16000;
    std::uint16_t channels = 1;
};

// Re-transcribes the recording so far, again and again, and emits each new
// cleaned transcript as `transcription-partial`, until a stop message or the
// closing of the channel. Reports nothing.
void run_partial_transcription_loop(StopChannel::Receiver stop, PartialInputs const& inputs);

// The partial-transcription thread of one dictation, with its stop channel.
class PartialWorker {
public:
    // partialTranscriptionUnavailable when the thread cannot be created.
    static Result<std::unique_ptr<PartialWorker>> start(PartialInputs inputs);

    // Sends one stop message and waits for the thread; a run in progress is
    // cancelled within 35 ms plus the time to kill the engine. The wait is
    // bounded: a thread that does not end is left to end on its own.
    ~PartialWorker();

private:
    struct Finished;
    PartialWorker() = default;

    StopChannel::Sender m_sender;
    std::shared_ptr<Finished> m_finished;
    std::jthread m_thread;
};

}
