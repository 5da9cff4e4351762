/*
 * Tests the busy guards that start_dictation and remove_whisper_model run before their bodies, and
 * the one-shot insertion target. FakeNeighbours stands in for the neighbour services and logs each
 * call as a string, so tests check both the answer and which services ran, in order. A table of
 * activity states, some combined and some with poisoned locks, is run through both commands, each
 * row giving the expected code and message or an empty code for success. Further tests pin the
 * step order of start_dictation and how it undoes its work when a later step fails.
 */
#include "app/busy_guards.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tovrelin;

namespace {

// An AppHandle that drops every emitted event, for bodies that need a handle whose events are not
// checked.
class NullApp final : public AppHandle {
public:
    void emit(std::string_view, Json const&) override { }
};

// Neighbour seams that record what they were asked to do.
struct FakeNeighbours {
    // Calls in the order made. Entries carry their argument, for example body:fr or
    // insert:a:target.
    std::vector<std::string> calls;
    // The window that capture returns. Tests read its name, Éditeur, from start_dictation's
    // result, and reset it to simulate finding no target.
    std::optional<CapturedTarget> target = CapturedTarget { 7, 42, "Éditeur", "gedit", std::nullopt };
    // Makes the dictation body refuse, using the same error it gives when an engine already runs.
    bool body_fails = false;

    NeighbourServices services()
    {
        // Starts from NeighbourServices::unavailable() and replaces only the services the guards
        // call.
        NeighbourServices s = NeighbourServices::unavailable();
        s.stop_microphone_test = [this] { calls.push_back("stop_microphone_test"); return Result<void>(); };
        s.capture_foreground_target = [this] { calls.push_back("capture"); return target; };
        // Refuses when told to fail or when the engine already runs. Otherwise it sets running,
        // which later guards and tests read.
        s.start_dictation_body = [this](DictationEngine& engine, AppHandle&, std::string const& language) -> Result<void> {
            calls.push_back("body:" + language);
            if (body_fails || engine.running)
                return app_error("dictationAlreadyRunning", "Une dictée est déjà en cours.");
            engine.running = true;
            return {};
        };
        // Cancelling clears running, which the poisoned-target test checks afterwards.
        s.cancel_dictation_body = [this](DictationEngine& engine) { calls.push_back("cancel"); engine.running = false; };
        s.set_tray_tooltip = [this](std::string const& text) { calls.push_back("tooltip:" + text); };
        s.remove_whisper_model_body = [this](AppHandle&) { calls.push_back("remove"); return Result<void>(); };
        // Answers pasted when a target was passed and noTarget otherwise, so tests can see whether
        // a captured target reached the insertion.
        s.insert_text_into_target = [this](std::string const& text, bool, std::optional<std::string> const&, std::optional<CapturedTarget> t) -> Result<Json> {
            calls.push_back("insert:" + text + (t ? ":target" : ":none"));
            return Json { { "code", t ? "pasted" : "noTarget" } };
        };
        return s;
    }
};

// Takes the lock and throws while the guard is held. The assertion confirms that PoisonableMutex
// then reports itself poisoned.
template<typename T>
void poison(PoisonableMutex<T>& lock)
{
    try {
        auto guard = lock.lock();
        throw std::runtime_error("holder failed");
    } catch (std::runtime_error const&) {
    }
    // ASSERT_TRUE in a helper returns only from the helper; the calling test goes on.
    ASSERT_TRUE(lock.is_poisoned());
}

// arrange sets up the activity on a fresh state. Codes and messages are compared together through
// equality with app_error.
struct Refusal {
    char const* name;
    std::function<void(HalvenorState&)> arrange;
    char const* start_code;      // "" when start_dictation goes ahead
    char const* start_message;
    char const* remove_code;     // "" when remove_whisper_model goes ahead
    char const* remove_message;
};

// Registers a job whose flag starts false; the table expects both guards to report a file
// transcription in progress even so.
void flag_running_file_job(HalvenorState& s)
{
    (*s.file_transcriptions.lock())->emplace("job", std::make_shared<std::atomic<bool>>(false));
}

// Combined rows fix which check wins. Installation beats cloud dictation for both commands. File
// transcription beats local dictation when starting, but local dictation wins for removal. A
// meeting beats file transcription for both.
std::vector<Refusal> const& refusals()
{
    // Cloud dictation, even with its lock poisoned, never blocks removal. A poisoned file registry
    // is treated as holding no job, not as an error.
    static std::vector<Refusal> const table {
        { "nothing runs", [](HalvenorState&) { }, "", "", "", "" },
        { "installation", [](HalvenorState& s) { s.whisper_installing = true; },
            "unknown", "L’installation de Whisper est en cours. Attendez sa fin avant de dicter.",
            "unknown", "Attendez la fin de l’installation Whisper." },
        { "local dictation", [](HalvenorState& s) { (*s.dictation_engine.lock())->running = true; },
            "dictationAlreadyRunning", "Une dictée est déjà en cours.",
            "stopDictationBeforeRemove", "Arrêtez la dictée avant de supprimer Whisper." },
        { "cloud dictation", [](HalvenorState& s) { (*s.cloud_dictation.lock())->running = true; },
            "cloudDictationAlreadyRunning", "Une dictée cloud est déjà en cours.", "", "" },
        { "meeting recording", [](HalvenorState& s) { (*s.meeting_capture.lock())->active = true; },
            "meetingRecordingInProgress", "Une réunion est en cours d’enregistrement ou de finalisation.",
            "meetingRecordingInProgress", "Attendez la fin de la réunion avant de supprimer Whisper." },
        { "meeting finalising", [](HalvenorState& s) { s.meeting_finalizing = true; },
            "meetingRecordingInProgress", "Une réunion est en cours d’enregistrement ou de finalisation.",
            "meetingRecordingInProgress", "Attendez la fin de la réunion avant de supprimer Whisper." },
        { "file transcription", flag_running_file_job,
            "fileTranscriptionInProgress", "Une transcription de fichier est en cours.",
            "fileTranscriptionInProgress", "Attendez la fin de la transcription de fichier avant de supprimer Whisper." },
        { "installation and cloud dictation", [](HalvenorState& s) { s.whisper_installing = true; (*s.cloud_dictation.lock())->running = true; },
            "unknown", "L’installation de Whisper est en cours. Attendez sa fin avant de dicter.",
            "unknown", "Attendez la fin de l’installation Whisper." },
        { "cloud dictation and meeting", [](HalvenorState& s) { (*s.cloud_dictation.lock())->running = true; s.meeting_finalizing = true; },
            "cloudDictationAlreadyRunning", "Une dictée cloud est déjà en cours.",
            "meetingRecordingInProgress", "Attendez la fin de la réunion avant de supprimer Whisper." },
        { "meeting and file transcription", [](HalvenorState& s) { s.meeting_finalizing = true; flag_running_file_job(s); },
            "meetingRecordingInProgress", "Une réunion est en cours d’enregistrement ou de finalisation.",
            "meetingRecordingInProgress", "Attendez la fin de la réunion avant de supprimer Whisper." },
        { "file transcription and local dictation", [](HalvenorState& s) { flag_running_file_job(s); (*s.dictation_engine.lock())->running = true; },
            "fileTranscriptionInProgress", "Une transcription de fichier est en cours.",
            "stopDictationBeforeRemove", "Arrêtez la dictée avant de supprimer Whisper." },
        { "poisoned engine gate", [](HalvenorState& s) { poison(s.engine_gate); },
            "dictationEngineUnavailable", "Le moteur de dictée est indisponible.",
            "dictationEngineUnavailable", "Le moteur de dictée est indisponible." },
        { "poisoned dictation engine", [](HalvenorState& s) { poison(s.dictation_engine); },
            "dictationEngineUnavailable", "Le moteur de dictée est indisponible.",
            "dictationEngineUnavailable", "Le moteur de dictée est indisponible." },
        { "poisoned cloud dictation", [](HalvenorState& s) { poison(s.cloud_dictation); },
            "dictationEngineUnavailable", "Le moteur de dictée est indisponible.", "", "" },
        { "poisoned meeting capture", [](HalvenorState& s) { poison(s.meeting_capture); },
            "dictationEngineUnavailable", "Le moteur de dictée est indisponible.",
            "dictationEngineUnavailable", "Le moteur de dictée est indisponible." },
        { "poisoned file registry counts as empty", [](HalvenorState& s) { poison(s.file_transcriptions); }, "", "", "", "" },
    };
    return table;
}

// Names a failing row by its label.
void PrintTo(Refusal const& refusal, std::ostream* out)
{
    *out << refusal.name;
}

class RefusalMatrix : public ::testing::TestWithParam<Refusal> { };

// Success must also store the captured target, with the recording tooltip as the last call. A
// refusal must leave no target stored.
TEST_P(RefusalMatrix, StartDictation)
{
    HalvenorState state;
    GetParam().arrange(state);
    FakeNeighbours fakes;
    NullApp app;
    auto result = start_dictation(state, fakes.services(), app, "fr");
    if (*GetParam().start_code == '\0') {
        ASSERT_TRUE(result) << result.error().debug();
        EXPECT_EQ(result->value().name, "Éditeur");
        EXPECT_EQ(fakes.calls.back(), "tooltip:Tovrelin — enregistre");
        EXPECT_TRUE((*state.insertion_target.lock())->has_value());
    } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), app_error(GetParam().start_code, GetParam().start_message));
        EXPECT_FALSE((*state.insertion_target.lock())->has_value());
    }
    // Every lock taken was let go.
    if (!state.engine_gate.is_poisoned()) {
        // Not run for the poisoned-gate row, whose lock fails whatever start_dictation did.
        EXPECT_TRUE(state.engine_gate.lock());
    }
}

// A refusal must come before the removal body, so the log stays empty. Success logs exactly
// remove, with no microphone stop.
TEST_P(RefusalMatrix, RemoveWhisperModel)
{
    HalvenorState state;
    GetParam().arrange(state);
    FakeNeighbours fakes;
    NullApp app;
    auto result = remove_whisper_model(state, fakes.services(), app);
    if (*GetParam().remove_code == '\0') {
        ASSERT_TRUE(result) << result.error().debug();
        EXPECT_EQ(fakes.calls, std::vector<std::string> { "remove" });
    } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), app_error(GetParam().remove_code, GetParam().remove_message));
        EXPECT_TRUE(fakes.calls.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Activities, RefusalMatrix, ::testing::ValuesIn(refusals()),
    [](auto const& test_info) {
        // Builds a gtest name from the label by turning every non-alphanumeric character into an
        // underscore; for example, poisoned engine gate becomes poisoned_engine_gate.
        std::string name;
        for (char c : std::string(test_info.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// The microphone test is ended even when the installation guard then refuses, and it is the only
// service called.
TEST(StartDictation, EndsTheMicrophoneTestBeforeRefusingAnInstallation)
{
    HalvenorState state;
    state.whisper_installing = true;
    FakeNeighbours fakes;
    NullApp app;
    EXPECT_FALSE(start_dictation(state, fakes.services(), app, "auto"));
    EXPECT_EQ(fakes.calls, std::vector<std::string> { "stop_microphone_test" });
}

// With no target captured the start still succeeds, returns an empty optional and stores nothing.
// The log fixes the order: microphone test, capture, body, tooltip.
TEST(StartDictation, StepOrderAndNoTarget)
{
    HalvenorState state;
    FakeNeighbours fakes;
    fakes.target.reset();
    NullApp app;
    auto result = start_dictation(state, fakes.services(), app, "auto");
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(fakes.calls, (std::vector<std::string> { "stop_microphone_test", "capture", "body:auto", "tooltip:Tovrelin — enregistre" }));
    EXPECT_FALSE((*state.insertion_target.lock())->has_value());
}

// When the target cannot be stored after the body has started capture, start_dictation cancels
// that capture as its last call. It reports insertion_target_unavailable and leaves the engine
// stopped.
TEST(StartDictation, PoisonedInsertionTargetStopsTheCaptureItStarted)
{
    HalvenorState state;
    poison(state.insertion_target);
    FakeNeighbours fakes;
    NullApp app;
    auto result = start_dictation(state, fakes.services(), app, "auto");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), errors::insertion_target_unavailable());
    EXPECT_EQ(fakes.calls.back(), "cancel");
    EXPECT_FALSE((*state.dictation_engine.lock())->running);
}

// A refused body leaves no stored target, so a later insertion cannot reuse the window captured
// for this failed start.
TEST(StartDictation, BodyRefusalDropsTheCapturedTarget)
{
    HalvenorState state;
    FakeNeighbours fakes;
    fakes.body_fails = true;
    NullApp app;
    EXPECT_FALSE(start_dictation(state, fakes.services(), app, "auto"));
    EXPECT_FALSE((*state.insertion_target.lock())->has_value());
}

// The stored target serves one insertion and is then cleared, so a is pasted and b gets noTarget.
// A poisoned target lock turns insertion into insertion_target_unavailable.
TEST(InsertIntoDictationTarget, EachStartServesOneInsertion)
{
    HalvenorState state;
    FakeNeighbours fakes;
    NullApp app;
    auto services = fakes.services();
    ASSERT_TRUE(start_dictation(state, services, app, "auto"));
    EXPECT_EQ(insert_into_dictation_target(state, services, "a", true, std::nullopt)->at("code"), "pasted");
    EXPECT_EQ(insert_into_dictation_target(state, services, "b", true, std::nullopt)->at("code"), "noTarget");

    poison(state.insertion_target);
    auto poisoned = insert_into_dictation_target(state, services, "c", true, std::nullopt);
    ASSERT_FALSE(poisoned);
    EXPECT_EQ(poisoned.error(), errors::insertion_target_unavailable());
}

// meeting_finalizing alone counts as busy even without active set. A poisoned meeting_capture lock
// is an error, not a busy or idle answer.
TEST(MeetingCaptureBusy, ReadsActiveFlagAndFinalising)
{
    HalvenorState state;
    EXPECT_FALSE(*meeting_capture_busy(state));
    state.meeting_finalizing = true;
    EXPECT_TRUE(*meeting_capture_busy(state));
    poison(state.meeting_capture);
    EXPECT_EQ(meeting_capture_busy(state).error(), errors::dictation_engine_unavailable());
}

}
