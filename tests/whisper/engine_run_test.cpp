/*
 * Tests the whisper engine runner through real runs of a fake engine executable scripted through
 * its model file. Alongside those runs it checks parsing of engine output and language lines,
 * failure classification from error output, the argument list and the final-run time bound. Each
 * EngineRuns test checks in TearDown that every engine the fake logged as started is gone, so
 * every kill and reap path is covered. A final run answers text or a FinalRunFailure whose kind
 * separates engine exits from transport problems; a partial run answers an outcome kind and can be
 * stopped through a StopChannel. The PipedChild tests check what a spawned child inherits and that
 * split input arrives whole.
 */
#include "fake_engine_fixture.h"
#include "platform/process.h"
#include "whisper/engine_run.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace tovrelin::whisper {
namespace {

using testing::FakeEngine;
using testing::wav_of;

// ---- language lines -------------------------------------------------------

struct LanguageCase {
    char const* name;
    // Engine error output to scan for a language line.
    std::string error_output;
    // The expected code, or nullopt when no line qualifies.
    std::optional<std::string> language;
};

// Lets gtest print the case name in failure messages.
void PrintTo(LanguageCase const& value, std::ostream* out)
{
    *out << value.name;
}

class LanguageLines : public ::testing::TestWithParam<LanguageCase> {};

// The standard output "text" must come back unchanged whatever the error output holds.
TEST_P(LanguageLines, GiveTheFirstQualifyingCode)
{
    auto parsed = parse_whisper_output("text", GetParam().error_output);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->language, GetParam().language);
    EXPECT_EQ(parsed->text, "text");
}

// These rows fix the rules. The product prefixes match case-sensitively and their value is trimmed
// and lowered; "auto-detected language:" is found anywhere in a line, but its value is not
// trimmed, so an extra space yields nothing. Only the leading letters count, and two or three of
// them qualify, so "pt-BR" gives "pt". A longer word such as "english" is skipped in favour of a
// later line, and invalid bytes elsewhere do not stop the scan.
INSTANTIATE_TEST_SUITE_P(Cases, LanguageLines,
    ::testing::Values(
        LanguageCase { "ProductPrefixTrimmedAndLowered", "tovrelin-whisper-language:  EN \r\n", "en" },
        LanguageCase { "SecondProductPrefix", "halvenor-whisper-language: de", "de" },
        LanguageCase { "AutoDetectedAnywhere", "whisper: auto-detected language: fr (p = 0.97)\n", "fr" },
        LanguageCase { "LongWordSkippedThenLaterLine", "tovrelin-whisper-language: english\nauto-detected language: de\n", "de" },
        LanguageCase { "AutoDetectedValueIsUntrimmed", "auto-detected language:  en\n", std::nullopt },
        LanguageCase { "PrefixIsCaseSensitive", "Tovrelin-whisper-language: en\n", std::nullopt },
        LanguageCase { "ThreeLettersCount", "tovrelin-whisper-language: yue\n", "yue" },
        LanguageCase { "OneLetterDoesNot", "tovrelin-whisper-language: e\n", std::nullopt },
        LanguageCase { "LeadingLettersOnly", "auto-detected language: pt-BR\n", "pt" },
        LanguageCase { "InvalidBytesAround", "\xff\xfe\nauto-detected language: it\xff\n", "it" },
        LanguageCase { "NoLine", "loading model\nprocessing\n", std::nullopt },
        LanguageCase { "Empty", "", std::nullopt }),
    [](auto const& test_case) { return std::string(test_case.param.name); });

// Standard output must be valid UTF-8: a truncated sequence and an encoded surrogate are refused,
// while valid text keeps its spaces and newline.
TEST(ParseWhisperOutput, RefusesInvalidUtf8AndKeepsTextUnchanged)
{
    EXPECT_FALSE(parse_whisper_output("caf\xc3", ""));
    EXPECT_FALSE(parse_whisper_output("\xed\xa0\x80", "")); // an encoded surrogate
    auto parsed = parse_whisper_output("  Bonjour à tous \n", "");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->text, "  Bonjour à tous \n");
}

// ---- failure classification ----------------------------------------------

struct ClassifyCase {
    char const* name;
    // Engine error output to classify.
    char const* error_output;
    // The expected error code.
    char const* code;
};

void PrintTo(ClassifyCase const& value, std::ostream* out)
{
    *out << value.name;
}

class Classification : public ::testing::TestWithParam<ClassifyCase> {};

// The first matching test in order decides the code, and no detail is ever attached.
TEST_P(Classification, FollowsTheOrderOfTheTests)
{
    auto error = classify_whisper_failure(GetParam().error_output);
    EXPECT_EQ(error.code, GetParam().code);
    EXPECT_FALSE(error.detail);
}

// Matching ignores case, as "MODEL" and "ALLOC" show. "failed to load" or "not found" mean an
// unreadable model. A mention of the WAV or of input means unreadable audio, even when "model"
// also appears. "memory" or "alloc" mean out of memory, and anything else, empty text included, is
// a general failure.
INSTANTIATE_TEST_SUITE_P(Cases, Classification,
    ::testing::Values(
        ClassifyCase { "ModelFailedToLoad", "error: failed to load MODEL", "whisperModelUnreadable" },
        ClassifyCase { "ModelNotFound", "model file not found", "whisperModelUnreadable" },
        ClassifyCase { "ModelAndAudioProblem", "model ok, but the WAV header is bad", "whisperAudioUnreadable" },
        ClassifyCase { "Input", "cannot read input", "whisperAudioUnreadable" },
        ClassifyCase { "Memory", "out of memory", "whisperOutOfMemory" },
        ClassifyCase { "Alloc", "ggml: ALLOC error", "whisperOutOfMemory" },
        ClassifyCase { "Other", "segmentation fault", "whisperTranscriptionFailed" },
        ClassifyCase { "Empty", "", "whisperTranscriptionFailed" }),
    [](auto const& test_case) { return std::string(test_case.param.name); });

// A partial run's arguments are the final run's with a trailing --no-context; both feed the audio
// on stdin and ask for text output.
TEST(EngineArguments, PartialRunsAddNoContext)
{
    std::vector<std::string> final_run { "--model", "/m/model.bin", "--language", "fr", "--input", "stdin", "--output", "text" };
    EXPECT_EQ(engine_arguments("/m/model.bin", "fr", RunMode::Final), final_run);
    final_run.push_back("--no-context");
    EXPECT_EQ(engine_arguments("/m/model.bin", "fr", RunMode::Partial), final_run);
}

// The bound is the larger of 60 s and four times the recording's length at 16000 samples a second.
// So 15 s of samples gives 60 s, 30 s gives 120 s, and no samples give the minute.
TEST(FinalRunBound, IsTheLargerOfAMinuteAndFourTimesTheRecording)
{
    EXPECT_EQ(final_run_bound(0), std::chrono::seconds(60));
    EXPECT_EQ(final_run_bound(16000 * 15), std::chrono::seconds(60));
    EXPECT_EQ(final_run_bound(16000 * 30), std::chrono::seconds(120));
}

// ---- runs of the fake engine ----------------------------------------------

std::vector<std::int16_t> tone(std::size_t count)
{
    // A sawtooth with a period of 32 samples, rising from -8000 to 7500 in steps of 500, so the
    // recording is not silent.
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>((i % 32) * 500 - 8000);
    return samples;
}

class EngineRuns : public ::testing::Test {
protected:
    // No run may leave its engine behind, as a process or a zombie.
    void TearDown() override
    {
        for (auto pid : engine.pids())
            EXPECT_FALSE(platform::process_exists(pid)) << "engine " << pid << " is still there";
    }

    // Runs the fake engine in French with a deadline `bound` from now and a cancellation check
    // that by default never fires.
    Result<std::string, FinalRunFailure> final_run(
        std::vector<std::byte> const& wav, std::chrono::milliseconds bound = std::chrono::seconds(30), std::function<bool()> cancelled = [] { return false; })
    {
        return run_final_whisper(FakeEngine::executable(), engine.model(), "fr", wav, { std::chrono::steady_clock::now() + bound, std::move(cancelled) });
    }

    FakeEngine engine;
    // One second of audio at 16 kHz.
    std::vector<std::byte> short_wav = wav_of(tone(16000));
    std::vector<std::byte> large_wav = wav_of(tone(512 * 1024)); // 1 MiB of samples
};

// The text directive writes to stdout with {language} replaced by the run's language and \\n as an
// escaped newline; stderr lines go to error output.
TEST_F(EngineRuns, FinalRunAnswersTheOutputUnchangedAndFeedsTheWholeRecording)
{
    engine.script("text  Bonjour {language} \\n\nstderr loading model");
    auto result = final_run(large_wav);
    ASSERT_TRUE(result) << result.error().error.debug();
    // The second space after "text" and the escaped newline survive, so the runner trims nothing.
    EXPECT_EQ(*result, " Bonjour fr \n");
    auto read = engine.steps_named("read");
    ASSERT_EQ(read.size(), 1u);
    // The engine logged every sample, so the whole recording reached it.
    EXPECT_EQ(read[0]["samples"].get<int>(), 512 * 1024);
    std::vector<std::string> args = read[0]["args"].get<std::vector<std::string>>();
    // The fake also logs its argument list, which must be exactly the final-run list.
    EXPECT_EQ(args, engine_arguments(engine.model(), "fr", RunMode::Final));
}

struct FinalFailureCase {
    char const* name;
    // Directives for the fake engine.
    char const* script;
    // Picks the large recording, so an engine that exits early leaves a write pending.
    bool large_input;
    char const* code;
    // Whether the failure came from the engine's exit or from the exchange itself.
    FinalRunFailure::Kind kind;
};

void PrintTo(FinalFailureCase const& value, std::ostream* out)
{
    *out << value.name;
}

class FinalRunFailures : public EngineRuns, public ::testing::WithParamInterface<FinalFailureCase> {};

TEST_P(FinalRunFailures, AreClassifiedAndReaped)
{
    auto const& param = GetParam();
    engine.script(param.script);
    auto result = final_run(param.large_input ? large_wav : short_wav);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().error.code, param.code) << result.error().error.debug();
    EXPECT_EQ(result.error().kind, param.kind);
}

// A nonzero exit, silent or not, and a crash are classified from stderr as Exit. Invalid UTF-8
// output, exiting before reading the input, and 70,000,000 bytes of output are Transport. That
// amount of output answers whisperNotResponding, while 1 MiB succeeds elsewhere.
INSTANTIATE_TEST_SUITE_P(Cases, FinalRunFailures,
    ::testing::Values(
        FinalFailureCase { "ModelFailure", "stderr error: failed to load model\nexit 1", false, "whisperModelUnreadable", FinalRunFailure::Kind::Exit },
        FinalFailureCase { "MemoryFailure", "stderr out of memory\nexit 3", false, "whisperOutOfMemory", FinalRunFailure::Kind::Exit },
        FinalFailureCase { "SilentFailure", "exit 7", false, "whisperTranscriptionFailed", FinalRunFailure::Kind::Exit },
        FinalFailureCase { "Crash", "crash", false, "whisperTranscriptionFailed", FinalRunFailure::Kind::Exit },
        FinalFailureCase { "InvalidUtf8", "text caf\\xc3\\x28", false, "whisperResponseInvalid", FinalRunFailure::Kind::Transport },
        FinalFailureCase { "ExitBeforeReading", "exit-before-reading\nexit 0", true, "whisperAudioSendFailed", FinalRunFailure::Kind::Transport },
        FinalFailureCase { "OutputPastTheLimit", "large-output 70000000", false, "whisperNotResponding", FinalRunFailure::Kind::Transport }),
    [](auto const& test_case) { return std::string(test_case.param.name); });

// Spawning a missing path fails in posix_spawn, and the detail carries the system's error text.
TEST_F(EngineRuns, MissingExecutableIsAStartFailureWithTheSystemText)
{
    auto result = run_final_whisper(engine.folder() / "absent", engine.model(), "fr", short_wav, { std::chrono::steady_clock::now() + std::chrono::seconds(5), nullptr });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().error.code, "whisperStartFailed");
    EXPECT_EQ(result.error().error.message, "Démarrage de Whisper impossible");
    EXPECT_EQ(result.error().error.detail, "posix_spawn: No such file or directory");
}

// The engine writes 1 MiB to both stdout and stderr before reading any input, so the runner must
// drain both pipes while still writing the large recording. Writing first and reading after would
// block both sides for good. The answer is 1 MiB plus the "!".
TEST_F(EngineRuns, MegabyteOfOutputBeforeReadingDoesNotDeadlock)
{
    engine.script("large-output 1048576\nlarge-error-output 1048576\ntext !");
    auto result = final_run(large_wav);
    ASSERT_TRUE(result) << result.error().error.debug();
    EXPECT_EQ(result->size(), 1048576u + 1);
    EXPECT_EQ(result->back(), '!');
}

// The 300 ms deadline passes while the engine hangs, so it is killed, and TearDown checks that it
// was reaped.
TEST_F(EngineRuns, HangingFinalRunIsKilledAtItsBound)
{
    engine.script("hang");
    auto result = final_run(short_wav, std::chrono::milliseconds(300));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().error.code, "whisperNotResponding");
    EXPECT_EQ(result.error().kind, FinalRunFailure::Kind::Transport);
}

// The chunk run takes its deadline directly and answers a plain app error carrying the
// not-responding code, message and detail.
TEST_F(EngineRuns, HangingChunkRunIsKilledAtItsBoundAndAnsweredAsTheFinalRunIs)
{
    engine.script("hang");
    auto result = run_chunk_whisper(
        FakeEngine::executable(), engine.model(), short_wav, [] { return false; }, std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), app_error_with_detail("whisperNotResponding", "Whisper ne répond pas", "no answer before the time limit; the engine was stopped"));
    // A single started engine shows that nothing was retried after the kill.
    EXPECT_EQ(engine.pids().size(), 1u);
}

TEST_F(EngineRuns, CancelledFinalRunKillsTheEngine)
{
    engine.script("hang");
    std::atomic<bool> cancel { false };
    // Waits for the read step so the cancel lands while the engine hangs, not before it has
    // started.
    std::jthread canceller([&] {
        while (engine.steps_named("read").empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancel = true;
    });
    // Cancellation answers the same code as a timeout, long before the 60 s bound.
    auto result = final_run(short_wav, std::chrono::seconds(60), [&] { return cancel.load(); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().error.code, "whisperNotResponding");
}

TEST_F(EngineRuns, PartialRunReadsTheLanguageAndPassesNoContext)
{
    // Only the prefixed stderr line names the language; the other stderr line is ignored.
    engine.script("text hello\nstderr whisper_init: loading\nstderr tovrelin-whisper-language: en");
    auto [sender, receiver] = StopChannel::make();
    auto outcome = run_partial_whisper(FakeEngine::executable(), engine.model(), "auto", short_wav, receiver);
    ASSERT_EQ(outcome.kind, PartialRunOutcome::Kind::Transcribed);
    EXPECT_EQ(outcome.output->text, "hello");
    EXPECT_EQ(outcome.output->language, "en");
    auto args = engine.steps_named("read").at(0)["args"].get<std::vector<std::string>>();
    EXPECT_EQ(args.back(), "--no-context");
}

struct PartialFailureCase {
    char const* name;
    // Directives that make the partial run fail.
    char const* script;
};

void PrintTo(PartialFailureCase const& value, std::ostream* out)
{
    *out << value.name;
}

class PartialRunFailures : public EngineRuns, public ::testing::WithParamInterface<PartialFailureCase> {};

// Every failure of a partial run gives Failed, with no error to report.
TEST_P(PartialRunFailures, AreSilent)
{
    engine.script(GetParam().script);
    auto [sender, receiver] = StopChannel::make();
    // The large recording makes ExitBeforeReading fail while the audio is still being written.
    auto outcome = run_partial_whisper(FakeEngine::executable(), engine.model(), "auto", large_wav, receiver);
    EXPECT_EQ(outcome.kind, PartialRunOutcome::Kind::Failed);
}

INSTANTIATE_TEST_SUITE_P(Cases, PartialRunFailures,
    ::testing::Values(
        PartialFailureCase { "ExitStatus", "text hello\nexit 1" },
        PartialFailureCase { "InvalidUtf8", "text \\xff" },
        PartialFailureCase { "ExitBeforeReading", "exit-before-reading" },
        PartialFailureCase { "Crash", "crash" }),
    [](auto const& test_case) { return std::string(test_case.param.name); });

TEST_F(EngineRuns, StopMessageCancelsAHangingPartialRun)
{
    engine.script("hang");
    auto [sender, receiver] = StopChannel::make();
    // The stop is sent only after the engine logged its read, so it always arrives during the
    // hang.
    std::jthread stopper([&, &sender = sender] {
        while (engine.steps_named("read").empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sender.send();
    });
    auto outcome = run_partial_whisper(FakeEngine::executable(), engine.model(), "auto", short_wav, receiver);
    EXPECT_EQ(outcome.kind, PartialRunOutcome::Kind::Cancelled);
}

// Releasing the sender without sending closes the channel; a closed channel alone must not cancel,
// so the delayed run still transcribes.
TEST_F(EngineRuns, ClosedStopChannelAloneLetsThePartialRunFinish)
{
    engine.script("delay-ms 150\ntext fini");
    auto [sender, receiver] = StopChannel::make();
    sender.release();
    auto outcome = run_partial_whisper(FakeEngine::executable(), engine.model(), "auto", short_wav, receiver);
    ASSERT_EQ(outcome.kind, PartialRunOutcome::Kind::Transcribed);
    EXPECT_EQ(outcome.output->text, "fini");
}

TEST(PipedChild, ClosesOurOtherDescriptorsAndRestoresDefaultSignals)
{
    // A descriptor opened without close-on-exec must not reach the child,
    // and SIGPIPE, which we ignore, must be default again in the child.
    int leaked = ::fcntl(2, F_DUPFD, 50);
    ASSERT_GE(leaked, 50);
    // The child lists its own descriptors and prints its ignored-signal mask.
    auto spawned = platform::spawn_piped("/bin/sh", { "-c", "ls /proc/self/fd; grep SigIgn /proc/self/status" });
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<platform::PipedChild>>(spawned));
    auto result = std::get<0>(spawned)->exchange({});
    ::close(leaked);
    ASSERT_TRUE(std::holds_alternative<platform::PipedChild::Exited>(result.outcome));
    std::string output = std::string(text::as_text(result.output));
    // ls prints one entry per line, so the number framed by newlines would mean the descriptor
    // reached the child.
    EXPECT_EQ(output.find("\n" + std::to_string(leaked) + "\n"), std::string::npos) << output;
    auto ignored_at = output.find("SigIgn:\t");
    ASSERT_NE(ignored_at, std::string::npos) << output;
    // The mask is 16 hex digits, where bit n-1 stands for signal n.
    auto ignored = std::stoull(output.substr(ignored_at + 8, 16), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << output;
}

TEST(PipedChild, AHeadAndABodyReachTheChildAsOneStream)
{
    // A body larger than the pipe takes several rounds of writing; the
    // empty cases must neither hang nor lose a part.
    std::vector<std::byte> body(3 * 64 * 1024 + 7);
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = std::byte(i * 7 % 251);
    std::vector<std::byte> const head { std::byte('R'), std::byte('I') };
    // Three cases: head and body, an empty head, and an empty body.
    for (auto [first, second] : { std::pair { std::span<std::byte const>(head), std::span<std::byte const>(body) },
             std::pair { std::span<std::byte const>(), std::span<std::byte const>(body) }, std::pair { std::span<std::byte const>(head), std::span<std::byte const>() } }) {
        auto spawned = platform::spawn_piped("/bin/cat", {});
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<platform::PipedChild>>(spawned));
        platform::PipedChild::Exchange request {};
        request.input = first;
        request.more_input = second;
        auto result = std::get<0>(spawned)->exchange(request);
        ASSERT_TRUE(std::holds_alternative<platform::PipedChild::Exited>(result.outcome));
        std::vector<std::byte> sent(first.begin(), first.end());
        sent.insert(sent.end(), second.begin(), second.end());
        // cat echoes its input, so the output must be the head followed by the body.
        EXPECT_EQ(result.output, sent) << first.size() << " + " << second.size();
    }
}

}
}
