/*
 * Runs the speaker separation in a separate helper process and reads its answer back. diarize_pcm
 * finds the helper beside the running executable and gives it a deadline. diarize_in_child starts
 * the helper with the model folder, sample rate and count, pipes the raw samples to it, and sorts
 * the outcome into unavailable, failed or parsed segments. run_diarization_helper is the helper's
 * side: it reads every sample from standard input, calls the engine, whose callback writes the
 * created marker, then writes one JSON answer to standard output.
 */
#include "meeting_diarization/diarization_child.h"

#include "app/json.h"
#include "platform/process.h"
#include "whisper/engine_run.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <iostream>

namespace tovrelin::meeting_diarization {

namespace fs = std::filesystem;

namespace {

// The helper's first line once the engine took its models; what follows is
// one JSON object, {"segments":[[start,end,speaker],…]} or {"error":{…}}.
constexpr std::string_view created_marker = "created\n";

Json error_json(AppError const& error)
{
    return Json { { "error", error.to_json() } };
}

std::optional<AppError> error_of(Json const& json)
{
    // An error object needs a string code and a string message; anything else makes the whole
    // answer unreadable.
    if (!json.is_object() || !json.contains("code") || !json.contains("message"))
        return std::nullopt;
    auto const& code = json["code"];
    auto const& message = json["message"];
    if (!code.is_string() || !message.is_string())
        return std::nullopt;
    AppError error { code.get<std::string>(), message.get<std::string>(), std::nullopt };
    if (json.contains("detail") && json["detail"].is_string())
        error.detail = json["detail"].get<std::string>();
    return error;
}

Result<std::vector<DiarizedSegment>> parse_answer(std::string_view text)
{
    auto invalid = [] { return diarization_failed("réponse du moteur illisible"); };
    // The JSON is parsed without exceptions, so bad JSON yields a discarded value instead of
    // throwing.
    Json answer = Json::parse(text, nullptr, false);
    if (answer.is_discarded() || !answer.is_object())
        return invalid();
    if (answer.contains("error")) {
        auto error = error_of(answer["error"]);
        if (!error)
            return invalid();
        return *error;
    }
    if (!answer.contains("segments") || !answer["segments"].is_array())
        return invalid();
    std::vector<DiarizedSegment> segments;
    for (auto const& item : answer["segments"]) {
        // Each segment must be [start, end, speaker] with an integer speaker, and one malformed
        // item rejects the whole answer.
        if (!item.is_array() || item.size() != 3 || !item[0].is_number() || !item[1].is_number() || !item[2].is_number_integer())
            return invalid();
        segments.push_back({ item[0].get<double>(), item[1].get<double>(), item[2].get<std::int32_t>() });
    }
    return segments;
}

std::string_view text_of(std::vector<std::byte> const& bytes)
{
    return { reinterpret_cast<char const*>(bytes.data()), bytes.size() };
}

}

Result<std::vector<DiarizedSegment>> diarize_in_child(DiarizationLoader& loader, fs::path const& helper, std::span<std::int16_t const> samples, std::uint32_t sample_rate_hz, std::chrono::steady_clock::time_point deadline)
{
    // No samples means no segments, and the helper is not started.
    if (samples.empty())
        return std::vector<DiarizedSegment>();
    // The count travels to the helper as a decimal argument that it reads as a 32-bit unsigned
    // number, so anything beyond INT32_MAX is refused here.
    if (samples.size() > static_cast<std::uint64_t>(INT32_MAX))
        return diarization_failed("enregistrement trop long");
    auto engine = loader.engine();
    if (!engine)
        return std::move(engine).error();

    auto spawned = platform::spawn_piped(helper, { (*engine)->folder.string(), std::to_string(sample_rate_hz), std::to_string(samples.size()) });
    if (auto* failure = std::get_if<platform::SpawnFailure>(&spawned))
        return diarization_unavailable(helper.string() + " (" + failure->text + ")");
    auto& child = std::get<std::unique_ptr<platform::PipedChild>>(spawned);
    auto result = child->exchange({ std::as_bytes(samples), nullptr, std::chrono::milliseconds(35), deadline });

    using Child = platform::PipedChild;
    if (std::holds_alternative<Child::TimedOut>(result.outcome))
        return diarization_failed("le moteur ne répond pas");
    std::string_view output = text_of(result.output);
    bool created = output.starts_with(created_marker);
    auto* exited = std::get_if<Child::Exited>(&result.outcome);
    // A crash or a nonzero exit before the marker means the models never loaded, which is reported
    // as unavailable. After the marker, it means the engine ran and failed.
    if (!exited || exited->status != 0) {
        if (!created)
            return diarization_unavailable("le moteur n’a pas pu charger les modèles");
        return diarization_failed("le moteur s’est arrêté anormalement");
    }
    // An exit of 0 without the marker still has its whole output parsed as the answer.
    if (created)
        output.remove_prefix(created_marker.size());
    return parse_answer(output);
}

Result<std::vector<DiarizedSegment>> diarize_pcm(std::span<std::int16_t const> samples, std::uint32_t sample_rate_hz)
{
    std::error_code ec;
    fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    fs::path helper = executable.parent_path() / diarization_helper_name;
    auto deadline = std::chrono::steady_clock::now() + whisper::final_run_bound(samples.size());
    return diarize_in_child(program_diarization_loader(), helper, samples, sample_rate_hz, deadline);
}

int run_diarization_helper(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: " << diarization_helper_name << " <diarization folder> <sample rate> <sample count>\n";
        return 2;
    }
    auto number = [](std::string_view text, auto& value) { return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc {}; };
    std::uint32_t rate = 0;
    std::uint32_t expected = 0;
    if (!number(argv[2], rate) || !number(argv[3], expected)) {
        std::cerr << diarization_helper_name << ": invalid sample rate or count\n";
        return 2;
    }
    // Every sample first, so that the program's write never meets a helper
    // that already ended.
    std::vector<std::int16_t> samples;
    samples.reserve(expected); // a hint: what arrives is what counts
    std::vector<char> buffer(1 << 16);
    std::string pending;
    for (;;) {
        ssize_t got = read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            std::cerr << diarization_helper_name << ": reading the samples failed\n";
            return 1;
        }
        if (got == 0)
            break;
        pending.append(buffer.data(), static_cast<std::size_t>(got));
        // Bytes wait in `pending` until they form whole 16-bit samples. A read of 5 bytes adds two
        // samples and carries one byte over to the next read.
        std::size_t whole = pending.size() / 2 * 2;
        std::size_t before = samples.size();
        samples.resize(before + whole / 2);
        // The samples are copied in the machine's byte order, which is the order the parent wrote
        // them from its own int16 array.
        std::memcpy(samples.data() + before, pending.data(), whole);
        pending.erase(0, whole);
    }

    fs::path folder = argv[1];
    DiarizationLoader loader([folder] { return Result<fs::path>(folder); });
    // The count passed here is what actually arrived, not the expected count from the command
    // line.
    auto segments = diarize_pcm(loader, samples, rate, samples.size(), [] {
        std::fwrite(created_marker.data(), 1, created_marker.size(), stdout);
        std::fflush(stdout);
    });
    Json answer;
    // An engine error goes into the JSON answer and the helper still exits 0, so the parent
    // reports it through parse_answer.
    if (!segments) {
        answer = error_json(segments.error());
    } else {
        answer = Json { { "segments", Json::array() } };
        for (auto const& segment : *segments)
            answer["segments"].push_back(Json::array({ segment.start, segment.end, segment.speaker }));
    }
    std::string text = answer.dump();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return 0;
}

}
