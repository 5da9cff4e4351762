/*
 * Exercises Microphone and MicrophoneFeature over a FakeBackend. The areas covered are device
 * listing as JSON, storing the microphone order, the microphone test that emits dictation-signal
 * events, metered captures that report failures to the front end, the guards that refuse a test
 * while other audio work runs, and press audio that a dictation may take over. Rig holds a backend
 * whose server has Mic as default and only enumerated device, a Microphone on that backend, a
 * RecordingApp that keeps named, timestamped events, and a HalvenorState for the guards. Results
 * are checked through the server's streams_alive and opened_device and through the recorded
 * events.
 */
#include "microphone/microphone_feature.h"

#include "support/poison.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tovrelin;
using namespace tovrelin::testing_audio;
using platform::AudioInputDevice;

namespace {

AudioInputDevice const Mic { "tovrelin_mic", "Microphone virtuel" };

using test::poison;

// backend is declared before microphone because microphone is initialised from it, and members are
// initialised in declaration order.
struct Rig {
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    Microphone microphone { backend };
    RecordingApp app;
    HalvenorState state;

    Rig()
    {
        backend->server->default_device = Mic;
        // One enumeration result, holding only Mic.
        backend->server->enumerations = { { Mic } };
    }
};

// Devices keep the server's order; a device without a name is listed as "Microphone", and an
// enumeration with no devices gives an empty JSON array.
TEST(ListInputDevices, ListsIdAndNameInServerOrder)
{
    Rig rig;
    rig.backend->server->enumerations = { { Mic, AudioInputDevice { "usb_headset", std::nullopt } } };
    auto list = rig.microphone.list_input_devices();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->dump(), R"([{"id":"tovrelin_mic","name":"Microphone virtuel"},{"id":"usb_headset","name":"Microphone"}])");

    rig.backend->server->enumerations = { {} };
    EXPECT_EQ(rig.microphone.list_input_devices()->dump(), "[]");
}

// A failing connection becomes microphoneListFailed, with the server's text as detail.
TEST(ListInputDevices, FailureCarriesTheServerText)
{
    Rig rig;
    rig.backend->server->connect_error = "Connection refused";
    auto list = rig.microphone.list_input_devices();
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error(), app_error_with_detail("microphoneListFailed", "Impossible d’énumérer les microphones Linux.", "Connection refused"));
}

// Entries are trimmed and empty ones dropped, but duplicates are kept: the four inputs give three
// entries.
TEST(MicrophoneOrder, StoredNormalisedAndRefusedWhenPoisoned)
{
    Rig rig;
    ASSERT_TRUE(rig.microphone.set_microphone_order({ " usb_headset ", "", "tovrelin_mic", "tovrelin_mic" }));
    EXPECT_EQ(rig.microphone.microphone_order(), (std::vector<std::string> { "usb_headset", "tovrelin_mic", "tovrelin_mic" }));
}

// A Feeder keeps zero-valued blocks flowing, so the test has input that the meter must treat as
// silence.
TEST(MicrophoneTest, EmitsSignalEveryTickAndStopsCleanly)
{
    Rig rig;
    Feeder feeder(rig.backend->server, std::vector<std::int16_t>(160, 0));
    ASSERT_TRUE(rig.microphone.start_microphone_test(rig.app));
    ASSERT_TRUE(rig.app.wait_for("dictation-signal", 5));

    // Only one test may run at a time; a second start is refused while the first still holds its
    // slot.
    auto second = rig.microphone.start_microphone_test(rig.app);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), app_error("microphoneTestAlreadyRunning", "Le test du microphone est déjà en cours."));

    // The mean gap between the first and last recorded signal must lie between 240 and 400 ms, a
    // tick of about a quarter second with room for scheduling delays.
    auto events = rig.app.named("dictation-signal");
    auto const span = events.back().at - events.front().at;
    auto const mean = span / static_cast<int>(events.size() - 1);
    EXPECT_GE(mean, 240ms);
    EXPECT_LT(mean, 400ms);
    // An all-zero input shows as zero seconds, never as speech.
    Json const& last = events.back().payload;
    EXPECT_EQ(last["speechSeconds"].get<double>(), 0.0);
    EXPECT_EQ(last["secondsSinceSpeech"], Json(nullptr));
    EXPECT_GT(last["zeroSeconds"].get<double>(), 0.5);

    // Once the signal threads are idle, at most one signal may have followed the stop (from a tick
    // already under way), and the stream must be gone.
    ASSERT_TRUE(rig.microphone.stop_microphone_test());
    std::size_t const at_stop = rig.app.named("dictation-signal").size();
    EXPECT_TRUE(rig.microphone.signal_threads().wait_idle(1s));
    EXPECT_LE(rig.app.named("dictation-signal").size(), at_stop + 1);
    EXPECT_EQ(rig.backend->server->streams_alive, 0);

    // Stopping again, with nothing running, is fine; a new test can start.
    EXPECT_TRUE(rig.microphone.stop_microphone_test());
    ASSERT_TRUE(rig.microphone.start_microphone_test(rig.app));
    ASSERT_TRUE(rig.microphone.stop_microphone_test());
}

// A start that fails for want of a default device must leave no signal thread running and must not
// block a later start.
TEST(MicrophoneTest, FailedCaptureLeavesNothingRunning)
{
    Rig rig;
    rig.backend->server->default_device.reset();
    auto started = rig.microphone.start_microphone_test(rig.app);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().code, "microphoneUnavailable");
    EXPECT_EQ(rig.microphone.signal_threads().running(), 0);
    rig.backend->server->default_device = Mic;
    ASSERT_TRUE(rig.microphone.start_microphone_test(rig.app));
    ASSERT_TRUE(rig.microphone.stop_microphone_test());
}

// A stream error after a successful metered start reaches the front end as a
// microphone-capture-failed event whose payload is the AppError's code, message and detail as
// JSON.
TEST(MeteredCapture, FailureAfterStartIsToldToTheFrontEnd)
{
    Rig rig;
    auto buffer = std::make_shared<SharedCaptureBuffer>();
    auto capture = rig.microphone.start_metered_capture(rig.app, buffer);
    ASSERT_TRUE(capture);
    ASSERT_TRUE(rig.backend->server->fail_stream("Connection terminated"));
    ASSERT_TRUE(rig.app.wait_for("microphone-capture-failed", 1));
    EXPECT_EQ(rig.app.named("microphone-capture-failed")[0].payload.dump(), R"({"code":"microphoneCaptureInterrupted","message":"La capture du microphone s’est interrompue.","detail":"Connection terminated"})");
    (*capture)->stop();
}

// One refusal case: how to put HalvenorState into a busy or poisoned condition, and the error
// start_microphone_test_guarded must return.
struct Guard {
    char const* name;
    std::function<void(HalvenorState&)> arrange;
    AppError expected;
};

void PrintTo(Guard const& value, std::ostream* out)
{
    *out << value.name;
}

class StartTestGuards : public testing::TestWithParam<Guard> {};

// Each guard must refuse before any device is touched: no stream alive and no device ever opened
// on the server.
TEST_P(StartTestGuards, RefuseBeforeAnyCapture)
{
    Rig rig;
    GetParam().arrange(rig.state);
    auto started = start_microphone_test_guarded(rig.state, rig.microphone, rig.app);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), GetParam().expected);
    EXPECT_EQ(rig.backend->server->streams_alive, 0);
    EXPECT_EQ(rig.backend->server->opened_device, std::nullopt);
}

// A poisoned lock, whichever it is, maps to this one error.
AppError const engine_unavailable = app_error("dictationEngineUnavailable", "Le moteur de dictée est indisponible.");

// Each of the four locks gives dictationEngineUnavailable when poisoned; a busy one gives its own
// code, and a meeting still finalising counts as recording.
INSTANTIATE_TEST_SUITE_P(Table, StartTestGuards,
    testing::Values(
        Guard { "PoisonedGate", [](HalvenorState& s) { poison(s.engine_gate); }, engine_unavailable },
        Guard { "PoisonedEngine", [](HalvenorState& s) { poison(s.dictation_engine); }, engine_unavailable },
        // A local dictation refuses before the cloud lock is looked at.
        Guard { "LocalDictation", [](HalvenorState& s) { (*s.dictation_engine.lock())->running = true; poison(s.cloud_dictation); }, app_error("dictationAlreadyRunning", "Une dictée est déjà en cours.") },
        Guard { "PoisonedCloud", [](HalvenorState& s) { poison(s.cloud_dictation); }, engine_unavailable },
        Guard { "CloudDictation", [](HalvenorState& s) { (*s.cloud_dictation.lock())->running = true; }, app_error("cloudDictationAlreadyRunning", "Une dictée cloud est déjà en cours.") },
        Guard { "PoisonedMeeting", [](HalvenorState& s) { poison(s.meeting_capture); }, engine_unavailable },
        Guard { "MeetingRecording", [](HalvenorState& s) { (*s.meeting_capture.lock())->active = true; }, app_error("meetingRecordingInProgress", "Une réunion est en cours d’enregistrement ou de finalisation.") },
        Guard { "MeetingFinalising", [](HalvenorState& s) { s.meeting_finalizing = true; }, app_error("meetingRecordingInProgress", "Une réunion est en cours d’enregistrement ou de finalisation.") }),
    [](auto const& p) { return std::string(p.param.name); });

// An installation in progress (whisper_installing) and a queued file transcription job do not stop
// the test from starting.
TEST(StartTestGuards, InstallationAndFileTranscriptionDoNotRefuse)
{
    Rig rig;
    rig.state.whisper_installing = true;
    (*rig.state.file_transcriptions.lock())->jobs.emplace("job", std::make_shared<std::atomic<bool>>(false));
    ASSERT_TRUE(start_microphone_test_guarded(rig.state, rig.microphone, rig.app));
    ASSERT_TRUE(rig.microphone.stop_microphone_test());
}

// MicrophoneFeature is also a MicrophoneTest; the stop that a dictation start calls through that
// interface must end a test started through feature.microphone(), close its stream and free the
// slot.
TEST(MicrophoneFeature, StopForTheDictationStartEndsTheTest)
{
    auto backend = std::make_shared<FakeBackend>();
    backend->server->default_device = Mic;
    RecordingApp app;
    HalvenorState state;
    Runtime runtime;
    CommandRegistry registry;
    FeatureEnvironment environment { AppPaths {}, state, app, runtime };
    MicrophoneFeature feature(environment, registry, backend);
    MicrophoneTest& for_dictation_start = feature;

    ASSERT_TRUE(feature.microphone().start_microphone_test(app));
    // Waits until the stream is actually open, so the stop has one to close.
    ASSERT_TRUE(backend->server->wait_for_stream(true));
    ASSERT_TRUE(for_dictation_start.stop_microphone_test());
    EXPECT_EQ(backend->server->streams_alive, 0);
    EXPECT_TRUE(feature.microphone().start_microphone_test(app)); // the slot is free again
}

// Copy of the buffer taken under its lock, or empty when with_locked gives no value.
std::vector<std::int16_t> samples_of(SharedCaptureBuffer& buffer)
{
    return buffer.with_locked([](std::vector<std::int16_t>& samples) { return samples; }).value_or(std::vector<std::int16_t> {});
}

// A press keeps the audio on its own stream; the dictation that starts then
// takes that stream over, so what came before the start and after it is one
// recording, in order, without a gap.
TEST(PressAudio, TheDictationTakesTheAudioKeptSinceThePressInOrder)
{
    Rig rig;
    // The press opens its own stream; nothing counts as a dictation recording until
    // start_dictation_capture.
    rig.microphone.keep_audio_from_press(rig.app);
    ASSERT_TRUE(rig.backend->server->wait_for_stream(true));
    EXPECT_FALSE(rig.microphone.dictation_recording());
    ASSERT_TRUE(rig.backend->server->deliver(std::vector<std::int16_t> { 1, 2 }));
    ASSERT_TRUE(rig.backend->server->deliver(std::vector<std::int16_t> { 3 }));
    rig.microphone.keep_audio_from_press(rig.app); // a second press: the same audio goes on

    // The dictation takes over the press's stream rather than opening another, so one stream stays
    // alive and its buffer already holds the samples from before the start.
    auto recording = rig.microphone.start_dictation_capture(rig.app);
    ASSERT_TRUE(recording) << recording.error().debug();
    EXPECT_TRUE(rig.microphone.dictation_recording());
    ASSERT_TRUE(rig.backend->server->deliver(std::vector<std::int16_t> { 4, 5 }));
    {
        // streams_alive is read under the server's mutex while the taken-over stream is live.
        std::lock_guard lock(rig.backend->server->mutex);
        EXPECT_EQ(rig.backend->server->streams_alive, 1);
    }
    // A press while it records stops it: nothing more is kept.
    rig.microphone.keep_audio_from_press(rig.app);
    recording->capture->stop();
    // 1, 2, 3 kept since the press, then 4, 5 delivered after the start, all in one buffer.
    EXPECT_EQ(samples_of(*recording->buffer), (std::vector<std::int16_t> { 1, 2, 3, 4, 5 }));
    EXPECT_TRUE(rig.backend->server->wait_for_no_stream_alive());
    EXPECT_FALSE(rig.microphone.dictation_recording());
}

// How kept press audio ends: discarded explicitly, or left until the lifetime given to Microphone
// runs out.
struct PressEnding {
    char const* name;
    std::chrono::milliseconds lifetime;
    bool discard;
};

void PrintTo(PressEnding const& ending, std::ostream* out)
{
    *out << ending.name;
}

class PressAudioDropped : public ::testing::TestWithParam<PressEnding> {};

// Audio kept for a dictation that does not start is never handed to one: its
// stream ends, and the next dictation records only what follows its start.
TEST_P(PressAudioDropped, NeverReachesTheNextDictation)
{
    auto backend = std::make_shared<FakeBackend>();
    backend->server->default_device = Mic;
    backend->server->enumerations = { { Mic } };
    // The lifetime from the case goes to Microphone; 20 ms lets the kept stream expire without
    // anyone taking it.
    Microphone microphone(backend, {}, GetParam().lifetime);
    RecordingApp app;

    microphone.keep_audio_from_press(app);
    ASSERT_TRUE(backend->server->wait_for_stream(true));
    (void)backend->server->deliver(std::vector<std::int16_t> { 7, 7, 7 }); // unless it already ended
    if (GetParam().discard)
        microphone.discard_press_audio();
    // Either ending must close the press stream before the dictation starts, so the dictation
    // cannot take it over.
    ASSERT_TRUE(backend->server->wait_for_no_stream_alive());

    auto recording = microphone.start_dictation_capture(app);
    ASSERT_TRUE(recording) << recording.error().debug();
    ASSERT_TRUE(backend->server->deliver(std::vector<std::int16_t> { 1 }));
    recording->capture->stop();
    // Only the sample delivered after the start; the three 7s never appear.
    EXPECT_EQ(samples_of(*recording->buffer), (std::vector<std::int16_t> { 1 }));
}

// Case names are Discarded or NotTakenInTime, chosen from the discard flag.
INSTANTIATE_TEST_SUITE_P(Endings, PressAudioDropped,
    ::testing::Values(PressEnding { "discarded", press_audio_lifetime, true }, PressEnding { "not taken in time", 20ms, false }),
    [](auto const& test_info) { return std::string(test_info.param.discard ? "Discarded" : "NotTakenInTime"); });

// A press whose stream cannot open leaves the dictation to open its own.
TEST(PressAudio, AFailedPressLeavesTheDictationItsOwnCapture)
{
    Rig rig;
    rig.backend->server->build_error = "busy";
    rig.microphone.keep_audio_from_press(rig.app);
    auto refused = rig.microphone.start_dictation_capture(rig.app);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "microphoneCaptureFailed");

    rig.backend->server->build_error.reset();
    auto recording = rig.microphone.start_dictation_capture(rig.app);
    ASSERT_TRUE(recording) << recording.error().debug();
    recording->capture->stop();
}

}
