/*
 * Runs the outside speech engine as a child process that reads a WAV on standard input, and turns
 * what it writes into text, a language code or an AppError. Each runner spawns through
 * platform::spawn_piped with engine_arguments, hands the audio to exchange with a 35 ms poll
 * interval and maps each outcome. run_final_whisper keeps the caller's language and separates
 * transport from engine failures; chunk runs force "auto" with a final_run_bound deadline;
 * run_partial_whisper stops on a StopChannel message.
 */
#include "whisper/engine_run.h"

#include "audio/wav.h"
#include "platform/process.h"
#include "text/utf8.h"
#include "text/white_space.h"

#include <algorithm>
#include <bit>

namespace tovrelin::whisper {

namespace {

// A line that begins with either prefix carries the language as its value; the comparison is byte
// against code point.
constexpr std::string_view ProductPrefixes[] = { "tovrelin-whisper-language: ", "halvenor-whisper-language: " };
// Unlike the prefixes, this marker is searched for anywhere in the line.
constexpr std::u32string_view AutoDetected = U"auto-detected language: ";
constexpr auto PollInterval = std::chrono::milliseconds(35);

// Reads the leading ASCII letters in lower case and stops at the first other character; fewer than
// two letters or more than three answer nothing. "fr)" gives "fr", "DEU" gives "deu", and
// "english" gives nothing at its fourth letter.
std::optional<std::string> code_of_value(std::u32string_view value)
{
    std::string code;
    for (char32_t c : value) {
        bool letter = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
        if (!letter)
            break;
        code.push_back(static_cast<char>(c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c));
        if (code.size() > 3)
            return std::nullopt;
    }
    if (code.size() < 2)
        return std::nullopt;
    return code;
}

// Each prefix byte is widened as unsigned and compared to one code point, which lines up with the
// text when the prefix is ASCII.
bool starts_with_bytes(std::u32string_view line, std::string_view prefix)
{
    if (line.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (line[i] != static_cast<char32_t>(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

std::string lower_ascii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::string_view text_of(std::vector<std::byte> const& bytes)
{
    return text::as_text(std::span<std::byte const>(bytes));
}

}

// The language goes through verbatim, including "auto" from the chunk runs; Partial only appends
// --no-context to the eight arguments.
std::vector<std::string> engine_arguments(std::filesystem::path const& model, std::string const& language, RunMode mode)
{
    std::vector<std::string> arguments { "--model", model.string(), "--language", language, "--input", "stdin", "--output", "text" };
    if (mode == RunMode::Partial)
        arguments.push_back("--no-context");
    return arguments;
}

// A matched product prefix decides the line even when its value is no code, so the marker is then
// not tried; the prefix value is trimmed, the marker value is read right after the marker.
std::optional<std::string> language_of_line(std::u32string_view line)
{
    for (std::string_view prefix : ProductPrefixes) {
        if (starts_with_bytes(line, prefix))
            return code_of_value(text::trim_white_space(line.substr(prefix.size())));
    }
    if (auto at = line.find(AutoDetected); at != std::u32string_view::npos)
        return code_of_value(line.substr(at + AutoDetected.size()));
    return std::nullopt;
}

std::optional<WhisperOutput> parse_whisper_output(std::string_view output, std::string_view error_output)
{
    if (!text::is_valid_utf8(output))
        return std::nullopt;
    WhisperOutput parsed { std::string(output), std::nullopt };

    // Standard error is decoded lossily, so any bytes there still parse; only standard output must
    // be valid UTF-8.
    std::u32string errors = text::decode_utf8_lossy(error_output);
    std::u32string_view rest = errors;
    // The first line that yields a code ends the scan; later announcements are ignored.
    while (!rest.empty() && !parsed.language) {
        auto end = rest.find(U'\n');
        std::u32string_view line = rest.substr(0, end);
        rest = end == std::u32string_view::npos ? std::u32string_view {} : rest.substr(end + 1);
        if (end != std::u32string_view::npos && !line.empty() && line.back() == U'\r')
            line.remove_suffix(1);
        parsed.language = language_of_line(line);
    }
    return parsed;
}

// Matches on the lower-cased text in a fixed order and the first rule wins: "failed to load model"
// is the model error even if it also names input, "cannot read audio" is the audio error, and text
// with none of the words is the generic failure.
AppError classify_whisper_failure(std::string_view error_text)
{
    std::string text = lower_ascii(error_text);
    auto has = [&](std::string_view needle) { return text.find(needle) != std::string::npos; };
    // The word model alone, as in "model loaded", is not enough; it needs "not found" or "failed"
    // too.
    if (has("model") && (has("not found") || has("failed")))
        return app_error("whisperModelUnreadable", "Le modèle Whisper est illisible. Réinstallez-le dans Réglages → modèles Whisper.");
    if (has("audio") || has("wav") || has("input"))
        return app_error("whisperAudioUnreadable", "Whisper n’a pas pu lire l’audio capturé. Vérifiez le microphone puis réessayez.");
    if (has("memory") || has("alloc"))
        return app_error("whisperOutOfMemory", "Mémoire insuffisante pour ce modèle Whisper. Choisissez un modèle plus léger.");
    return app_error("whisperTranscriptionFailed", "La transcription Whisper locale a échoué. Votre audio n’a pas été conservé.");
}

std::chrono::milliseconds final_run_bound(std::size_t sample_count_16k)
{
    // Four times real time, in milliseconds: samples / 16 per ms, times 4.
    auto four_times = std::chrono::milliseconds(static_cast<std::int64_t>(sample_count_16k / 4));
    // Integer division truncates. Ten minutes at 16 kHz is 9,600,000 samples, giving 2,400,000 ms
    // (40 min); five seconds is 80,000 samples, giving 20,000 ms, raised to the 60 s floor.
    return std::max<std::chrono::milliseconds>(std::chrono::seconds(60), four_times);
}

Result<std::string, FinalRunFailure> run_final_whisper(std::filesystem::path const& executable, std::filesystem::path const& model, std::string const& language, std::span<std::byte const> wav, FinalRunLimits const& limits)
{
    auto transport = [](std::string_view code, std::string_view message, std::optional<std::string> detail) {
        AppError error = detail ? app_error_with_detail(code, message, *detail) : app_error(code, message);
        return FinalRunFailure { std::move(error), FinalRunFailure::Kind::Transport };
    };

    // Spawn, input, wait, timeout and cancellation failures are all Transport, each with a detail
    // text; only a non-zero exit is Exit.
    auto spawned = platform::spawn_piped(executable, engine_arguments(model, language, RunMode::Final));
    if (auto* failure = std::get_if<platform::SpawnFailure>(&spawned))
        return transport("whisperStartFailed", "Démarrage de Whisper impossible", failure->text);
    auto& child = std::get<std::unique_ptr<platform::PipedChild>>(spawned);

    auto result = child->exchange({ wav, limits.cancelled, PollInterval, limits.deadline });
    using Child = platform::PipedChild;
    if (auto* failed = std::get_if<Child::InputFailed>(&result.outcome))
        return transport("whisperAudioSendFailed", "Envoi audio impossible", failed->text);
    if (auto* failed = std::get_if<Child::WaitFailed>(&result.outcome))
        return transport("whisperNotResponding", "Whisper ne répond pas", failed->text);
    if (std::holds_alternative<Child::TimedOut>(result.outcome))
        return transport("whisperNotResponding", "Whisper ne répond pas", "no answer before the time limit; the engine was stopped");
    if (std::holds_alternative<Child::Stopped>(result.outcome))
        return transport("whisperNotResponding", "Whisper ne répond pas", "the dictation was cancelled; the engine was stopped");

    auto exited = std::get<Child::Exited>(result.outcome);
    // Standard error is decoded lossily and re-encoded before classification, so the matching sees
    // valid UTF-8 whatever the engine wrote.
    if (exited.status != 0)
        return FinalRunFailure { classify_whisper_failure(text::code_points_to_utf8(text::decode_utf8_lossy(text_of(result.error_output)))), FinalRunFailure::Kind::Exit };
    if (!text::is_valid_utf8(text_of(result.output)))
        return transport("whisperResponseInvalid", "Réponse Whisper invalide.", std::nullopt);
    return std::string(text_of(result.output));
}

// Empty output answers nothing; otherwise one trailing line feed, with a carriage return before
// it, is dropped and the text after the last remaining line feed is answered: "a\nb\n" gives "b",
// "a\n\n" gives an empty string.
std::optional<std::string> last_error_line(std::string_view error_output)
{
    if (error_output.empty())
        return std::nullopt;
    std::u32string text = text::decode_utf8_lossy(error_output);
    std::u32string_view rest = text;
    if (!rest.empty() && rest.back() == U'\n') {
        rest.remove_suffix(1);
        if (!rest.empty() && rest.back() == U'\r')
            rest.remove_suffix(1);
    }
    auto end = rest.find_last_of(U'\n');
    std::u32string_view line = end == std::u32string_view::npos ? rest : rest.substr(end + 1);
    return text::code_points_to_utf8(line);
}

namespace {

// A recording sent in two parts, `head` then `body`.
Result<std::string> run_chunk_whisper_parts(std::filesystem::path const& executable, std::filesystem::path const& model, std::span<std::byte const> head,
    std::span<std::byte const> body, std::function<bool()> const& cancelled, std::chrono::steady_clock::time_point deadline);

}

Result<std::string> run_chunk_whisper(std::filesystem::path const& executable, std::filesystem::path const& model, std::span<std::byte const> wav, std::function<bool()> const& cancelled)
{
    // A wedged engine would otherwise hold its caller (a meeting being
    // finalised refuses every dictation) until the program ends.
    std::size_t samples = wav.size() > audio::wav_header_size ? (wav.size() - audio::wav_header_size) / 2 : 0;
    // Samples are counted as two bytes each after the header, and a WAV no longer than the header
    // counts as zero. A header followed by 320,000 bytes is 160,000 samples, 40,000 ms, raised to
    // 60 s.
    return run_chunk_whisper(executable, model, wav, cancelled, std::chrono::steady_clock::now() + final_run_bound(samples));
}

Result<std::string> run_chunk_whisper(std::filesystem::path const& executable, std::filesystem::path const& model, std::span<std::byte const> wav, std::function<bool()> const& cancelled, std::chrono::steady_clock::time_point deadline)
{
    return run_chunk_whisper_parts(executable, model, wav, {}, cancelled, deadline);
}

Result<std::string> run_chunk_whisper_on_samples(std::filesystem::path const& executable, std::filesystem::path const& model, std::span<std::int16_t const> samples, std::function<bool()> const& cancelled)
{
    static_assert(std::endian::native == std::endian::little, "the samples go out as the recording's little-endian PCM");
    // The samples' bytes are sent as they lie in memory, which the assertion ties to
    // little-endian; a header that cannot be built is returned before any engine starts.
    auto header = audio::wav_header_pcm16(samples.size());
    if (!header)
        return std::move(header).error();
    return run_chunk_whisper_parts(executable, model, std::as_bytes(std::span(*header)), std::as_bytes(samples), cancelled,
        std::chrono::steady_clock::now() + final_run_bound(samples.size()));
}

namespace {

Result<std::string> run_chunk_whisper_parts(std::filesystem::path const& executable, std::filesystem::path const& model, std::span<std::byte const> head,
    std::span<std::byte const> body, std::function<bool()> const& cancelled, std::chrono::steady_clock::time_point deadline)
{
    // Chunks always ask the engine to detect the language ("auto") in Partial mode.
    auto spawned = platform::spawn_piped(executable, engine_arguments(model, "auto", RunMode::Partial));
    if (auto* failure = std::get_if<platform::SpawnFailure>(&spawned))
        return app_error_with_detail("localEngineStartFailed", "Le moteur local n’a pas démarré", failure->text);
    auto& child = std::get<std::unique_ptr<platform::PipedChild>>(spawned);

    platform::PipedChild::Exchange request { head, cancelled, PollInterval, deadline };
    // The body follows the head on standard input, so the samples reach the engine without first
    // being copied behind a header.
    request.more_input = body;
    auto result = child->exchange(request);
    using Child = platform::PipedChild;
    if (auto* failed = std::get_if<Child::InputFailed>(&result.outcome))
        return unknown_error("Envoi de l’audio interrompu : " + failed->text);
    if (auto* failed = std::get_if<Child::WaitFailed>(&result.outcome))
        return unknown_error("Le moteur local s’est interrompu : " + failed->text);
    if (std::holds_alternative<Child::TimedOut>(result.outcome))
        return app_error_with_detail("whisperNotResponding", "Whisper ne répond pas", "no answer before the time limit; the engine was stopped");
    // Any outcome other than an exit left here, a cancellation included, answers the fixed
    // "transcription-annulee" message.
    if (!std::holds_alternative<Child::Exited>(result.outcome))
        return unknown_error("transcription-annulee");
    if (std::get<Child::Exited>(result.outcome).status != 0)
        return unknown_error("Le moteur local a échoué : " + last_error_line(text_of(result.error_output)).value_or("motif inconnu"));
    std::string_view output = text_of(result.output);
    if (!text::is_valid_utf8(output))
        return unknown_error("Le moteur local a rendu un texte illisible.");
    return std::string(text::trim_white_space(output));
}

}

PartialRunOutcome run_partial_whisper(std::filesystem::path const& executable, std::filesystem::path const& model, std::string const& language, std::span<std::byte const> wav, StopChannel::Receiver& stop)
{
    using Kind = PartialRunOutcome::Kind;
    // Every failure, from spawning to unreadable output, becomes Failed without its text.
    auto spawned = platform::spawn_piped(executable, engine_arguments(model, language, RunMode::Partial));
    if (std::holds_alternative<platform::SpawnFailure>(spawned))
        return { Kind::Failed, std::nullopt };
    auto& child = std::get<std::unique_ptr<platform::PipedChild>>(spawned);

    // No deadline: only a stop message or the engine's exit ends the exchange.
    auto result = child->exchange({ wav, [&stop] { return stop.try_receive(); }, PollInterval, std::nullopt });
    using Child = platform::PipedChild;
    if (std::holds_alternative<Child::Stopped>(result.outcome))
        return { Kind::Cancelled, std::nullopt };
    auto* exited = std::get_if<Child::Exited>(&result.outcome);
    if (!exited || exited->status != 0)
        return { Kind::Failed, std::nullopt };
    auto parsed = parse_whisper_output(text_of(result.output), text_of(result.error_output));
    if (!parsed)
        return { Kind::Failed, std::nullopt };
    return { Kind::Transcribed, std::move(parsed) };
}

}
