#pragma once

#include "app/app_error.h"
#include "app/result.h"
#include "whisper/stop_channel.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovrelin::whisper {

// How one recording is handed to the outside speech engine and read back.

enum class RunMode {
    Final = 1,
    Partial, // adds "--no-context"
};

std::vector<std::string> engine_arguments(std::filesystem::path const& model, std::string const& language, RunMode mode);

struct WhisperOutput {
    std::string text;                    // the whole standard output, unchanged
    std::optional<std::string> language; // 2 or 3 lower-case ASCII letters
};

// The language code a standard-error line announces, if any.
std::optional<std::string> language_of_line(std::u32string_view line);

// Nothing when the standard output is not valid UTF-8.
std::optional<WhisperOutput> parse_whisper_output(std::string_view output, std::string_view error_output);

// What an engine that ended with a failure status told us, as the user's error.
AppError classify_whisper_failure(std::string_view error_text);

struct FinalRunFailure {
    enum class Kind {
        // The engine could not be started, fed or waited for; not announced.
        Transport = 1,
        // The engine ended with a failure status; announced to the user.
        Exit,
    };
    AppError error;
    Kind kind;
};

struct FinalRunLimits {
    // The engine is killed when it has not answered by then.
    std::chrono::steady_clock::time_point deadline;
    // Polled while the engine runs; true kills it.
    std::function<bool()> cancelled;
};

// The larger of 60 s and four times the recording's length.
std::chrono::milliseconds final_run_bound(std::size_t sample_count_16k);

// Blocks the calling thread until the engine has answered, been killed at the
// deadline or been cancelled; the engine is always reaped.
Result<std::string, FinalRunFailure> run_final_whisper(std::filesystem::path const& executable, std::filesystem::path const& model, std::string const& language, std::span<std::byte const> wav, FinalRunLimits const& limits);

// One piece of a long recording: the engine detects the language and keeps no
// context. `cancelled` is polled every 35 ms once the WAV is delivered and
// kills the engine. Both outputs are drained while it runs, so an engine that
// writes much before reading never stalls. The text has its white space
// trimmed. An engine that has not answered within final_run_bound of the
// WAV's length is killed and answered as the final run answers it
// (whisperNotResponding). Blocks until the engine is reaped.
Result<std::string> run_chunk_whisper(std::filesystem::path const& executable, std::filesystem::path const& model, std::span<std::byte const> wav, std::function<bool()> const& cancelled);
// The same with the deadline given.
Result<std::string> run_chunk_whisper(std::filesystem::path const& executable, std::filesystem::path const& model, std::span<std::byte const> wav, std::function<bool()> const& cancelled, std::chrono::steady_clock::time_point deadline);
// The same for 16 kHz mono samples, sent behind a header of their own
// rather than copied into a recording first.
Result<std::string> run_chunk_whisper_on_samples(std::filesystem::path const& executable, std::filesystem::path const& model, std::span<std::int16_t const> samples, std::function<bool()> const& cancelled);

// The last line of an engine's error output (lossy UTF-8), or nothing when it
// wrote none.
std::optional<std::string> last_error_line(std::string_view error_output);

struct PartialRunOutcome {
    enum class Kind {
        Transcribed = 1,
        Failed,
        Cancelled,
    };
    Kind kind;
    std::optional<WhisperOutput> output; // when Transcribed
};

// Ends as Cancelled within 35 ms of a stop message, the engine killed and
// reaped. Failures are silent.
PartialRunOutcome run_partial_whisper(std::filesystem::path const& executable, std::filesystem::path const& model, std::string const& language, std::span<std::byte const> wav, StopChannel::Receiver& stop);

}
