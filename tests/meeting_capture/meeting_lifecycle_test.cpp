/*
 * Tests the meeting capture lifecycle: starting, stopping and cancelling a recording against
 * scripted fakes for the audio sources, the transcriber and the tray tooltip. Each test gets its
 * own fresh folder under /tmp that holds the data and temporary folders. The fakes log each start
 * and stop so tests can check the order sources open and close. A stop appends each fake's samples
 * into its shared buffer before the lifecycle mixes, stores and transcribes them. Together the
 * tests cover refusal order, id checks, file modes, silence, mixing, keeping or deleting the
 * recording, failures during the meeting and the temporary-file sweep.
 */
#include "meeting_capture/meeting_lifecycle.h"

#include "audio_archive/archive_folder.h"
#include "support/poison.h"
#include "support/recording_app.h"
#include "system_audio/system_audio_capture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <sys/stat.h>

namespace tovrelin::meeting_capture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A well-formed id used by default; the temporary and kept file paths are both derived from it.
constexpr char const* meeting_id = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Builds a square wave with a period of 32 samples: indices 0 to 15 hold +amplitude and 16 to 31
// hold -amplitude, so tone(4, 8000) is four samples of 8000. Sample 0 is always +amplitude, which
// the mix test reads back from the file.
std::vector<std::int16_t> tone(std::size_t size, std::int16_t amplitude)
{
    std::vector<std::int16_t> samples(size);
    for (std::size_t i = 0; i < size; ++i)
        samples[i] = static_cast<std::int16_t>(i % 32 < 16 ? amplitude : -amplitude);
    return samples;
}

std::string read_text(fs::path const& path)
{
    // Binary mode keeps the bytes as stored; a missing file yields an empty string, because the
    // iterator range is empty.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One fake capture: writes its samples into the buffer when stopped, as the
// capture thread's last drain would, and answers its scripted failure.
class FakeHandle final : public SourceHandle {
public:
    FakeHandle(std::shared_ptr<SharedCaptureBuffer> buffer, std::vector<std::int16_t> samples, std::optional<AppError> failure, std::vector<std::string>& log, std::string name)
        : m_buffer(std::move(buffer))
        , m_samples(std::move(samples))
        , m_failure(std::move(failure))
        , m_log(log)
        , m_name(std::move(name))
    {
    }
    // Logs the stop, then appends this source's samples under the buffer's lock and clears them,
    // so a second stop adds nothing more. It returns the scripted failure, which stands for a
    // source that broke during the meeting.
    std::optional<AppError> stop() override
    {
        m_log.push_back("stop " + m_name);
        m_buffer->with_locked([&](auto& samples) {
            samples.insert(samples.end(), m_samples.begin(), m_samples.end());
            return true;
        });
        m_samples.clear();
        return m_failure;
    }

private:
    std::shared_ptr<SharedCaptureBuffer> m_buffer;
    std::vector<std::int16_t> m_samples;
    std::optional<AppError> m_failure;
    // Refers to FakeSources::log, so the sources must outlive every handle they hand out.
    std::vector<std::string>& m_log;
    std::string m_name;
};

class FakeSources final : public MeetingSourceStarter {
public:
    std::vector<std::string> log;
    std::vector<std::int16_t> system_samples;
    std::vector<std::int16_t> microphone_samples;
    std::uint32_t microphone_rate_hz = 16000;
    std::uint16_t microphone_channels = 1;
    std::optional<AppError> system_start_failure;
    std::optional<AppError> microphone_start_failure;
    std::optional<AppError> system_failure_during_meeting;
    // When set, the system audio is started for real over this loopback.
    std::shared_ptr<platform::LoopbackBackend> real_loopback;

    // Logs the start before anything else, so even a failed start shows in the log. With a real
    // loopback set, the real capture runs with a 300 ms start timeout and its error is passed
    // back; otherwise the scripted start failure wins over a working FakeHandle.
    Result<std::unique_ptr<SourceHandle>> start_system_audio(std::shared_ptr<SharedCaptureBuffer> buffer, std::chrono::steady_clock::time_point start, AppHandle& app) override
    {
        log.push_back("start system");
        if (real_loopback) {
            system_audio::SystemAudioRequest request { real_loopback, buffer, start, &app, {} };
            request.timings.start_timeout = 300ms;
            auto capture = system_audio::start_system_audio_capture(request);
            if (!capture)
                return std::move(capture).error();
            return std::unique_ptr<SourceHandle>();
        }
        if (system_start_failure)
            return *system_start_failure;
        return std::unique_ptr<SourceHandle>(std::make_unique<FakeHandle>(buffer, system_samples, system_failure_during_meeting, log, "system"));
    }

    // The returned rate and channel count describe the microphone samples, which the mix test sets
    // to 48 kHz stereo.
    Result<StartedMicrophone> start_microphone(std::shared_ptr<SharedCaptureBuffer> buffer) override
    {
        log.push_back("start microphone");
        if (microphone_start_failure)
            return *microphone_start_failure;
        StartedMicrophone started;
        started.handle = std::make_unique<FakeHandle>(buffer, microphone_samples, std::nullopt, log, "microphone");
        started.sample_rate_hz = microphone_rate_hz;
        started.channels = microphone_channels;
        return started;
    }
};

class FakeTranscriber final : public MeetingTranscriber {
public:
    std::optional<AppError> engine_failure;
    std::optional<AppError> transcription_failure;
    MeetingTranscription transcription;
    std::vector<std::pair<std::size_t, bool>> received; // sample count, diarize
    // When set, the transcription waits until released (a long meeting).
    std::promise<void>* entered = nullptr;
    std::shared_future<void> release;

    Result<WhisperEnginePaths> resolve_engine() override
    {
        if (engine_failure)
            return *engine_failure;
        return WhisperEnginePaths { "/engine/tovrelin-whisper", "/engine/model.bin" };
    }

    // Records the sample count and diarize flag of each track in order. With entered set, it
    // signals entry and then blocks until release is ready, holding the stop in its finalizing
    // phase.
    Result<MeetingTranscription> transcribe_speaker_segments(WhisperEnginePaths const&, std::vector<TranscriptionTrack> const& tracks, CancellationFlag cancel) override
    {
        // A running stop is never expected to be cancelled.
        EXPECT_FALSE(cancel->load());
        for (TranscriptionTrack const& track : tracks)
            received.emplace_back(track.samples.size(), track.diarize);
        if (entered) {
            entered->set_value();
            release.wait();
        }
        if (transcription_failure)
            return *transcription_failure;
        return transcription;
    }
};

class RecordingTooltip final : public TrayTooltip {
public:
    // The mutex is needed because a stop may run on another thread (std::async in one test) while
    // the test reads the tooltips.
    void set_tray_tooltip(std::string const& tooltip) override
    {
        std::lock_guard lock(m_mutex);
        m_tooltips.push_back(tooltip);
    }
    std::vector<std::string> tooltips()
    {
        std::lock_guard lock(m_mutex);
        return m_tooltips;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_tooltips;
};

// Fails every rename with EXDEV, so storing the recording has to go another way than a rename.
platform::FileResult<platform::RenameOutcome> rename_across_disks(fs::path const&, fs::path const&)
{
    return platform::FileFailure { EXDEV, "renameat2: Invalid cross-device link" };
}

class MeetingLifecycle : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place and creates a unique folder, so tests never share
        // files.
        char pattern[] = "/tmp/tovrelin-meeting-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        // The temporary folder is derived from the data folder, so both lie under the test's root
        // and TearDown removes them.
        m_services.places = MeetingPlaces { m_root / "data", meeting_temp_folder(m_root / "data") };
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path temp_file() const { return m_services.places.temp_dir / meeting_temp_file_name(meeting_id); }
    fs::path kept_file() const { return audio_archive::meeting_audio_folder_path(m_services.places.data_dir) / (std::string(meeting_id) + ".wav"); }

    // Defaults to both sources, no kept audio and the well-formed id.
    Result<void> start(std::string const& source = "microphoneAndSystemAudio", bool keep_audio = false, std::string const& id = meeting_id)
    {
        return start_meeting_capture(m_state, m_services, m_app, id, keep_audio, source);
    }

    bool idle()
    {
        // Idle means every slot field is cleared, not just active. If with_locked gives no value,
        // value_or(false) counts the slot as not idle.
        return m_state.meeting_capture
            .with_locked([](MeetingCaptureSlot& slot) { return !slot.active && !slot.sources && !slot.id && !slot.temp_path && !slot.started_ms; })
            .value_or(false);
    }

    fs::path m_root;
    FakeSources m_sources;
    FakeTranscriber m_transcriber;
    RecordingTooltip m_tooltip;
    test::RecordingApp m_app;
    // After the fakes: a meeting still running ends before they go.
    HalvenorState m_state;
    // The default-constructed fourth member is the rename, which the keep tests replace with
    // rename_across_disks.
    MeetingServices m_services { m_sources, m_transcriber, m_tooltip, {} };
};

// What keeps a start from running, in the order the start checks.
struct Refusal {
    char const* name;
    // Sets up the busy state for one case; the transcriber lets the last case script a missing
    // engine.
    std::function<void(HalvenorState&, FakeTranscriber&)> arrange;
    char const* source;
    char const* code;
    char const* message;
};

// Gives gtest the case name instead of dumping the struct's bytes.
void PrintTo(Refusal const& c, std::ostream* out) { *out << c.name; }

class MeetingStartRefusal : public MeetingLifecycle, public testing::WithParamInterface<Refusal> {};

TEST_P(MeetingStartRefusal, AnswersTheFirstBusyThingAndStartsNothing)
{
    Refusal const& c = GetParam();
    // On refusal, no source has started, no temporary file exists and the tooltip never changed.
    c.arrange(m_state, m_transcriber);
    auto started = start(c.source);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().code, c.code);
    EXPECT_EQ(started.error().message, c.message);
    EXPECT_TRUE(m_sources.log.empty());
    EXPECT_FALSE(fs::exists(temp_file()));
    EXPECT_TRUE(m_tooltip.tooltips().empty());
}

// Marks every check as busy, so each case only clears the checks that come earlier in the order,
// exposing the next one.
void everything_busy(HalvenorState& state)
{
    state.whisper_installing = true;
    state.meeting_finalizing = true;
    // The lambdas return the assigned value because with_locked passes the lambda's result back.
    state.dictation_engine.with_locked([](auto& engine) { return engine.running = true; });
    state.cloud_dictation.with_locked([](auto& cloud) { return cloud.running = true; });
    state.file_transcriptions.with_locked([](auto& jobs) { return jobs.jobs.emplace("job", std::make_shared<std::atomic<bool>>(false)).second; });
    state.meeting_capture.with_locked([](auto& slot) { return slot.active = true; });
}

// The order is: source name (case-sensitive, so "Microphone" is refused), poisoned engine gate,
// Whisper installation, finalizing, dictation, cloud dictation, file transcription, an active
// meeting, then the engine lookup. The dictation case uses systemAudio to show that the check
// applies without a microphone.
INSTANTIATE_TEST_SUITE_P(Order, MeetingStartRefusal,
    testing::Values(
        Refusal { "source_first", [](auto& s, auto&) { everything_busy(s); }, "Microphone", "meetingSourceUnsupported", "Cette source audio n’est pas prise en charge pour l’enregistrement." },
        Refusal { "engine_gate_poisoned", [](auto& s, auto&) { everything_busy(s); test::poison(s.engine_gate); }, "microphone", "dictationEngineUnavailable", "Le moteur de dictée est indisponible." },
        Refusal { "installation", [](auto& s, auto&) { everything_busy(s); }, "microphone", "unknown", "L’installation de Whisper est en cours. Attendez sa fin avant d’enregistrer une réunion." },
        Refusal { "finalizing", [](auto& s, auto&) { everything_busy(s); s.whisper_installing = false; }, "microphone", "meetingRecordingInProgress", "Une réunion est en cours de finalisation." },
        Refusal { "dictation", [](auto& s, auto&) { everything_busy(s); s.whisper_installing = false; s.meeting_finalizing = false; }, "systemAudio", "dictationAlreadyRunning", "Une dictée est déjà en cours." },
        Refusal { "cloud_dictation", [](auto& s, auto&) {
                     everything_busy(s);
                     s.whisper_installing = false;
                     s.meeting_finalizing = false;
                     s.dictation_engine.with_locked([](auto& e) { return e.running = false; }); }, "microphone", "cloudDictationAlreadyRunning", "Une dictée cloud est déjà en cours." },
        Refusal { "file_transcription", [](auto& s, auto&) {
                     everything_busy(s);
                     s.whisper_installing = false;
                     s.meeting_finalizing = false;
                     s.dictation_engine.with_locked([](auto& e) { return e.running = false; });
                     s.cloud_dictation.with_locked([](auto& c) { return c.running = false; }); }, "microphone", "unknown", "Une transcription de fichier est en cours. Attendez sa fin avant d’enregistrer une réunion." },
        Refusal { "already_recording", [](auto& s, auto&) { s.meeting_capture.with_locked([](auto& slot) { return slot.active = true; }); }, "microphone", "meetingCaptureAlreadyRunning", "Une réunion est déjà en cours d’enregistrement." },
        Refusal { "engine_missing", [](auto&, auto& transcriber) { transcriber.engine_failure = app_error("whisperNotInstalled", "Whisper n’est pas installé."); }, "microphone", "whisperNotInstalled", "Whisper n’est pas installé." }),
    [](auto const& param_info) { return std::string(param_info.param.name); });

// Uppercase hex is accepted. A short id, a misplaced hyphen, a non-hex letter and a path-like name
// are all refused with no detail before any source starts.
TEST_F(MeetingLifecycle, AcceptsOnlyWellFormedIds)
{
    for (auto const& [id, valid] : std::vector<std::pair<std::string, bool>> {
             { "0f8fad5b-d9cb-469f-a165-70867728950e", true },
             { "0F8FAD5B-D9CB-469F-A165-70867728950E", true },
             { "0f8fad5b-d9cb-469f-a165-70867728950", false },
             { "0f8fad5bd-9cb-469f-a165-70867728950e", false },
             { "0f8fad5b-d9cb-469f-a165-70867728950g", false },
             { "../../../../etc/passwd-0000-00000000", false },
         }) {
        EXPECT_EQ(meeting_id_is_valid(id), valid) << id;
        if (!valid) {
            auto started = start("microphone", false, id);
            ASSERT_FALSE(started);
            EXPECT_EQ(started.error().code, "meetingAudioNameRejected");
            EXPECT_EQ(started.error().message, "L’identifiant de réunion est invalide.");
            EXPECT_EQ(started.error().detail, std::nullopt);
        }
    }
    EXPECT_TRUE(m_sources.log.empty());
}

TEST_F(MeetingLifecycle, StartsWithAPrivateEmptyRecordingAndSystemAudioFirst)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(m_sources.log, (std::vector<std::string> { "start system", "start microphone" }));
    // 44 bytes is a bare PCM WAV header: the recording exists from the start but holds no samples
    // yet.
    EXPECT_EQ(fs::file_size(temp_file()), 44u);
    struct stat info {};
    ASSERT_EQ(::stat(temp_file().c_str(), &info), 0);
    // The recording is owner-only (0600) and its folder is 0700.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(m_services.places.temp_dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(m_tooltip.tooltips(), (std::vector<std::string> { "Tovrelin — réunion en cours" }));
    EXPECT_TRUE(m_state.meeting_capture.with_locked([](auto& slot) { return slot.active && slot.started_ms > 0 && slot.source == "microphoneAndSystemAudio"; }).value());
}

TEST_F(MeetingLifecycle, OpensOnlyTheSourcesAsked)
{
    ASSERT_TRUE(start("systemAudio"));
    EXPECT_EQ(m_sources.log, std::vector<std::string> { "start system" });
    // The cancel returns the slot to idle so the next start is not refused as already recording.
    ASSERT_TRUE(cancel_meeting_capture(m_state, m_services));
    m_sources.log.clear();
    ASSERT_TRUE(start("microphone"));
    EXPECT_EQ(m_sources.log, std::vector<std::string> { "start microphone" });
}

TEST_F(MeetingLifecycle, LeavesAnExistingTemporaryFileUntouched)
{
    fs::create_directories(m_services.places.temp_dir);
    // Owner-only, like the 0700 the start gives its own folder.
    fs::permissions(m_services.places.temp_dir, fs::perms::owner_all);
    std::ofstream(temp_file()) << "someone else's";
    auto started = start();
    ASSERT_FALSE(started);
    // The start refuses rather than reusing or overwriting the file, and no source was opened, so
    // the file is created before any source starts.
    EXPECT_EQ(started.error().code, "temporaryFileCreateFailed");
    EXPECT_EQ(started.error().message, "Impossible de créer le fichier temporaire.");
    EXPECT_TRUE(started.error().detail);
    EXPECT_EQ(read_text(temp_file()), "someone else's");
    EXPECT_TRUE(m_sources.log.empty());
    EXPECT_TRUE(idle());
}

TEST_F(MeetingLifecycle, AMicrophoneThatFailsEndsTheSystemAudioAndDeletesTheRecording)
{
    m_sources.microphone_start_failure = app_error("microphoneUnavailable", "Aucun microphone n’est disponible.");
    auto started = start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().code, "microphoneUnavailable");
    // The system audio, already running, is stopped when the microphone fails; the temporary
    // recording is removed and the tooltip never changes.
    EXPECT_EQ(m_sources.log, (std::vector<std::string> { "start system", "start microphone", "stop system" }));
    EXPECT_FALSE(fs::exists(temp_file()));
    EXPECT_TRUE(idle());
    EXPECT_TRUE(m_tooltip.tooltips().empty());
}

TEST_F(MeetingLifecycle, ALoopbackThatNeverReportsFailsTheStartWithoutOpeningTheMicrophone)
{
    struct Wedged final : platform::LoopbackBackend {
        std::promise<void> released;
        std::shared_future<void> wait = released.get_future().share();
        // Blocks until the test releases it, so the capture never reports whether it opened.
        Result<std::unique_ptr<platform::LoopbackDevice>, platform::LoopbackError> open_default_output() override
        {
            wait.wait();
            return platform::LoopbackError { platform::LoopbackFailure::CaptureFailed, "late" };
        }
    };
    auto wedged = std::make_shared<Wedged>();
    m_sources.real_loopback = wedged;
    // Returns after the 300 ms start timeout with systemAudioCaptureFailed, and the microphone is
    // never started.
    auto started = start();
    // Releases the blocked thread only after start returns, so the timeout, not the release, ended
    // the start.
    wedged->released.set_value();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().code, "systemAudioCaptureFailed");
    EXPECT_EQ(m_sources.log, std::vector<std::string> { "start system" });
    EXPECT_FALSE(fs::exists(temp_file()));
    EXPECT_TRUE(idle());
}

TEST_F(MeetingLifecycle, CancelEndsTheCaptureAndDeletesTheRecordingAndIsFineWhileIdle)
{
    // Cancelling while idle succeeds and leaves the tooltip untouched.
    ASSERT_TRUE(cancel_meeting_capture(m_state, m_services));
    EXPECT_TRUE(m_tooltip.tooltips().empty());
    ASSERT_TRUE(start());
    ASSERT_TRUE(cancel_meeting_capture(m_state, m_services));
    // A cancel stops the system audio before the microphone.
    EXPECT_EQ(m_sources.log, (std::vector<std::string> { "start system", "start microphone", "stop system", "stop microphone" }));
    EXPECT_FALSE(fs::exists(temp_file()));
    EXPECT_TRUE(idle());
    EXPECT_EQ(m_tooltip.tooltips().back(), "Tovrelin — prêt à dicter");
}

TEST_F(MeetingLifecycle, WhileAStopFinishesAnotherStopStartOrCancelIsRefused)
{
    m_sources.microphone_samples = tone(16000, 1000);
    std::promise<void> entered;
    std::promise<void> release;
    m_transcriber.entered = &entered;
    m_transcriber.release = release.get_future().share();
    ASSERT_TRUE(start("microphone"));
    // The first stop runs on another thread and blocks inside the transcriber until release is
    // set.
    auto first = std::async(std::launch::async, [&] { return stop_meeting_capture(m_state, m_services); });
    entered.get_future().wait();

    // While the first stop is finalizing, the slot is no longer active, so a second stop sees no
    // meeting. A start sees the finalizing flag, and a cancel is refused as finalizing.
    auto second = stop_meeting_capture(m_state, m_services);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().code, "meetingCaptureNotRunning");
    EXPECT_EQ(second.error().message, "Aucune réunion n’est en cours.");
    auto restarted = start("microphone");
    ASSERT_FALSE(restarted);
    EXPECT_EQ(restarted.error().message, "Une réunion est en cours de finalisation.");
    auto cancelled = cancel_meeting_capture(m_state, m_services);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().code, "meetingRecordingInProgress");
    EXPECT_EQ(cancelled.error().message, "La réunion est en cours de finalisation.");

    release.set_value();
    ASSERT_TRUE(first.get());
    // Once the first stop returns, the finalizing flag is cleared and the tooltip is back to
    // ready.
    EXPECT_FALSE(m_state.meeting_finalizing.load());
    EXPECT_EQ(m_tooltip.tooltips().back(), "Tovrelin — prêt à dicter");
}

TEST_F(MeetingLifecycle, SilenceFailsTheStopByItsSourceAndLeavesNothingOnDisk)
{
    // A microphone of constant 3s and a system track of zeros both count as silence. The error
    // depends on the source: with both sources the microphone code wins.
    for (auto const& [source, code] : std::vector<std::pair<std::string, std::string>> { { "microphone", "noAudioCaptured" }, { "systemAudio", "noSystemAudioCaptured" }, { "microphoneAndSystemAudio", "noAudioCaptured" } }) {
        m_sources.microphone_samples = std::vector<std::int16_t>(16000, 3);
        m_sources.system_samples = std::vector<std::int16_t>(16000, 0);
        // keep_audio is true, yet a silent stop leaves neither the temporary nor the kept file.
        // Each stop returns to idle, so the next iteration can start again.
        ASSERT_TRUE(start(source, true));
        auto stopped = stop_meeting_capture(m_state, m_services);
        ASSERT_FALSE(stopped);
        EXPECT_EQ(stopped.error().code, code);
        EXPECT_EQ(stopped.error().message, code == "noAudioCaptured" ? "Aucun son n’a été capturé. Vérifiez le microphone sélectionné dans Linux." : "Aucun son n’est sorti des haut-parleurs pendant la réunion.");
        EXPECT_FALSE(fs::exists(temp_file()));
        EXPECT_FALSE(fs::exists(kept_file()));
        EXPECT_FALSE(m_state.meeting_finalizing.load());
    }
}

TEST_F(MeetingLifecycle, MixesBothTracksIntoTheRecordingAndTranscribesTheAudibleOnes)
{
    // A system track of 163,200 samples and a shorter 48 kHz stereo microphone
    // that played nothing.
    m_sources.system_samples = tone(163200, 8000);
    // 288,000 values: three seconds of 48 kHz stereo, all zero.
    m_sources.microphone_samples = std::vector<std::int16_t>(2 * 48000 * 3, 0);
    m_sources.microphone_rate_hz = 48000;
    m_sources.microphone_channels = 2;
    m_transcriber.transcription.transcripts = { { " Bonjour ", "speaker-1", 1, 0, 16000 } };
    m_transcriber.transcription.speakers = { { "speaker-1", 1, false }, { "speaker-2", 2, false } };
    ASSERT_TRUE(start("microphoneAndSystemAudio", true));
    auto stopped = stop_meeting_capture(m_state, m_services);
    ASSERT_TRUE(stopped) << stopped.error().debug();
    // 326,444 = 44 + 163,200 × 2 bytes, so the mix has the system track's length, not the shorter
    // microphone's.
    EXPECT_EQ(stopped->byte_count, 326444u);
    EXPECT_EQ(fs::file_size(kept_file()), 326444u);
    EXPECT_FALSE(fs::exists(temp_file()));
    EXPECT_EQ(stopped->audio_file_name, std::optional<std::string>(std::string(meeting_id) + ".wav"));
    // The silent microphone reaches the transcriber as an empty, undiarized track; the system
    // track of 163,200 samples is diarized.
    EXPECT_EQ(m_transcriber.received, (std::vector<std::pair<std::size_t, bool>> { { 0, false }, { 163200, true } }));
    ASSERT_EQ(stopped->segments.size(), 1u);
    // The text is trimmed of its surrounding spaces, and speaker-2, which no segment uses, is
    // dropped.
    EXPECT_EQ(stopped->segments[0].text, "Bonjour");
    ASSERT_EQ(stopped->speakers.size(), 1u);
    EXPECT_EQ(stopped->speakers[0].id, "speaker-1");
    EXPECT_EQ(stopped->system_audio_error, std::nullopt);
    EXPECT_EQ(stopped->transcription_error, std::nullopt);
    // The kept file is the mix: the header, then the system track's samples.
    std::string const bytes = read_text(kept_file());
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The first sample, read little-endian, is 8000: the system tone's first value plus the zero
    // microphone.
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[44]) | (static_cast<std::uint8_t>(bytes[45]) << 8), 8000);
}

struct KeepCase {
    char const* name;
    bool keep_audio;
    bool across_disks;
    bool destination_taken;
    char const* code; // empty: the stop succeeds
    char const* message;
};

void PrintTo(KeepCase const& c, std::ostream* out) { *out << c.name; }

class MeetingKeep : public MeetingLifecycle, public testing::WithParamInterface<KeepCase> {};

TEST_P(MeetingKeep, KeepsOrDeletesTheRecordingAndNeverReplacesOne)
{
    KeepCase const& c = GetParam();
    // The failing rename forces the recording to be stored across disks.
    if (c.across_disks)
        m_services.rename = &rename_across_disks;
    if (c.destination_taken) {
        // An earlier recording already holds the kept name.
        fs::create_directories(kept_file().parent_path());
        std::ofstream(kept_file()) << "an earlier meeting";
    }
    // 32,000 samples give 64,000 bytes after the 44-byte header.
    m_sources.microphone_samples = tone(32000, 500);
    ASSERT_TRUE(start("microphone", c.keep_audio));
    auto stopped = stop_meeting_capture(m_state, m_services);
    // The temporary recording is gone in every case.
    EXPECT_FALSE(fs::exists(temp_file()));
    if (*c.code) {
        ASSERT_FALSE(stopped);
        EXPECT_EQ(stopped.error().code, c.code);
        EXPECT_EQ(stopped.error().message, c.message);
        // A failed store never replaces the earlier recording.
        EXPECT_EQ(read_text(kept_file()), "an earlier meeting");
        return;
    }
    ASSERT_TRUE(stopped) << stopped.error().debug();
    // Without keep_audio, no file name is returned and a recording already at that name is left
    // alone.
    if (!c.keep_audio) {
        EXPECT_EQ(stopped->audio_file_name, std::nullopt);
        if (c.destination_taken)
            EXPECT_EQ(read_text(kept_file()), "an earlier meeting");
        else
            EXPECT_FALSE(fs::exists(kept_file()));
        return;
    }
    EXPECT_EQ(stopped->audio_file_name, std::optional<std::string>(std::string(meeting_id) + ".wav"));
    EXPECT_EQ(fs::file_size(kept_file()), 44u + 64000u);
    struct stat info {};
    ASSERT_EQ(::stat(kept_file().c_str(), &info), 0);
    // The kept recording stays owner-only, even when stored across disks.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A taken name fails whether the store renames or goes across disks. When nothing is kept, a taken
// name does not matter.
INSTANTIATE_TEST_SUITE_P(Matrix, MeetingKeep,
    testing::Values(KeepCase { "deleted", false, false, false, "", "" }, KeepCase { "renamed", true, false, false, "", "" }, KeepCase { "copied_across_disks", true, true, false, "", "" },
        KeepCase { "taken_name", true, false, true, "meetingAudioStoreFailed", "Un enregistrement portant ce nom existe déjà." },
        KeepCase { "taken_name_across_disks", true, true, true, "meetingAudioStoreFailed", "Un enregistrement portant ce nom existe déjà." },
        KeepCase { "taken_name_not_kept", false, false, true, "", "" }),
    [](auto const& param_info) { return std::string(param_info.param.name); });

TEST_F(MeetingLifecycle, ATranscriptionFailureAfterTheMixKeepsTheRecordingWithTheFailure)
{
    for (bool const keep_audio : { false, true }) {
        // Removes the previous iteration's kept file, which would otherwise make the next store
        // meet a taken name.
        fs::remove_all(kept_file().parent_path());
        m_sources.microphone_samples = tone(32000, 500);
        m_transcriber.transcription_failure = app_error("dictationEngineUnavailable", "Le moteur de dictée est indisponible.");
        ASSERT_TRUE(start("microphone", keep_audio));
        auto stopped = stop_meeting_capture(m_state, m_services);
        ASSERT_TRUE(stopped) << stopped.error().debug();
        EXPECT_TRUE(stopped->segments.empty());
        EXPECT_TRUE(stopped->speakers.empty());
        EXPECT_EQ(stopped->transcription_error, m_transcriber.transcription_failure);
        EXPECT_EQ(stopped->audio_file_name, std::optional<std::string>(std::string(meeting_id) + ".wav"));
        // Even with keep_audio false, a failed transcription keeps the recording, and the error
        // appears in the result and its JSON.
        EXPECT_TRUE(fs::exists(kept_file())) << keep_audio;
        EXPECT_FALSE(fs::exists(temp_file()));
        EXPECT_TRUE(stopped->to_json().contains("transcriptionError"));
    }
}

TEST_F(MeetingLifecycle, ASystemAudioFailureDuringTheMeetingKeepsTheMicrophoneAndCarriesTheFailure)
{
    AppError const failure = app_error_with_detail("systemAudioCaptureFailed", "La capture de l’audio système a échoué.", "the sound server ended the stream");
    // The system handle's stop returns this failure, standing for a stream that broke mid-meeting.
    m_sources.system_failure_during_meeting = failure;
    m_sources.system_samples = tone(8000, 700);
    m_sources.microphone_samples = tone(32000, 500);
    m_transcriber.transcription.transcripts = { { "Bonjour", "local-user", 0, 0, 16000 } };
    m_transcriber.transcription.speakers = { { "local-user", std::nullopt, true } };
    ASSERT_TRUE(start("microphoneAndSystemAudio"));
    auto stopped = stop_meeting_capture(m_state, m_services);
    ASSERT_TRUE(stopped) << stopped.error().debug();
    EXPECT_EQ(m_sources.log, (std::vector<std::string> { "start system", "start microphone", "stop system", "stop microphone" }));
    // The stop still succeeds on the microphone and carries the system failure in its result.
    EXPECT_EQ(stopped->system_audio_error, failure);
    ASSERT_EQ(stopped->segments.size(), 1u);
    EXPECT_EQ(stopped->segments[0].speaker_id, std::optional<std::string>("local-user"));
    // The length follows the longer microphone track (32,000 samples), not the 8,000 system
    // samples.
    EXPECT_EQ(stopped->byte_count, 44u + 64000u);
    // Both tracks have 32,000 samples, although the system source gave only 8,000.
    EXPECT_EQ(m_transcriber.received, (std::vector<std::pair<std::size_t, bool>> { { 32000, false }, { 32000, true } }));
    EXPECT_FALSE(fs::exists(temp_file()));
}

TEST_F(MeetingLifecycle, ASampleBufferWhoseHolderFailedFailsTheStop)
{
    m_sources.microphone_samples = tone(32000, 500);
    ASSERT_TRUE(start("microphone", true));
    m_state.meeting_capture.with_locked([](MeetingCaptureSlot& slot) {
        // With only the microphone asked, the first listed source is the microphone. Poisoning its
        // buffer makes reading the samples fail.
        test::poison(*static_cast<CaptureSources&>(*slot.sources).list[0].buffer);
        return true;
    });
    auto stopped = stop_meeting_capture(m_state, m_services);
    ASSERT_FALSE(stopped);
    // Nothing is left on disk even with keep_audio true.
    EXPECT_EQ(stopped.error().code, "microphoneCaptureFailed");
    EXPECT_FALSE(fs::exists(temp_file()));
    EXPECT_FALSE(fs::exists(kept_file()));
}

TEST_F(MeetingLifecycle, TheSweepDeletesOnlyTemporaryRecordings)
{
    fs::path const folder = m_services.places.temp_dir;
    // A missing folder counts as success.
    EXPECT_TRUE(sweep_meeting_temp_files(folder)); // missing folder
    fs::create_directories(folder);
    for (char const* name : { "tovrelin-meeting-1234.wav", "tovrelin-meeting-.wav", "tovrelin-meeting-1234.WAV", "tovrelin-meeting-1234.wav.bak", "other.wav" })
        std::ofstream(folder / name) << "x";
    ASSERT_TRUE(sweep_meeting_temp_files(folder));
    std::vector<std::string> left;
    for (auto const& entry : fs::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    // Sorting removes any dependence on directory iteration order.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string> { "other.wav", "tovrelin-meeting-1234.WAV", "tovrelin-meeting-1234.wav.bak" }));
}

}
}
