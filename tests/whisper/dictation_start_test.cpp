/*
 * Tests start_dictation against fakes that log every step they are asked to do as a string, so
 * assertions can check which steps ran and in what order. A table of rows each sets up one or two
 * busy activities or a poisoned lock on a fresh HalvenorState. For each row, the parameterised
 * test checks one of two answers. Either the dictation starts, with a stored insertion target and
 * the recording tooltip last, or it is refused with the expected app error, no target and the
 * press audio discarded exactly once as the final call. Standalone tests fix the step order and
 * the cleanup when a later step fails.
 */
#include "support/poison.h"
#include "support/recording_app.h"
#include "whisper/dictation_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace tovrelin::whisper {
namespace {

using test::poison;

// The interfaces of a dictation start, recording what they were asked to do.
struct RecordingSteps final : MicrophoneTest, TargetCapture, DictationRecorder, TrayTooltip {
    // Each fake appends one entry here: a bare step name, or "start:" and "tooltip:" followed by
    // the language or text they were given.
    std::vector<std::string> calls;
    // What capture_foreground_target answers; tests reset it to have no foreground window. Its
    // "Éditeur" is the name the success path expects back.
    std::optional<CapturedTarget> target = CapturedTarget { 7, 42, "Éditeur", "gedit", std::nullopt, "Éditeur" };
    // When true, start refuses with dictationAlreadyRunning even though the engine is idle.
    bool start_fails = false;

    // Always succeeds, so the microphone test never blocks a start.
    Result<void> stop_microphone_test() override
    {
        calls.push_back("stop_microphone_test");
        return {};
    }
    void discard_press_audio() override { calls.push_back("discard_press_audio"); }
    std::optional<CapturedTarget> capture_foreground_target() override
    {
        calls.push_back("capture");
        return target;
    }
    // Built straight from two fields of the capture, with no lookup, so the answer depends only on
    // the target field.
    FocusedApplication focused_application_of_target(CapturedTarget const& captured) override { return { captured.title, captured.executable }; }
    // Refuses if start_fails is set or the engine already runs; otherwise marks the engine
    // running, which lets the poisoned-target test see whether cancel undid it.
    Result<void> start(DictationEngine& engine, AppHandle&, std::string const& language) override
    {
        calls.push_back("start:" + language);
        if (start_fails || engine.running)
            return app_error("dictationAlreadyRunning", "Une dictée est déjà en cours.");
        engine.running = true;
        return {};
    }
    // Clearing running is how tests see that a started capture was rolled back.
    void cancel(DictationEngine& engine) override
    {
        calls.push_back("cancel");
        engine.running = false;
    }
    void set_tray_tooltip(std::string const& text) override { calls.push_back("tooltip:" + text); }

    // One object serves as all four step interfaces, so every call lands in the same calls log.
    DictationStartSteps steps() { return { *this, *this, *this, *this }; }
};

// One table row: a named setup of the shared state and the code and message start_dictation must
// answer for it.
struct Refusal {
    char const* name;
    std::function<void(HalvenorState&)> arrange;
    char const* code; // "" when the start goes ahead
    char const* message;
};

// Lets gtest print the row's name in failure messages instead of its raw bytes.
void PrintTo(Refusal const& refusal, std::ostream* out)
{
    *out << refusal.name;
}

// Registers a job whose flag is false; the "file transcription" row shows that a registered job
// alone counts as running, whatever its flag.
void flag_running_file_job(HalvenorState& s)
{
    (*s.file_transcriptions.lock())->jobs.emplace("job", std::make_shared<std::atomic<bool>>(false));
}

// Messages shared by rows whose setups differ but whose refusal is the same.
constexpr char const* Installing = "L’installation de Whisper est en cours. Attendez sa fin avant de dicter.";
constexpr char const* MeetingBusy = "Une réunion est en cours d’enregistrement ou de finalisation.";
constexpr char const* EngineUnavailable = "Le moteur de dictée est indisponible.";

// Rows with two activities fix which check wins: installation over cloud dictation, cloud
// dictation over a finalising meeting, meeting over file transcription, file transcription over
// local dictation. A poisoned gate or engine lock refuses as unavailable, while a poisoned file
// registry is read as empty and the start goes ahead.
std::vector<Refusal> const& refusals()
{
    static std::vector<Refusal> const table {
        { "nothing runs", [](HalvenorState&) {}, "", "" },
        { "installation", [](HalvenorState& s) { s.whisper_installing = true; }, "unknown", Installing },
        { "local dictation", [](HalvenorState& s) { (*s.dictation_engine.lock())->running = true; }, "dictationAlreadyRunning", "Une dictée est déjà en cours." },
        { "cloud dictation", [](HalvenorState& s) { (*s.cloud_dictation.lock())->running = true; }, "cloudDictationAlreadyRunning", "Une dictée cloud est déjà en cours." },
        { "meeting recording", [](HalvenorState& s) { (*s.meeting_capture.lock())->active = true; }, "meetingRecordingInProgress", MeetingBusy },
        { "meeting finalising", [](HalvenorState& s) { s.meeting_finalizing = true; }, "meetingRecordingInProgress", MeetingBusy },
        { "file transcription", flag_running_file_job, "fileTranscriptionInProgress", "Une transcription de fichier est en cours." },
        { "installation and cloud dictation", [](HalvenorState& s) { s.whisper_installing = true; (*s.cloud_dictation.lock())->running = true; }, "unknown", Installing },
        { "cloud dictation and meeting", [](HalvenorState& s) { (*s.cloud_dictation.lock())->running = true; s.meeting_finalizing = true; }, "cloudDictationAlreadyRunning", "Une dictée cloud est déjà en cours." },
        { "meeting and file transcription", [](HalvenorState& s) { s.meeting_finalizing = true; flag_running_file_job(s); }, "meetingRecordingInProgress", MeetingBusy },
        { "file transcription and local dictation", [](HalvenorState& s) { flag_running_file_job(s); (*s.dictation_engine.lock())->running = true; }, "fileTranscriptionInProgress", "Une transcription de fichier est en cours." },
        { "poisoned engine gate", [](HalvenorState& s) { poison(s.engine_gate); }, "dictationEngineUnavailable", EngineUnavailable },
        { "poisoned dictation engine", [](HalvenorState& s) { poison(s.dictation_engine); }, "dictationEngineUnavailable", EngineUnavailable },
        { "poisoned cloud dictation", [](HalvenorState& s) { poison(s.cloud_dictation); }, "dictationEngineUnavailable", EngineUnavailable },
        { "poisoned meeting capture", [](HalvenorState& s) { poison(s.meeting_capture); }, "dictationEngineUnavailable", EngineUnavailable },
        { "poisoned file registry counts as empty", [](HalvenorState& s) { poison(s.file_transcriptions); }, "", "" },
    };
    // Built once on first call and shared by every instantiation.
    return table;
}

class StartDictationRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(StartDictationRefusals, AnswerAndInsertionTarget)
{
    // A fresh state per row, so no row sees another's setup.
    HalvenorState state;
    GetParam().arrange(state);
    RecordingSteps fakes;
    test::RecordingApp app;
    auto result = start_dictation(state, fakes.steps(), app, "fr");
    // An empty code marks the rows where the dictation must start.
    if (*GetParam().code == '\0') {
        ASSERT_TRUE(result) << result.error().debug();
        // The returned optional holds the focused application derived from the captured target.
        EXPECT_EQ(result->value().name, "Éditeur");
        EXPECT_EQ(fakes.calls.back(), "tooltip:Tovrelin — enregistre");
        EXPECT_TRUE((*state.insertion_target.lock())->has_value());
        // A successful start keeps the audio of the press.
        EXPECT_EQ(std::count(fakes.calls.begin(), fakes.calls.end(), "discard_press_audio"), 0);
    } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), app_error(GetParam().code, GetParam().message));
        // A refusal must leave no insertion target behind.
        EXPECT_FALSE((*state.insertion_target.lock())->has_value());
        // What the press kept is dropped unheard, once, at the end.
        EXPECT_EQ(fakes.calls.back(), "discard_press_audio");
        EXPECT_EQ(std::count(fakes.calls.begin(), fakes.calls.end(), "discard_press_audio"), 1);
    }
    // Every lock taken was let go.
    if (!state.engine_gate.is_poisoned()) {
        EXPECT_TRUE(state.engine_gate.lock());
    }
}

// Names each test from the row's name with every byte that is not a letter or digit turned into
// '_', since gtest names allow nothing else; "nothing runs" becomes "nothing_runs".
INSTANTIATE_TEST_SUITE_P(Activities, StartDictationRefusals, ::testing::ValuesIn(refusals()),
    [](auto const& test_info) {
        std::string name;
        for (char c : std::string(test_info.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// Installation is refused once the microphone test has stopped but before any capture, so exactly
// those two calls are logged.
TEST(StartDictation, EndsTheMicrophoneTestBeforeRefusingAnInstallation)
{
    HalvenorState state;
    state.whisper_installing = true;
    RecordingSteps fakes;
    test::RecordingApp app;
    EXPECT_FALSE(start_dictation(state, fakes.steps(), app, "auto"));
    EXPECT_EQ(fakes.calls, (std::vector<std::string> { "stop_microphone_test", "discard_press_audio" }));
}

// With no foreground window the start still succeeds, answering an empty optional. The exact log
// fixes the order: microphone test, capture, start with the requested language, then the tooltip.
TEST(StartDictation, StepOrderAndNoTarget)
{
    HalvenorState state;
    RecordingSteps fakes;
    fakes.target.reset();
    test::RecordingApp app;
    auto result = start_dictation(state, fakes.steps(), app, "auto");
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(fakes.calls, (std::vector<std::string> { "stop_microphone_test", "capture", "start:auto", "tooltip:Tovrelin — enregistre" }));
    EXPECT_FALSE((*state.insertion_target.lock())->has_value());
}

// The failure comes after the recorder started, as the logged cancel shows. So the capture must be
// cancelled before the press audio is dropped, leaving the engine stopped.
TEST(StartDictation, PoisonedInsertionTargetStopsTheCaptureItStarted)
{
    HalvenorState state;
    poison(state.insertion_target);
    RecordingSteps fakes;
    test::RecordingApp app;
    auto result = start_dictation(state, fakes.steps(), app, "auto");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), errors::insertion_target_unavailable());
    // Only the last two calls are fixed, since the steps before them are checked elsewhere.
    EXPECT_EQ(std::vector<std::string>(fakes.calls.end() - 2, fakes.calls.end()), (std::vector<std::string> { "cancel", "discard_press_audio" }));
    EXPECT_FALSE((*state.dictation_engine.lock())->running);
}

// A failed recorder start must not leave the captured target stored.
TEST(StartDictation, StartRefusalDropsTheCapturedTarget)
{
    HalvenorState state;
    RecordingSteps fakes;
    fakes.start_fails = true;
    test::RecordingApp app;
    EXPECT_FALSE(start_dictation(state, fakes.steps(), app, "auto"));
    EXPECT_FALSE((*state.insertion_target.lock())->has_value());
}

}
}
