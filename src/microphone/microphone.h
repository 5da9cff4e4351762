#pragma once

#include "app/app_handle.h"
#include "app/json.h"
#include "app/poisonable_mutex.h"
#include "app/result.h"
#include "microphone/microphone_capture.h"
#include "microphone/signal.h"
#include "platform/audio_capture.h"

#include <memory>
#include <string>
#include <vector>

namespace tovrelin {

// The microphone facility of the program: the user's microphone order, the
// captures started on it, their signal threads and the microphone test.
// Built once by the microphone feature and handed by reference to the
// features that record (local and cloud dictation, meetings).
//
// Every operation runs on the calling thread and blocks it on the sound
// server, bounded by CaptureTimings. The order and the test slot each have a
// lock of their own, held only inside one call and never together.
//
// A dictation start, for example:
//     auto buffer = std::make_shared<SharedCaptureBuffer>();
//     auto capture = microphone.start_metered_capture(app, buffer);
//     if (!capture) return capture.error();
//     engine.capture_buffer = buffer;
//     engine.sample_rate_hz = (*capture)->sample_rate_hz();
//     engine.channels = (*capture)->channels();
// and at its stop: (*capture)->stop(); check (*capture)->failure(); take the
// buffer and convert it with audio::downmix_resample to 16 kHz mono.
class Microphone {
public:
    explicit Microphone(std::shared_ptr<platform::AudioBackend> backend, CaptureTimings timings = {});
    // Ends a running test, waits (about a second at most) for the signal
    // threads, and closes them off from the application handle, which may
    // go after this.
    ~Microphone();
    Microphone(Microphone const&) = delete;
    Microphone& operator=(Microphone const&) = delete;

    // Starts a capture without a meter. See start_microphone_capture.
    Result<std::unique_ptr<MicrophoneCapture>> start_capture(std::shared_ptr<SharedCaptureBuffer> buffer, CaptureFailureObserver on_failure = {});
    // The same at 16 kHz mono, converted by the sound server as it arrives
    // (meetings, which may run for hours).
    Result<std::unique_ptr<MicrophoneCapture>> start_internal_format_capture(std::shared_ptr<SharedCaptureBuffer> buffer, CaptureFailureObserver on_failure = {});

    // Starts a capture with a fresh speech meter and a "tovrelin-signal"
    // thread emitting `dictation-signal` every 250 ms until the capture ends.
    // A capture that fails after its start emits `microphone-capture-failed`
    // with the AppError (microphoneCaptureInterrupted) and reports it through
    // MicrophoneCapture::failure().
    Result<std::unique_ptr<MicrophoneCapture>> start_metered_capture(AppHandle& app, std::shared_ptr<SharedCaptureBuffer> buffer);

    // [{"id","name"}] in the server's order; microphoneListFailed.
    Result<Json> list_input_devices();
    // Replaces the order (normalised); microphoneOrderUnavailable.
    Result<void> set_microphone_order(std::vector<std::string> const& ids);
    // A copy; a poisoned order counts as empty.
    std::vector<std::string> microphone_order();

    // The microphone test: a metered capture whose audio is dropped every
    // tick. microphoneTestUnavailable, microphoneTestAlreadyRunning, or the
    // capture's error.
    Result<void> start_microphone_test(AppHandle& app);
    // Ends a running test; none running is fine. microphoneTestUnavailable.
    Result<void> stop_microphone_test();

    SignalThreads& signal_threads() { return m_signal_threads; }

private:
    Result<std::unique_ptr<MicrophoneCapture>> start_with_meter(AppHandle& app, std::shared_ptr<SharedCaptureBuffer> buffer, std::shared_ptr<SharedCaptureBuffer> test_buffer);

    std::shared_ptr<platform::AudioBackend> m_backend;
    CaptureTimings m_timings;
    PoisonableMutex<std::vector<std::string>> m_order;
    PoisonableMutex<std::unique_ptr<MicrophoneCapture>> m_test;
    SignalThreads m_signal_threads;
};

}
