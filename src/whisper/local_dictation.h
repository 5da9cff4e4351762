#pragma once

#include "app/app_handle.h"
#include "app/dictation_types.h"
#include "app/result.h"
#include "whisper/dictation_start.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace tovrelin::whisper {

// "fr-FR" → "fr", " DE " → "de", "" → "auto".
std::string normalise_dictation_language(std::string_view language);

struct EnginePaths {
    std::filesystem::path executable;
    std::filesystem::path model;
};

// A running metered microphone capture and the buffer it fills. Destroying
// it stops the capture and waits for its thread; afterwards the buffer no
// longer changes.
class DictationCapture : public Activity {
public:
    virtual std::uint32_t sample_rate_hz() const = 0;
    virtual std::uint16_t channels() const = 0;
    virtual std::shared_ptr<SharedCaptureBuffer> buffer() const = 0;
};

// Where local dictation takes its engine and its audio from: the installed
// engine and the microphone in the program (installed_sources.h), a test's
// own elsewhere. Each is called on the serial command thread, once per start.
class DictationSources {
public:
    virtual ~DictationSources() = default;

    // Finds and verifies the installed engine; blocks while it hashes it.
    virtual Result<EnginePaths> resolve_engine() = 0;
    // Starts the metered capture (with its signal thread), or takes over the
    // one a press started with the audio it kept since; blocks on the sound
    // server, bounded.
    virtual Result<std::unique_ptr<DictationCapture>> start_capture(AppHandle& app) = 0;
};

// The three bodies of local dictation over the engine record, which the
// caller holds under the `dictation_engine` lock.
class LocalDictation final : public DictationRecorder {
public:
    explicit LocalDictation(std::unique_ptr<DictationSources> sources);

    Result<void> start(DictationEngine& engine, AppHandle& app, std::string const& language) override;
    // Blocks for the engine run, bounded by the larger of 60 s and four
    // times the recording, or until a cancel arrives.
    Result<std::string> stop(DictationEngine& engine, AppHandle& app);
    void cancel(DictationEngine& engine) override;

    // Any thread, without the engine lock: a cancel call has arrived, so a
    // final run in progress (or that a stop already queued ahead of it will
    // start) is killed. Each arrival is answered by one `cancel_arrived_done`
    // when the cancel itself runs.
    void cancel_arrived();
    void cancel_arrived_done();

private:
    std::unique_ptr<DictationSources> m_sources;
    std::atomic<int> m_pending_cancels { 0 };
};

}
