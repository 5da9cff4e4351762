/*
 * Drives the transcribe_audio_file and cancel_file_transcription commands through the real
 * CommandDispatcher, with FileTranscriptionFeature registering them into the CommandRegistry and a
 * scripted fake engine installed in the test folder. The fixture's members are built in
 * declaration order: folder, engine and audio file first, then the shared HalvenorState, the
 * recording app and the Runtime, the environment that ties them together, the feature and finally
 * the dispatcher. Each test scripts the engine with install, calls the commands through futures,
 * and checks the JSON replies, the events the app recorded, the job registry in the state and that
 * the engine processes have ended.
 */
#include "app/activity_checks.h"
#include "app/dispatcher.h"
#include "app/feature.h"
#include "engine_test_support.h"
#include "fake_engine_fixture.h"
#include "file_transcription/file_transcription_feature.h"
#include "file_transcription/transcription_jobs.h"
#include "media_fixtures.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

namespace tovrelin {
namespace {

// Records each emitted event as its name and dumped JSON payload; the mutex guards the list
// because events can arrive from the runtime's threads while the test reads them.
class RecordingApp final : public AppHandle {
public:
    void emit(std::string_view event, Json const& payload) override
    {
        std::lock_guard lock(m_mutex);
        events.push_back({ std::string(event), payload.dump() });
    }
    // Returns a copy taken under the lock, so the caller compares a list that no longer changes.
    std::vector<std::pair<std::string, std::string>> recorded()
    {
        std::lock_guard lock(m_mutex);
        return events;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> events;
};

// The two commands through the real dispatcher, with the fake engine
// installed under a signed record.
class FileTranscriptionCommands : public ::testing::Test {
protected:
    FileTranscriptionCommands()
    {
        m_audio = m_folder.path() / "speech.wav";
        // Writes the WAV fixture into the temporary folder for each test; every transcribe call
        // below points at it.
        audio_decode::fixtures::write_bytes(m_audio, audio_decode::fixtures::pcm16_wav(audio_decode::fixtures::tone_between(3.0, 1.0, 2.0, 44100), 2, 44100));
    }

    // The installed engine is a signed copy, so each test installs its script.
    void install(std::string const& directives)
    {
        m_engine.script(directives);
        engine_testing::install_test_engine_files(m_folder.path() / "whisper", testing::FakeEngine::executable(), m_engine.model());
    }

    std::future<Reply> call(std::string name, Json args)
    {
        // The promise is shared because the responder's callback is copied along with the call;
        // whichever thread answers sets the value the returned future sees.
        auto promise = std::make_shared<std::promise<Reply>>();
        auto answer = promise->get_future();
        auto responder = std::make_shared<Responder>([promise](Reply reply) { promise->set_value(std::move(reply)); });
        // Dispatch can answer later on another thread, so the caller waits on the future, not on
        // dispatch returning.
        m_dispatcher.dispatch(CommandCall { std::move(name), Payload(std::move(args)), "main", responder });
        return answer;
    }
    Reply call_now(std::string name, Json args)
    {
        auto answer = call(std::move(name), std::move(args));
        // Sixty seconds without a reply throws, which fails the test instead of hanging it.
        if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
            throw std::runtime_error("no answer");
        return answer.get();
    }
    Json transcribe(std::string const& job_id) { return Json { { "path", m_audio.string() }, { "jobId", job_id } }; }
    bool registered(std::string const& job_id)
    {
        // An empty result from with_locked counts as not registered.
        return m_state.file_transcriptions.with_locked([&](auto& registry) { return registry.jobs.contains(job_id); }).value_or(false);
    }

    engine_testing::TemporaryFolder m_folder;
    testing::FakeEngine m_engine;
    std::filesystem::path m_audio;
    HalvenorState m_state;
    RecordingApp m_app;
    Runtime m_runtime;
    CommandRegistry m_registry;
    // Built from members declared above it, so their order in the class must stay as it is.
    FeatureEnvironment m_environment { m_folder.app_paths(), m_state, m_app, m_runtime };
    file_transcription::FileTranscriptionFeature m_feature { m_environment, m_registry };
    CommandDispatcher m_dispatcher { m_registry, m_state, m_app, m_runtime };
};

TEST_F(FileTranscriptionCommands, TranscribesAFileWithOneProgressEvent)
{
    // The engine's text, with its surrounding spaces and newline, must come back trimmed as the
    // JSON string "bonjour tout le monde".
    install("text  bonjour tout le monde \\n");
    Reply reply = call_now("transcribe_audio_file", transcribe("job-1"));
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(reply.json, R"("bonjour tout le monde")");
    // Exactly one progress event, at 1.0, and the job is dropped from the registry once answered.
    EXPECT_EQ(m_app.recorded(), (std::vector<std::pair<std::string, std::string>> { { "file-transcription-progress", R"({"jobId":"job-1","progress":1.0})" } }));
    EXPECT_FALSE(registered("job-1"));
}

TEST_F(FileTranscriptionCommands, ASecondCallWithARunningIdentifierIsRefusedAndCancelStopsTheFirst)
{
    install("hang");
    auto first = call("transcribe_audio_file", transcribe("job-1"));
    // Waits for the engine to have the recording, not for a time.
    for (int i = 0; i < 2000 && m_engine.steps_named("read").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Up to 2000 polls of 5 ms, about ten seconds, and exactly one engine must have read the
    // recording before the duplicate call.
    ASSERT_EQ(m_engine.steps_named("read").size(), 1u);

    // A second call with the identifier of a running job is refused and leaves the first
    // registered and running.
    Reply second = call_now("transcribe_audio_file", transcribe("job-1"));
    EXPECT_FALSE(second.ok);
    EXPECT_NE(second.json.find("fileTranscriptionAlreadyRunning"), std::string::npos) << second.json;
    EXPECT_TRUE(registered("job-1"));
    EXPECT_TRUE(file_transcription_running(m_state));

    // Cancelling answers true once; the first call then fails with the cancellation message, and a
    // second cancel of the same id answers false.
    EXPECT_EQ(call_now("cancel_file_transcription", Json { { "jobId", "job-1" } }).json, "true");
    ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    Reply cancelled = first.get();
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(cancelled.json, R"({"code":"unknown","message":"transcription-annulee"})");
    EXPECT_FALSE(file_transcription_running(m_state));
    EXPECT_EQ(call_now("cancel_file_transcription", Json { { "jobId", "job-1" } }).json, "false");
    // Every engine process started during the test must have ended.
    for (auto pid : m_engine.pids())
        EXPECT_FALSE(platform::process_exists(pid));
}

TEST_F(FileTranscriptionCommands, AnInstallationOrAMeetingRefusesAndRegistersNothing)
{
    install("text ok");
    // Each flag alone refuses the call; once both are cleared the same identifier is accepted,
    // which shows the refusals registered no job.
    m_state.whisper_installing = true;
    Reply installing = call_now("transcribe_audio_file", transcribe("job-1"));
    EXPECT_EQ(installing.json, R"({"code":"whisperInstallInProgress","message":"Une installation Whisper est en cours."})");
    m_state.whisper_installing = false;
    m_state.meeting_finalizing = true;
    Reply meeting = call_now("transcribe_audio_file", transcribe("job-1"));
    EXPECT_NE(meeting.json.find("meetingRecordingInProgress"), std::string::npos) << meeting.json;
    m_state.meeting_finalizing = false;
    EXPECT_TRUE(call_now("transcribe_audio_file", transcribe("job-1")).ok) << "the same identifier right after";
}

TEST_F(FileTranscriptionCommands, ADecodingErrorIsTheAnswer)
{
    install("text ok");
    // A path that does not exist fails at decoding with audioFileUnreadable, before any progress
    // event is emitted.
    Reply reply = call_now("transcribe_audio_file", Json { { "path", (m_folder.path() / "missing.mp3").string() }, { "jobId", "j" } });
    EXPECT_FALSE(reply.ok);
    EXPECT_NE(reply.json.find(R"("code":"audioFileUnreadable")"), std::string::npos) << reply.json;
    EXPECT_TRUE(m_app.recorded().empty());
}

// As the program ends: the registry is closed while one job's engine runs
// and a second call still waits on the serial thread, then the run time
// stops. Neither may keep it waiting on an engine that never answers.
TEST_F(FileTranscriptionCommands, TheEndWaitsNeitherForARunningJobNorForOneQueuedBeforeIt)
{
    install("hang");
    auto running = call("transcribe_audio_file", transcribe("job-1"));
    for (int i = 0; i < 2000 && m_engine.steps_named("read").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(m_engine.steps_named("read").size(), 1u);
    std::promise<void> release;
    // Blocks the serial thread until release is set, so job-2's call waits in the queue behind it
    // while job-1 runs.
    m_runtime.post_serial([held = release.get_future().share()] { held.wait(); });
    auto queued = call("transcribe_audio_file", transcribe("job-2"));

    // Only job-1 is registered when the registry closes, so exactly one job is counted.
    EXPECT_EQ(file_transcription::close_transcription_jobs(m_state.file_transcriptions), 1u);
    release.set_value();
    // stop() runs on its own thread so that a stop which never returns shows as a timeout here.
    auto stopped = std::async(std::launch::async, [this] { m_runtime.stop(); });
    bool const ended = stopped.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!ended)
        file_transcription::cancel_transcription_job(m_state.file_transcriptions, "job-2"); // frees the stop, so that the failure shows
    ASSERT_TRUE(ended) << "the run time waited for a job that registered after the end";
    // Both calls must already be answered with the cancellation, the queued one without its engine
    // ever starting.
    for (auto* answer : { &running, &queued }) {
        ASSERT_EQ(answer->wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_EQ(answer->get().json, R"({"code":"unknown","message":"transcription-annulee"})");
    }
    EXPECT_EQ(m_engine.steps_named("read").size(), 1u) << "the queued job's engine never started";
    for (auto pid : m_engine.pids())
        EXPECT_FALSE(platform::process_exists(pid));
}

}
}
