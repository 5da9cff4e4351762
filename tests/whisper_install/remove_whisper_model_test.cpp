/*
 * Checks that remove_whisper_model refuses to delete the engine folder while certain activities
 * are marked in a HalvenorState, and deletes it otherwise. Each Refusal row arranges the state.
 * The test then runs the removal against a temporary folder holding engine_dir/previous/part.
 * Success must delete "previous"; refusal must keep the file and return exactly the expected code
 * and message. Rows that combine two activities fix which refusal is reported first, and
 * test::poison makes individual locks unusable.
 */
#include "engine_test_support.h"
#include "support/poison.h"
#include "whisper_install/whisper_install_feature.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

using namespace tovrelin;

namespace {

using test::poison;

// An empty code means the removal must succeed, and the message is then not read.
struct Refusal {
    char const* name;
    std::function<void(HalvenorState&)> arrange;
    char const* code; // "" when the removal goes ahead
    char const* message;
};

void PrintTo(Refusal const& refusal, std::ostream* out)
{
    *out << refusal.name;
}

// Registers one job in the file-transcription registry. A registered job is enough for a refusal
// even though its flag is false.
void flag_running_file_job(HalvenorState& s)
{
    (*s.file_transcriptions.lock())->jobs.emplace("job", std::make_shared<std::atomic<bool>>(false));
}

constexpr char const* Installing = "Attendez la fin de l’installation Whisper.";
constexpr char const* MeetingBusy = "Attendez la fin de la réunion avant de supprimer Whisper.";
constexpr char const* StopDictation = "Arrêtez la dictée avant de supprimer Whisper.";
constexpr char const* EngineUnavailable = "Le moteur de dictée est indisponible.";

std::vector<Refusal> const& refusals()
{
    // Cloud dictation never blocks removal, not even when its lock is poisoned. A poisoned engine
    // gate, dictation engine or meeting capture lock refuses with dictationEngineUnavailable,
    // while a poisoned file registry counts as having no jobs. An installation is reported as
    // "unknown" and wins over cloud dictation. Local dictation wins over file transcription, and a
    // meeting over file transcription. The table is static, so the reference handed to ValuesIn
    // stays valid.
    static std::vector<Refusal> const table {
        { "nothing runs", [](HalvenorState&) {}, "", "" },
        { "installation", [](HalvenorState& s) { s.whisper_installing = true; }, "unknown", Installing },
        { "local dictation", [](HalvenorState& s) { (*s.dictation_engine.lock())->running = true; }, "stopDictationBeforeRemove", StopDictation },
        { "cloud dictation", [](HalvenorState& s) { (*s.cloud_dictation.lock())->running = true; }, "", "" },
        { "meeting recording", [](HalvenorState& s) { (*s.meeting_capture.lock())->active = true; }, "meetingRecordingInProgress", MeetingBusy },
        { "meeting finalising", [](HalvenorState& s) { s.meeting_finalizing = true; }, "meetingRecordingInProgress", MeetingBusy },
        { "file transcription", flag_running_file_job, "fileTranscriptionInProgress", "Attendez la fin de la transcription de fichier avant de supprimer Whisper." },
        { "installation and cloud dictation", [](HalvenorState& s) { s.whisper_installing = true; (*s.cloud_dictation.lock())->running = true; }, "unknown", Installing },
        { "cloud dictation and meeting", [](HalvenorState& s) { (*s.cloud_dictation.lock())->running = true; s.meeting_finalizing = true; }, "meetingRecordingInProgress", MeetingBusy },
        { "meeting and file transcription", [](HalvenorState& s) { s.meeting_finalizing = true; flag_running_file_job(s); }, "meetingRecordingInProgress", MeetingBusy },
        { "file transcription and local dictation", [](HalvenorState& s) { flag_running_file_job(s); (*s.dictation_engine.lock())->running = true; }, "stopDictationBeforeRemove", StopDictation },
        { "poisoned engine gate", [](HalvenorState& s) { poison(s.engine_gate); }, "dictationEngineUnavailable", EngineUnavailable },
        { "poisoned dictation engine", [](HalvenorState& s) { poison(s.dictation_engine); }, "dictationEngineUnavailable", EngineUnavailable },
        { "poisoned cloud dictation", [](HalvenorState& s) { poison(s.cloud_dictation); }, "", "" },
        { "poisoned meeting capture", [](HalvenorState& s) { poison(s.meeting_capture); }, "dictationEngineUnavailable", EngineUnavailable },
        { "poisoned file registry counts as empty", [](HalvenorState& s) { poison(s.file_transcriptions); }, "", "" },
    };
    return table;
}

class RemoveWhisperModelRefusals : public ::testing::TestWithParam<Refusal> {};

// The engine folder's content shows whether the removal ran.
TEST_P(RemoveWhisperModelRefusals, RemovesOnlyWhenNothingRuns)
{
    engine_testing::TemporaryFolder folder;
    AppPaths paths = folder.app_paths();
    engine_testing::write_file(paths.engine_dir / "previous" / "part", "x");
    HalvenorState state;
    GetParam().arrange(state);
    auto result = remove_whisper_model(state, paths);
    // An empty code string marks the success rows.
    if (*GetParam().code == '\0') {
        ASSERT_TRUE(result) << result.error().debug();
        EXPECT_FALSE(std::filesystem::exists(paths.engine_dir / "previous"));
    } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), app_error(GetParam().code, GetParam().message));
        EXPECT_TRUE(std::filesystem::exists(paths.engine_dir / "previous" / "part"));
    }
}

INSTANTIATE_TEST_SUITE_P(Activities, RemoveWhisperModelRefusals, ::testing::ValuesIn(refusals()),
    [](auto const& test_info) {
        // gtest names may hold only letters, digits and underscores, so every other character
        // becomes '_', turning "nothing runs" into "nothing_runs". The unsigned char cast keeps
        // isalnum defined for bytes above 127.
        std::string name;
        for (char c : std::string(test_info.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

}
