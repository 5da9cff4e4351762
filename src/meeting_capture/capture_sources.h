#pragma once

#include "app/app_handle.h"
#include "app/dictation_types.h"
#include "app/result.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tovrelin::meeting_capture {

// One running capture of a meeting.
class SourceHandle {
public:
    virtual ~SourceHandle() = default;
    // Ends the capture and waits for its thread, so that the buffer is
    // complete; answers the failure that ended it during the meeting, if any.
    virtual std::optional<AppError> stop() = 0;
};

struct CaptureSource {
    std::unique_ptr<SourceHandle> handle;
    std::shared_ptr<SharedCaptureBuffer> buffer;
    std::uint32_t sample_rate_hz = 16000;
    std::uint16_t channels = 1;
    bool system_audio = false;
};

// The sources of the running meeting, kept in the state's slot; whatever is
// still in it when it goes is stopped and its samples dropped.
class CaptureSources final : public Activity {
public:
    std::vector<CaptureSource> list;
    ~CaptureSources() override;
};

struct CapturedTrack {
    std::vector<std::int16_t> samples; // 16 kHz mono
    bool system_audio = false;
};

struct StoppedSource {
    CapturedTrack track;
    // The capture failed during the meeting; what it captured is kept.
    std::optional<AppError> capture_error;
    // The samples cannot be taken (their lock's holder failed).
    std::optional<AppError> lost_error;
};

// Stops the source, takes its buffer and converts it to 16 kHz mono when it
// is in another format.
StoppedSource stop_capture_source(CaptureSource source);

// Starts the capture sources of a meeting. Each call blocks until its capture
// thread has reported (bounded by the capture's own time-out).
class MeetingSourceStarter {
public:
    virtual ~MeetingSourceStarter() = default;

    // Into `buffer` at 16 kHz mono, keeping time from `start_instant`.
    virtual Result<std::unique_ptr<SourceHandle>> start_system_audio(std::shared_ptr<SharedCaptureBuffer> buffer, std::chrono::steady_clock::time_point start_instant, AppHandle& app) = 0;

    struct StartedMicrophone {
        std::unique_ptr<SourceHandle> handle;
        std::uint32_t sample_rate_hz = 16000;
        std::uint16_t channels = 1;
    };
    virtual Result<StartedMicrophone> start_microphone(std::shared_ptr<SharedCaptureBuffer> buffer) = 0;
};

}
