#pragma once

#include "app/dictation_types.h"
#include "app/result.h"
#include "audio/speech_meter.h"
#include "platform/audio_capture.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tovrelin {

// Capture of the microphone into a caller-owned SharedCaptureBuffer.
//
// The buffer receives the samples unconverted: signed 16-bit, interleaved, at
// the device's own rate and channel count, which the capture reports
// (sample_rate_hz(), channels()). Capture only appends. Every consumer
// converts what it takes with
//     audio::downmix_resample(samples, capture.channels(), capture.sample_rate_hz(), audio::internal_rate_hz)
// (16 kHz mono), or with audio::cloud_rate_hz for the cloud feed; a local
// dictation keeps the two values in DictationEngine::sample_rate_hz and
// DictationEngine::channels beside its buffer. The buffer's lock is taken by
// the audio thread for one append per block (about 20 ms): hold it only to
// copy, drain or take the samples, never while converting.

// How long the capture waits on the sound server. The defaults suit the
// program; tests shorten them.
struct CaptureTimings {
    // The start answer: past it the start fails with microphoneStartFailed.
    std::chrono::milliseconds start_timeout { 5000 };
    // The end of the capture thread in stop(): past it the thread is left to
    // finish alone (detached) and stop() returns.
    std::chrono::milliseconds stop_timeout { 5000 };
    // A running stream that delivers no block for this long counts as failed.
    std::chrono::milliseconds stall_timeout { 3000 };
};

// Called once, on the capture thread, when a running capture fails: the
// stream reported an error or stopped delivering. Must not block for long.
using CaptureFailureObserver = std::function<void(AppError const&)>;

struct CaptureRequest {
    std::shared_ptr<platform::AudioBackend> backend;
    // The user's microphone order, copied at the start (ids; may be empty).
    std::vector<std::string> order;
    std::shared_ptr<SharedCaptureBuffer> buffer;
    // Fed with every block; the capture keeps the only owning reference, so
    // the meter ends with the stream. Optional.
    std::shared_ptr<audio::SpeechMeter> meter;
    CaptureFailureObserver on_failure;
    CaptureTimings timings;
    // Asks the sound server for 16 kHz mono (it converts) instead of the
    // device's own format, so that a long recording holds only what it keeps.
    bool internal_format = false;
};

// One running capture with its thread "tovrelin-audio", which owns the
// connection and the stream. The handle belongs to whoever started it.
class MicrophoneCapture final : public Activity {
public:
    struct Shared;

    MicrophoneCapture(std::jthread thread, std::shared_ptr<Shared> shared, std::uint32_t sample_rate_hz, std::uint16_t channels, CaptureTimings timings);
    // Without stop(): asks the thread to end and leaves it to finish alone.
    ~MicrophoneCapture() override;
    MicrophoneCapture(MicrophoneCapture const&) = delete;
    MicrophoneCapture& operator=(MicrophoneCapture const&) = delete;

    std::uint32_t sample_rate_hz() const { return m_sample_rate_hz; }
    std::uint16_t channels() const { return m_channels; }

    // Ends the capture and waits (up to the stop time-out) for its thread to
    // release the stream; afterwards no callback runs and the buffer is
    // complete. Any thread; a second call does nothing. Hold no lock that the
    // audio callback takes (the buffer's, the meter's).
    void stop();

    // Why the capture stopped delivering after it started (stream error or
    // stall); none while it is healthy. A dictation asks this at its stop so
    // that it never passes a dead recording off as silence. Any thread.
    std::optional<AppError> failure() const;

private:
    std::jthread m_thread;
    std::shared_ptr<Shared> m_shared;
    std::uint32_t m_sample_rate_hz;
    std::uint16_t m_channels;
    CaptureTimings m_timings;
};

// Starts a capture: picks the device by the order (else the default), opens
// its stream at the device's own rate and channel count, and returns once the
// stream runs. Blocks the caller up to timings.start_timeout. Errors:
// microphoneUnavailable, microphoneConfigurationFailed,
// microphoneFormatUnsupported (detail: the format's name),
// microphoneCaptureFailed, microphoneStartFailed (also when the sound server
// does not answer in time), microphoneCaptureUnavailable,
// microphoneStoppedWhileStarting.
Result<std::unique_ptr<MicrophoneCapture>> start_microphone_capture(CaptureRequest request);

// Ends the capture (see MicrophoneCapture::stop); the handle is consumed.
void stop_microphone_capture(std::unique_ptr<MicrophoneCapture> capture);

}
