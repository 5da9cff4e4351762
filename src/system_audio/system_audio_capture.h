#pragma once

#include "app/app_handle.h"
#include "app/dictation_types.h"
#include "app/result.h"
#include "platform/loopback_capture.h"

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace tovrelin::system_audio {

struct SystemAudioTimings {
    // How long the start waits for the capture thread's report: a wedged
    // sound server must not hold the command thread (and its locks).
    std::chrono::milliseconds start_timeout { 5000 };
};

struct SystemAudioRequest {
    std::shared_ptr<platform::LoopbackBackend> backend;
    // 16 kHz mono samples; the capture thread is its only writer.
    std::shared_ptr<SharedCaptureBuffer> buffer;
    // The meeting's start: the silence that keeps the track in time is
    // measured from it.
    std::chrono::steady_clock::time_point start_instant;
    // Receives `meeting-capture-failed` when the capture fails after its start;
    // must outlive the capture.
    AppHandle* app = nullptr;
    SystemAudioTimings timings;
};

// A running loopback capture with its thread "tovrelin-system-audio", which
// owns the device and converts what arrives into the buffer, waking only on
// data, on the stop and when silence is due.
class SystemAudioCapture final : public Activity {
public:
    struct Shared;

    SystemAudioCapture(std::jthread thread, std::shared_ptr<Shared> shared);
    // Without stop(): stops the thread and waits for it.
    ~SystemAudioCapture() override;
    SystemAudioCapture(SystemAudioCapture const&) = delete;
    SystemAudioCapture& operator=(SystemAudioCapture const&) = delete;

    // Stops the capture, drains what arrived and waits for the thread;
    // afterwards the buffer is complete. Answers the failure that ended the
    // capture after its start, if any. A second call answers the same.
    std::optional<AppError> stop();

private:
    std::jthread m_thread;
    std::shared_ptr<Shared> m_shared;
};

// Starts the thread and waits (up to timings.start_timeout) for its report.
// Errors: systemAudioNoOutputDevice, systemAudioFormatUnsupported,
// systemAudioCaptureFailed (also when no report comes in time; the thread is
// then told to end and left to do so).
Result<std::unique_ptr<SystemAudioCapture>> start_system_audio_capture(SystemAudioRequest request);

}
