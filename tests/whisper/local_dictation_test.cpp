/*
 * Drives the local dictation commands end to end through the real command dispatcher, using a
 * scripted fake engine process and a scripted capture, and checks replies, emitted events, kept
 * audio and engine runs. The LocalDictationCommands fixture owns the shared state, the registry
 * that WhisperFeature fills, and the dispatcher. Each test sets `engine`'s script and `microphone`
 * before `start_dictation`, because start_capture reads them at that moment. Tests then check the
 * reply JSON, `app`'s recorded events and the steps the engine logged. A few plain tests call the
 * partial loop's helper functions directly.
 */
#include "app/dispatcher.h"
#include "fake_engine_fixture.h"
#include "support/recording_app.h"
#include "platform/process.h"
#include "whisper/local_dictation.h"
#include "whisper/partial_transcription.h"
#include "whisper/whisper_feature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace tovrelin::whisper {
namespace {

using testing::FakeEngine;

// The states of `dictation-state` and the names of the other events, in order.
std::vector<std::string> event_sequence(test::RecordingApp const& app)
{
    // A partial event keeps its name, while each dictation-state event contributes its state. A
    // whole dictation therefore reads like "recording", ..., "processing", "transcription-final",
    // "ready".
    std::vector<std::string> names;
    for (auto const& event : app.events())
        names.push_back(event.name == "dictation-state" ? event.payload["state"].get<std::string>() : event.name);
    return names;
}

// The microphone's stand-in: it delivers a script of samples, all at once or
// in 100 ms blocks paced in real time, at a chosen format. Exact sample values
// are what the silence rule needs, which a real microphone cannot give.
class ScriptedCapture final : public DictationCapture {
public:
    // Unpaced, every sample is in the buffer before the constructor returns, so a stop right after
    // start sees them all. Paced, a thread appends them in 100 ms blocks.
    ScriptedCapture(std::shared_ptr<SharedCaptureBuffer> buffer, std::vector<std::int16_t> samples, bool paced, std::uint32_t rate, std::uint16_t channels)
        : m_rate(rate)
        , m_channels(channels)
        , m_buffer(buffer)
    {
        if (!paced) {
            // If lock() gives an empty guard, the buffer could not be locked and the samples are
            // dropped.
            if (auto guard = buffer->lock())
                (*guard)->insert((*guard)->end(), samples.begin(), samples.end());
            return;
        }
        // A block is 100 ms of interleaved samples: at 48 kHz stereo, 48000 / 10 * 2 = 9600
        // samples. The lambda holds its own buffer pointer and the moved samples, so it never
        // reads the object's members.
        m_thread = std::jthread([buffer, samples = std::move(samples), block = static_cast<std::size_t>(rate / 10 * channels)](std::stop_token stop) {
            auto next = std::chrono::steady_clock::now();
            // The loop ends early once the jthread's destructor requests a stop, which happens
            // when the capture is destroyed.
            for (std::size_t at = 0; at < samples.size() && !stop.stop_requested(); at += block) {
                auto end = std::min(samples.size(), at + block);
                if (auto guard = buffer->lock())
                    (*guard)->insert((*guard)->end(), samples.begin() + static_cast<std::ptrdiff_t>(at), samples.begin() + static_cast<std::ptrdiff_t>(end));
                // Sleeping until an absolute deadline holds the pace at one block per 100 ms even
                // when an insertion is slow, so delays do not add up.
                next += std::chrono::milliseconds(100);
                std::this_thread::sleep_until(next);
            }
        });
    }

    std::uint32_t sample_rate_hz() const override { return m_rate; }
    std::uint16_t channels() const override { return m_channels; }
    std::shared_ptr<SharedCaptureBuffer> buffer() const override { return m_buffer; }

private:
    std::uint32_t m_rate;
    std::uint16_t m_channels;
    std::shared_ptr<SharedCaptureBuffer> m_buffer;
    // Declared last, so it is destroyed first: its stop request and join finish before the other
    // members go.
    std::jthread m_thread;
};

// Builds a square wave that flips sign every 20 samples. Each sample has magnitude `amplitude`, so
// the RMS equals it; the 40-sample period gives 400 Hz at 16 kHz.
std::vector<std::int16_t> tone(std::size_t count, std::int16_t amplitude = 3000)
{
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>((i / 20) % 2 ? amplitude : -amplitude);
    return samples;
}

// The defaults give an unpaced 16 kHz mono capture; a test replaces the whole struct to pace it or
// change its format.
struct Microphone {
    std::vector<std::int16_t> samples;
    bool paced = false;
    std::uint32_t rate = 16000;
    std::uint16_t channels = 1;
};

class LocalDictationCommands : public ::testing::Test {
protected:
    // The fake engine and the scripted microphone of the test.
    class Sources final : public DictationSources {
    public:
        explicit Sources(LocalDictationCommands& test)
            : m_test(test)
        {
        }
        // When `resolve_error` is set it is returned as is, which lets a test check that start
        // passes it on unchanged.
        Result<EnginePaths> resolve_engine() override
        {
            if (m_test.resolve_error)
                return *m_test.resolve_error;
            return EnginePaths { FakeEngine::executable(), m_test.engine.model() };
        }
        Result<std::unique_ptr<DictationCapture>> start_capture(AppHandle&) override
        {
            // Each start gets a fresh buffer, so a second dictation never sees the first one's
            // samples.
            auto buffer = std::make_shared<SharedCaptureBuffer>();
            auto const& microphone = m_test.microphone;
            return std::unique_ptr<DictationCapture>(std::make_unique<ScriptedCapture>(buffer, microphone.samples, microphone.paced, microphone.rate, microphone.channels));
        }

    private:
        LocalDictationCommands& m_test;
    };

    LocalDictationCommands()
    {
        // The feature registers its commands into `registry` here, once the members it refers to
        // are built; the dispatcher then finds them by name.
        feature = std::make_unique<WhisperFeature>(registry, std::make_unique<Sources>(*this),
            WhisperFeature::Uses { no_microphone_test, no_target_capture, no_tray_tooltip, no_output_mute, no_cloud_dictation });
    }

    // This runs before any member is destroyed, so the cancel still goes through a live
    // dispatcher, feature and engine folder.
    ~LocalDictationCommands() override
    {
        // Nothing may keep recording or transcribing after a test.
        call("cancel_dictation");
        // Every engine process started during the test, partial or final, must be gone once cancel
        // has answered.
        for (auto pid : engine.pids())
            EXPECT_FALSE(platform::process_exists(pid)) << "engine " << pid << " is still there";
    }

    Reply call(std::string const& name, Json payload = Json::object())
    {
        return wait(send(name, std::move(payload)));
    }

    // The promise is shared so the responder can fill it whenever the dispatcher answers, even
    // after this returns; wait() then reads it.
    std::shared_ptr<std::promise<Reply>> send(std::string const& name, Json payload = Json::object())
    {
        auto promise = std::make_shared<std::promise<Reply>>();
        auto responder = std::make_shared<Responder>([promise](Reply reply) { promise->set_value(std::move(reply)); });
        dispatcher.dispatch(CommandCall { name, Payload(std::move(payload)), "main", responder });
        return promise;
    }

    // get_future may be called only once per promise, so each promise from send() is waited on
    // once. After 60 s with no answer it returns a failed Reply saying "no answer", so a hung
    // command fails its test instead of blocking the run.
    static Reply wait(std::shared_ptr<std::promise<Reply>> const& promise)
    {
        auto future = promise->get_future();
        if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
            return Reply { false, "\"no answer\"", std::nullopt };
        return future.get();
    }

    // Use only on failed replies, whose JSON is an object with a "code" field.
    static std::string code_of(Reply const& reply) { return Json::parse(reply.json)["code"].get<std::string>(); }

    bool has_error_event() { return !errors_emitted().empty(); }
    std::vector<std::string> errors_emitted()
    {
        std::vector<std::string> messages;
        for (auto const& event : app.events()) {
            if (event.name == "dictation-state" && event.payload["state"] == "error")
                messages.push_back(event.payload["message"].get<std::string>());
        }
        return messages;
    }

    // Polls every 10 ms for up to 20 s. It does not fail on timeout; the checks that follow do.
    void wait_for_steps(std::string const& step, std::size_t count)
    {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (engine.steps_named(step).size() < count && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Skips runs whose last argument is --no-context and returns the fourth argument of the first
    // other run, its language.
    std::string final_language()
    {
        for (auto const& step : engine.steps_named("read")) {
            auto args = step["args"].get<std::vector<std::string>>();
            if (args.back() != "--no-context")
                return args[3];
        }
        return "(no final run)";
    }

    // Declared first so it is destroyed last, after the destructor has checked its pids.
    FakeEngine engine;
    Microphone microphone;
    // When set, resolve_engine answers with this error instead of the engine paths.
    std::optional<AppError> resolve_error;
    HalvenorState state;
    test::RecordingApp app;
    Runtime runtime;
    CommandRegistry registry;
    NoMicrophoneTest no_microphone_test;
    NoTargetCapture no_target_capture;
    NoTrayTooltip no_tray_tooltip;
    NoOutputMute no_output_mute;
    NoCloudDictation no_cloud_dictation;
    std::unique_ptr<WhisperFeature> feature;
    // Declared last, so it is built after the registry, state, app and runtime it takes, and
    // destroyed before them.
    CommandDispatcher dispatcher { registry, state, app, runtime };
};

// ---- silence rejection ----------------------------------------------------

struct SilenceCase {
    char const* name;
    std::vector<std::int16_t> samples;
    // Whether stop_dictation succeeds with the engine's text.
    bool goes_on;
    bool error_event; // when it does not go on
};

void PrintTo(SilenceCase const& value, std::ostream* out)
{
    *out << value.name;
}

std::vector<std::int16_t> zeros_with(std::int16_t one)
{
    // One second of silence at 16 kHz with a single sample in the middle, to test the peak half of
    // the rule alone.
    std::vector<std::int16_t> samples(16000, 0);
    samples[8000] = one;
    return samples;
}

class SilenceRejection : public LocalDictationCommands, public ::testing::WithParamInterface<SilenceCase> {};

// The cases pin the rule from both sides. A constant 15 is rejected and 16 accepted, so the RMS
// limit lies between them. A lone sample of magnitude 65 passes but 64 does not, even though its
// RMS over 16000 samples is below 1, so either measure can let audio through.
TEST_P(SilenceRejection, FollowsTheRmsAndPeakRule)
{
    engine.script("text bonjour");
    microphone.samples = GetParam().samples;
    ASSERT_TRUE(call("start_dictation", { { "language", "fr" } }).ok);
    auto reply = call("stop_dictation");
    if (GetParam().goes_on) {
        EXPECT_TRUE(reply.ok) << reply.json;
        EXPECT_EQ(reply.json, "\"bonjour\"");
        return;
    }
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(code_of(reply), "noAudioCaptured");
    EXPECT_EQ(Json::parse(reply.json)["message"], "Aucun son n’a été capturé. Vérifiez le microphone sélectionné dans Linux.");
    // Only the capture with no sample at all is rejected without an error event.
    EXPECT_EQ(has_error_event(), GetParam().error_event);
    EXPECT_TRUE(engine.steps().empty()) << "no engine runs on silence";
}

INSTANTIATE_TEST_SUITE_P(Cases, SilenceRejection,
    ::testing::Values(
        SilenceCase { "NoSampleAtAll", {}, false, false },
        SilenceCase { "AllZeros", std::vector<std::int16_t>(16000, 0), false, true },
        SilenceCase { "ConstantFifteen", std::vector<std::int16_t>(16000, 15), false, true },
        SilenceCase { "ConstantSixteen", std::vector<std::int16_t>(16000, 16), true, false },
        SilenceCase { "OneSampleOfMinus65", zeros_with(-65), true, false },
        SilenceCase { "OneSampleOf64", zeros_with(64), false, true },
        SilenceCase { "MostNegativeSample", zeros_with(-32768), true, false }),
    [](auto const& test_case) { return std::string(test_case.param.name); });

// ---- a whole dictation ------------------------------------------------------

TEST_F(LocalDictationCommands, SuccessEmitsProcessingFinalReadyWithPartialsOnlyBefore)
{
    // The partial text starts with two blanks and the final one with a [Music] mark, so the checks
    // below show that both are cleaned before being emitted or returned.
    engine.script("partial:text  hello {samples}\nfinal:text [Music] Hello world.");
    // 48000 * 2 * 3 = 288000 interleaved samples, delivered as 30 blocks of 9600.
    microphone = { tone(48000 * 2 * 3), true, 48000, 2 }; // 3 s of stereo at 48 kHz, paced
    auto started = call("start_dictation", { { "language", "en-US" } });
    ASSERT_TRUE(started.ok) << started.json;
    EXPECT_EQ(started.json, "null"); // no foreground window here
    // Waiting for a partial makes sure at least one partial run has finished before the stop.
    ASSERT_TRUE(app.wait_for("transcription-partial"));

    auto reply = call("stop_dictation");
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(reply.json, "\"Hello world.\"");

    auto sequence = event_sequence(app);
    ASSERT_FALSE(sequence.empty());
    EXPECT_EQ(sequence.front(), "recording");
    auto processing = std::find(sequence.begin(), sequence.end(), "processing");
    ASSERT_NE(processing, sequence.end());
    // Everything from "processing" on must be exactly these three, so no partial may arrive once
    // the stop is being processed.
    EXPECT_EQ(std::vector<std::string>(processing, sequence.end()), (std::vector<std::string> { "processing", "transcription-final", "ready" }));
    for (auto const& event : app.events()) {
        if (event.name == "transcription-partial") {
            EXPECT_EQ(event.payload.get<std::string>().rfind("hello ", 0), 0u) << "partials are cleaned: " << event.payload;
        }
    }
    // The region of "en-US" is dropped for the final run.
    EXPECT_EQ(final_language(), "en");
    // The kept recording is the whole one, converted to 16 kHz mono: whole
    // 100 ms blocks, at least the 1.4 s before the first partial.
    auto engine_record = state.dictation_engine.lock();
    ASSERT_TRUE((*engine_record)->last_audio);
    // 1600 samples is 100 ms at 16 kHz mono; after conversion each 9600-sample stereo block at 48
    // kHz becomes 1600.
    EXPECT_EQ((*engine_record)->last_audio->size() % 1600, 0u);
    EXPECT_GE((*engine_record)->last_audio->size(), 1600u * 14);
}

struct LanguageCase {
    char const* name;
    char const* argument;
    char const* partial_language_line;
    char const* final_language;
};

void PrintTo(LanguageCase const& value, std::ostream* out)
{
    *out << value.name;
}

class DictationLanguage : public LocalDictationCommands, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(DictationLanguage, FinalRunUsesTheFirstDetectedLanguageOnlyForAuto)
{
    auto const& param = GetParam();
    std::string script = "text ok";
    // A case without a detection line has an empty string, which is tested by its first character.
    if (*param.partial_language_line)
        script += std::string("\npartial:stderr ") + param.partial_language_line;
    engine.script(script);
    // Two seconds at 16 kHz, unpaced, so every run sees the same samples.
    microphone.samples = tone(16000 * 2);
    ASSERT_TRUE(call("start_dictation", { { "language", param.argument } }).ok);
    if (*param.partial_language_line) {
        // A first pass detects one language, a later one another.
        wait_for_steps("ended", 1);
        // Replacing the script after the first run has ended makes later runs report "de", so the
        // final language shows which detection was kept.
        engine.script("text ok\npartial:stderr tovrelin-whisper-language: de");
        wait_for_steps("ended", 2);
    }
    ASSERT_TRUE(call("stop_dictation").ok);
    // For auto the first detection ("en") is kept; a fixed language ignores detection entirely.
    EXPECT_EQ(final_language(), param.final_language);
}

INSTANTIATE_TEST_SUITE_P(Cases, DictationLanguage,
    ::testing::Values(
        LanguageCase { "RegionDropped", "fr-FR", "", "fr" },
        LanguageCase { "UnderscoreAndCase", " EN_us", "", "en" },
        LanguageCase { "EmptyIsAuto", "", "", "auto" },
        LanguageCase { "LeadingHyphenIsAuto", "-x", "", "auto" },
        LanguageCase { "AutoTakesTheFirstDetection", "auto", "auto-detected language: en (p = 0.9)", "en" },
        LanguageCase { "FixedLanguageIgnoresDetection", "fr", "tovrelin-whisper-language: en", "fr" }),
    [](auto const& test_case) { return std::string(test_case.param.name); });

TEST(NormaliseDictationLanguage, TakesThePrimarySubtag)
{
    EXPECT_EQ(normalise_dictation_language("fr-FR"), "fr");
    // Unicode blanks around the tag are trimmed and ASCII capitals lowered.
    EXPECT_EQ(normalise_dictation_language("\u00a0DE\u2003"), "de");
    EXPECT_EQ(normalise_dictation_language("auto"), "auto");
    EXPECT_EQ(normalise_dictation_language("   "), "auto");
    EXPECT_EQ(normalise_dictation_language("ÉS"), "És"); // ASCII letters only
}

// ---- commands at the wrong time -----------------------------------------------

TEST_F(LocalDictationCommands, StartWhileRunningLeavesTheDictationRunning)
{
    engine.script("text encore");
    microphone.samples = tone(16000);
    ASSERT_TRUE(call("start_dictation", { { "language", "fr" } }).ok);
    // The second start is refused and leaves the first one running with its own language, as the
    // final run's "fr" shows.
    auto again = call("start_dictation", { { "language", "en" } });
    ASSERT_FALSE(again.ok);
    EXPECT_EQ(again.json, R"({"code":"dictationAlreadyRunning","message":"Une dictée est déjà en cours."})");
    auto reply = call("stop_dictation");
    EXPECT_EQ(reply.json, "\"encore\"");
    EXPECT_EQ(final_language(), "fr");
}

TEST_F(LocalDictationCommands, StopAndCancelWhenIdle)
{
    auto stop = call("stop_dictation");
    ASSERT_FALSE(stop.ok);
    EXPECT_EQ(stop.json, R"({"code":"dictationNotRunning","message":"Aucune dictée n’est en cours."})");
    auto cancel = call("cancel_dictation");
    EXPECT_TRUE(cancel.ok);
    EXPECT_EQ(cancel.json, "null");
    // Neither idle command emits any event.
    EXPECT_TRUE(app.events().empty());
}

TEST_F(LocalDictationCommands, StartFailuresAreAnsweredUnchangedAndClearTheKeptAudio)
{
    // "exit 1" makes every engine run fail, so the stop fails but keeps the recording.
    engine.script("exit 1");
    microphone.samples = tone(16000);
    ASSERT_TRUE(call("start_dictation", { { "language", "fr" } }).ok);
    ASSERT_FALSE(call("stop_dictation").ok);
    ASSERT_TRUE((*state.dictation_engine.lock())->last_audio) << "an engine failure keeps the recording";

    // This time start itself fails at engine resolution. Its error comes back unchanged and clears
    // what the earlier failure kept.
    resolve_error = app_error("whisperNotInstalled", "Aucun modèle Whisper vérifié n’est installé.");
    auto reply = call("start_dictation", { { "language", "fr" } });
    EXPECT_EQ(reply.json, R"({"code":"whisperNotInstalled","message":"Aucun modèle Whisper vérifié n’est installé."})");
    auto engine_record = state.dictation_engine.lock();
    EXPECT_FALSE((*engine_record)->last_audio);
    EXPECT_FALSE((*engine_record)->running);
}

TEST_F(LocalDictationCommands, CancelDropsTheKeptAudioAndTheTarget)
{
    engine.script("text un");
    microphone.samples = tone(16000);
    ASSERT_TRUE(call("start_dictation", { { "language", "fr" } }).ok);
    ASSERT_TRUE(call("stop_dictation").ok);
    **state.insertion_target.lock() = CapturedTarget { 1, 2, "Fenêtre", std::nullopt, std::nullopt, "Fenêtre" };
    ASSERT_TRUE(call("cancel_dictation").ok);
    EXPECT_FALSE((*state.dictation_engine.lock())->last_audio);
    EXPECT_FALSE(**state.insertion_target.lock());
}

// ---- engine failures at stop ----------------------------------------------------

struct EngineFailureCase {
    char const* name;
    char const* script;
    char const* code;
    bool error_event;
};

void PrintTo(EngineFailureCase const& value, std::ostream* out)
{
    *out << value.name;
}

class FinalEngineFailures : public LocalDictationCommands, public ::testing::WithParamInterface<EngineFailureCase> {};

TEST_P(FinalEngineFailures, AnnounceOnlyExitFailures)
{
    engine.script(GetParam().script);
    // 48000 samples of 16 bits are 96000 bytes, more than the 65536 bytes of a default Linux pipe.
    microphone.samples = tone(16000 * 3); // larger than a pipe holds
    ASSERT_TRUE(call("start_dictation", { { "language", "fr" } }).ok);
    auto reply = call("stop_dictation");
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(code_of(reply), GetParam().code) << reply.json;
    // Only the model, crash and nothing-but-marks failures emit an error event; invalid output and
    // an early exit answer only the stop.
    EXPECT_EQ(has_error_event(), GetParam().error_event);
    // Every failure leaves the engine marked as not running.
    EXPECT_FALSE((*state.dictation_engine.lock())->running);
}

INSTANTIATE_TEST_SUITE_P(Cases, FinalEngineFailures,
    ::testing::Values(
        EngineFailureCase { "ModelUnreadable", "final:stderr error: failed to load model\nfinal:exit 1", "whisperModelUnreadable", true },
        EngineFailureCase { "Crash", "final:crash", "whisperTranscriptionFailed", true },
        EngineFailureCase { "InvalidUtf8", "final:text caf\\xe9", "whisperResponseInvalid", false },
        EngineFailureCase { "ExitBeforeReading", "final:exit-before-reading", "whisperAudioSendFailed", false },
        EngineFailureCase { "NothingButMarks", "final:text (rires) \\xe2\\x99\\xaa", "noAudioCaptured", true }),
    [](auto const& test_case) { return std::string(test_case.param.name); });

TEST_F(LocalDictationCommands, MegabyteTranscriptComesBackWhole)
{
    // The reply must hold 1048576 + 1 = 1048577 characters, so the megabyte is neither truncated
    // nor separated from the final "!".
    engine.script("final:large-output 1048576\nfinal:text !");
    microphone.samples = tone(16000 * 3);
    ASSERT_TRUE(call("start_dictation", { { "language", "fr" } }).ok);
    auto reply = call("stop_dictation");
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(Json::parse(reply.json).get<std::string>().size(), 1048577u);
}

// ---- cancellation of engine runs -------------------------------------------------

TEST_F(LocalDictationCommands, CancelKillsAHangingFinalRun)
{
    engine.script("final:hang");
    microphone.samples = tone(16000);
    ASSERT_TRUE(call("start_dictation", { { "language", "fr" } }).ok);
    // The stop is sent without waiting, so a cancel can follow while the final run hangs. The
    // cancel goes out only after the run has logged its read step, so it meets a live engine.
    auto stop = send("stop_dictation");
    wait_for_steps("read", 1);
    auto cancel = send("cancel_dictation");
    auto stopped = wait(stop);
    ASSERT_FALSE(stopped.ok);
    EXPECT_EQ(code_of(stopped), "whisperNotResponding");
    EXPECT_TRUE(wait(cancel).ok);
    // A cancelled final run answers the stop with whisperNotResponding but emits no error event.
    EXPECT_FALSE(has_error_event());

    // The cancel is spent: the next dictation's final run goes ahead.
    engine.script("text suite");
    // The microphone keeps its one-second tone, so this dictation records it again.
    ASSERT_TRUE(call("start_dictation", { { "language", "fr" } }).ok);
    EXPECT_EQ(call("stop_dictation").json, "\"suite\"");
}

TEST_F(LocalDictationCommands, StopEndsAHangingPartialRunWithoutALaterPartial)
{
    engine.script("partial:hang\nfinal:text fin");
    // Four seconds paced at 16 kHz mono, so recording is still under way when the first partial
    // run hangs.
    microphone = { tone(16000 * 4), true, 16000, 1 };
    ASSERT_TRUE(call("start_dictation", { { "language", "fr" } }).ok);
    wait_for_steps("read", 1);
    // The stop must end the hung partial run, and the final run still returns "fin".
    auto reply = call("stop_dictation");
    EXPECT_EQ(reply.json, "\"fin\"");
    auto sequence = event_sequence(app);
    EXPECT_EQ(std::count(sequence.begin(), sequence.end(), "transcription-partial"), 0);
}

TEST_F(LocalDictationCommands, UnchangedOrEmptyPartialTranscriptsAreNotEmittedAgain)
{
    engine.script("partial:text Pareil.");
    // Ten seconds paced, enough for the four partial runs this test waits for.
    microphone = { tone(16000 * 10), true, 16000, 1 };
    ASSERT_TRUE(call("start_dictation", { { "language", "fr" } }).ok);
    wait_for_steps("ended", 2);
    // "(rires)" cleans to nothing, so this run emits no partial. The next "Pareil." equals the
    // last emitted text and is not emitted again either.
    engine.script("partial:text (rires)");
    wait_for_steps("ended", 3);
    engine.script("partial:text Pareil.");
    wait_for_steps("ended", 4);
    ASSERT_TRUE(call("cancel_dictation").ok);
    auto sequence = event_sequence(app);
    // Only the first "Pareil." is emitted.
    EXPECT_EQ(std::count(sequence.begin(), sequence.end(), "transcription-partial"), 1);
}

// ---- the partial loop's pieces ---------------------------------------------------

TEST(PartialWait, IsTheRunDurationWithinItsBounds)
{
    using namespace std::chrono;
    // The wait is the run's duration clamped to 1400..8000 ms: 500 ms rises to 1400, 3200 is kept,
    // and 12 s falls to 8000.
    EXPECT_EQ(next_partial_wait(milliseconds(500)), milliseconds(1400));
    EXPECT_EQ(next_partial_wait(milliseconds(3200)), milliseconds(3200));
    EXPECT_EQ(next_partial_wait(seconds(12)), milliseconds(8000));
}

TEST(SnapshotCapture, ConvertsWithoutEmptyingAndReadsPoisonAsNothing)
{
    SharedCaptureBuffer buffer;
    (*buffer.lock())->assign({ 100, 300, 100, 300 }); // two stereo frames
    // Each stereo frame is averaged, (100 + 300) / 2 = 200, and the 16 kHz rate is kept.
    EXPECT_EQ(snapshot_capture_16k(buffer, 16000, 2), (std::vector<std::int16_t> { 200, 200 }));
    // The snapshot only copies; the buffer still holds its four samples.
    EXPECT_EQ((*buffer.lock())->size(), 4u);
    try {
        // Throwing while the guard is held poisons the buffer, after which a snapshot yields no
        // samples.
        auto guard = buffer.lock();
        throw std::runtime_error("holder failed");
    } catch (std::runtime_error const&) {
    }
    EXPECT_TRUE(snapshot_capture_16k(buffer, 16000, 1).empty());
}

}
}
