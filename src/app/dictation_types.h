#pragma once

#include "app/json.h"
#include "app/poisonable_mutex.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrelin {

// A running activity owned by its feature (a capture with its threads, a feed
// thread, a meeting's sources). Destroying it stops everything it started.
class Activity {
public:
    virtual ~Activity() = default;
};

using SharedCaptureBuffer = PoisonableMutex<std::vector<std::int16_t>>;
// The language that partial runs detected, shared with the partial thread.
using DetectedLanguageSlot = PoisonableMutex<std::optional<std::string>>;

// The local dictation record of the shared state.
struct DictationEngine {
    std::string language = "auto";
    std::uint32_t sample_rate_hz = 16000;
    std::uint16_t channels = 1;
    std::shared_ptr<SharedCaptureBuffer> capture_buffer = std::make_shared<SharedCaptureBuffer>();
    std::shared_ptr<DetectedLanguageSlot> detected_language = std::make_shared<DetectedLanguageSlot>();
    std::optional<std::filesystem::path> engine_executable;
    std::optional<std::filesystem::path> model_path;
    // The capture and partial-transcription thread of the running dictation.
    std::unique_ptr<Activity> session;
    // The last finished dictation's whole recording at 16 kHz mono, before
    // the speech gate; taken out by one audio save.
    std::optional<std::vector<std::int16_t>> last_audio;
    bool running = false;
};

struct CloudDictationSlot {
    std::unique_ptr<Activity> session; // the capture and its audio feed thread
    bool running = false;
};

// The running meeting; idle when `active` is false and nothing else is set.
struct MeetingCaptureSlot {
    // Unix milliseconds read once the sources had started.
    std::optional<std::uint64_t> started_ms;
    // The capture sources, system audio first; stops them when it goes.
    std::unique_ptr<Activity> sources;
    std::optional<std::string> id;
    // The temporary recording, while one exists.
    std::optional<std::filesystem::path> temp_path;
    // The instant the sources were started from; the system-audio track
    // keeps time against it.
    std::optional<std::chrono::steady_clock::time_point> start_instant;
    bool active = false;
    bool keep_audio = false;
    // "microphone", "systemAudio" or "microphoneAndSystemAudio".
    std::optional<std::string> source;
};

// The focused element recorded with the target, by its accessibility
// identity (bus name and object path): what a runtime identifier is elsewhere.
struct FocusedElement {
    std::string bus_name;
    std::string object_path;

    bool operator==(FocusedElement const&) const = default;
};

// The foreground window, its process and its focused element when a
// dictation started; taken by the insertion that follows.
struct CapturedTarget {
    // Never 0 in a captured target.
    std::uint64_t window = 0;
    // 0 when the window system does not tell it.
    std::uint32_t process_id = 0;
    // At most 511 UTF-16 units of the window's title.
    std::string title;
    std::optional<std::string> executable;
    std::optional<FocusedElement> element;
};

struct FocusedApplication {
    std::string name;
    std::optional<std::string> executable;

    Json to_json() const
    {
        Json object = Json::object();
        object["name"] = name;
        object["executable"] = executable ? Json(*executable) : Json(nullptr);
        return object;
    }
};

using CancellationFlag = std::shared_ptr<std::atomic<bool>>;
// The running local transcriptions, by job identifier.
struct FileTranscriptionRegistry {
    std::map<std::string, CancellationFlag> jobs;
    // Set once when the program ends: a job registering afterwards would keep
    // the workers from stopping for as long as its engine runs.
    bool closed = false;
};

}
