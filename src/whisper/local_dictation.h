#pragma once

#include "app/app_handle.h"
#include "app/dictation_types.h"
#include "app/result.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tovrelin::whisper {

// "fr-FR" → "fr", " DE " → "de", "" → "auto".
std::string normalise_dictation_language(std::string_view language);

struct EnginePaths {
    std::filesystem::path executable;
    std::filesystem::path model;
};

// A running metered microphone capture. Destroying it stops the capture and
// waits for its thread; afterwards the buffer no longer changes.
class DictationCapture : public Activity {
public:
    virtual std::uint32_t sample_rate_hz() const = 0;
    virtual std::uint16_t channels() const = 0;
};

// What local dictation needs of its neighbours. Start-up passes the real
// ones; tests pass their own.
struct DictationNeighbours {
    // Finds and verifies the installed engine. Called once per start.
    std::function<Result<EnginePaths>()> resolve_engine;
    // Starts the metered capture (with its signal thread) into `buffer`.
    std::function<Result<std::unique_ptr<DictationCapture>>(AppHandle&, std::shared_ptr<SharedCaptureBuffer>)> start_capture;
};

// The three bodies of local dictation over the engine record, which the
// caller holds under the `dictation_engine` lock.
class LocalDictation {
public:
    explicit LocalDictation(DictationNeighbours neighbours);

    Result<void> start(DictationEngine& engine, AppHandle& app, std::string const& language);
    // Blocks for the engine run, bounded by the larger of 60 s and four
    // times the recording, or until a cancel arrives.
    Result<std::string> stop(DictationEngine& engine, AppHandle& app);
    void cancel(DictationEngine& engine);

    // Any thread, without the engine lock: a cancel call has arrived, so a
    // final run in progress (or that a stop already queued ahead of it will
    // start) is killed. Each arrival is answered by one `cancel_arrived_done`
    // when the cancel itself runs.
    void cancel_arrived();
    void cancel_arrived_done();

private:
    DictationNeighbours m_neighbours;
    std::atomic<int> m_pending_cancels { 0 };
};

}
