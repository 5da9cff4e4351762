#pragma once

#include "app/app_handle.h"
#include "app/json.h"
#include "app/poisonable_mutex.h"
#include "app/result.h"
#include "microphone/microphone_capture.h"
#include "microphone/signal.h"
#include "platform/audio_capture.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
// The capture a dictation records with and the buffer it fills.
struct DictationRecording {
    std::unique_ptr<MicrophoneCapture> capture;
    std::shared_ptr<SharedCaptureBuffer> buffer;
};

// How long audio kept from a press waits for a dictation to take it.
inline constexpr std::chrono::milliseconds press_audio_lifetime { 10000 };

class Microphone {
public:
    // Opens the sound server's connection in the background, so that the
    // first capture starts as quickly as the later ones.
    explicit Microphone(std::shared_ptr<platform::AudioBackend> backend, CaptureTimings timings = {}, std::chrono::milliseconds press_lifetime = press_audio_lifetime);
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

    // A press of a trigger that may start a dictation: the microphone starts
    // keeping audio at once, on a thread of its own, so that nothing said
    // while the front end prepares the dictation is lost. Nothing happens
    // while a dictation records (the press stops it) or audio is already
    // kept. Never blocks on the sound server; any thread.
    void keep_audio_from_press(AppHandle& app);
    // The metered capture a dictation records with: the one a press started,
    // with everything it kept since, else a new one (as start_metered_capture).
    Result<DictationRecording> start_dictation_capture(AppHandle& app);
    // Audio kept from a press that no dictation took is dropped unheard:
    // here (a refused or cancelled start), or by itself after the press
    // lifetime. Nothing kept is fine. Any thread.
    void discard_press_audio();
    // Whether a dictation's capture runs (a press would stop it).
    bool dictation_recording() const;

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

    struct PressAudio;
    struct RecordingCount;

private:
    struct CaptureHooks {
        std::function<void()> on_end;
        std::function<void()> on_first_block;
    };
    Result<std::unique_ptr<MicrophoneCapture>> start_with_meter(AppHandle& app, std::shared_ptr<SharedCaptureBuffer> buffer, std::shared_ptr<SharedCaptureBuffer> test_buffer, CaptureHooks hooks = {});
    void run_press_audio(AppHandle& app, std::shared_ptr<PressAudio> const& press);

    std::shared_ptr<platform::AudioBackend> m_backend;
    CaptureTimings m_timings;
    std::chrono::milliseconds m_press_lifetime;
    std::shared_ptr<RecordingCount> m_recording;
    std::mutex m_press_mutex;
    std::shared_ptr<PressAudio> m_press;
    std::jthread m_press_thread;
    bool m_closed = false;
    std::jthread m_prepare;
    PoisonableMutex<std::vector<std::string>> m_order;
    PoisonableMutex<std::unique_ptr<MicrophoneCapture>> m_test;
    SignalThreads m_signal_threads;
};

}
