/*
 * Checks the cloud dictation path from both ends. At one end, whole frames are taken from a shared
 * capture buffer, converted to 24 kHz and emitted as base64 "cloud-audio-chunk" events. At the
 * other, the start and stop commands run through the real dispatcher. The feed tests fill a
 * SharedCaptureBuffer directly, call emit_cloud_audio_chunk or CloudAudioFeed::start and stop, and
 * count the decoded samples in a RecordingApp. The command tests use Rig, which scripts the sound
 * server through FakeBackend and appends each request made to the neighbouring features to
 * `calls`, so their order can be checked. Results are read back through the locked slots of
 * HalvenorState.
 */
#include "cloud_dictation/cloud_audio_feed.h"
#include "cloud_dictation/cloud_dictation_feature.h"

#include "app/dispatcher.h"
#include "strict/base64.h"
#include "support/poison.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>

namespace tovrelin::cloud_dictation {
namespace {

using namespace std::chrono_literals;
using test::poison;
using testing_audio::FakeBackend;
using testing_audio::RecordingApp;

// Decodes one chunk's "audio" field and checks it against the chunk's own "samples" count. The
// bytes must decode, hold a whole number of 16-bit samples and be exactly twice the declared
// count. It returns the sample count so callers can add chunks up.
std::size_t decoded_samples(Json const& payload)
{
    auto bytes = strict::decode_base64(payload.at("audio").get<std::string>());
    EXPECT_TRUE(bytes);
    EXPECT_EQ(bytes->size() % 2, 0u);
    EXPECT_EQ(payload.at("samples").get<std::size_t>() * 2, bytes->size());
    return bytes->size() / 2;
}

// Adds up the decoded samples of every chunk event, so a test can check that no sample was lost or
// sent twice however the feed split them into chunks. The end-mark chunk adds zero.
std::size_t emitted_samples(RecordingApp const& app)
{
    std::size_t total = 0;
    for (auto const& event : app.named("cloud-audio-chunk"))
        total += decoded_samples(event.payload);
    return total;
}

// One row of the chunk-taking table. The buffer holds `samples` interleaved values of 1000, and
// the row states how many 24 kHz samples the single emitted chunk decodes to and how many raw
// values must stay behind for a later call.
struct ChunkCase {
    char const* name;
    std::uint16_t channels;
    std::uint32_t rate_hz;
    std::size_t samples;
    std::size_t expected_chunk_samples; // 0: nothing emitted
    std::size_t left_in_buffer;
};

// Makes gtest name each case by its `name` in failure output instead of dumping its bytes.
void PrintTo(ChunkCase const& c, std::ostream* out) { *out << c.name; }

class ChunkTaking : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkTaking, TakesWholeFramesAndConvertsThemTo24kHz)
{
    ChunkCase const& c = GetParam();
    RecordingApp app;
    SharedCaptureBuffer buffer;
    **buffer.lock() = std::vector<std::int16_t>(c.samples, 1000);
    // A single call takes all the whole frames present and leaves any partial frame.
    emit_cloud_audio_chunk(app, buffer, c.channels, c.rate_hz);
    auto chunks = app.named("cloud-audio-chunk");
    // An expectation of zero means no event at all, not an empty chunk.
    if (c.expected_chunk_samples == 0) {
        EXPECT_TRUE(chunks.empty());
    } else {
        ASSERT_EQ(chunks.size(), 1u);
        EXPECT_EQ(decoded_samples(chunks[0].payload), c.expected_chunk_samples);
    }
    // The remainder is checked because values that don't make a whole frame must wait in the
    // buffer for the next call.
    EXPECT_EQ((*buffer.lock())->size(), c.left_in_buffer);
}

// Traced cases. 3200 mono samples at 16 kHz give 3200 × 24000 / 16000 = 4800. 19201 stereo values
// hold 9600 whole frames and keep 1 value, and 9600 frames at 48 kHz halve to 4800. A single 48
// kHz frame halves to zero samples yet is still consumed. One stereo value is not a frame and
// stays. With 0 channels read as 1, ten samples at 24 kHz pass through unchanged.
INSTANTIATE_TEST_SUITE_P(Feed, ChunkTaking,
    ::testing::Values(
        ChunkCase { "mono 16 kHz, 200 ms", 1, 16000, 3200, 4800, 0 },
        ChunkCase { "stereo 48 kHz with an odd sample kept", 2, 48000, 19201, 4800, 1 },
        ChunkCase { "one 48 kHz frame gives no 24 kHz sample and is lost", 1, 48000, 1, 0, 0 },
        ChunkCase { "no whole frame", 2, 48000, 1, 0, 1 },
        ChunkCase { "channel count 0 counts as 1", 0, 24000, 10, 10, 0 }));

// Pins the exact wire text. "audio" is padded standard base64 of each sample's two bytes, low byte
// first, and "samples" counts samples, not bytes. A negative value and the largest int16 make sign
// and byte order visible in the text.
TEST(Feed, ChunkPayloadIsPaddedStandardBase64OfLittleEndianSamples)
{
    std::vector<std::int16_t> samples { 1, -2, 0x7fff };
    Json payload = cloud_audio_chunk_payload(samples);
    EXPECT_EQ(payload.dump(), R"({"audio":"AQD+//9/","samples":3})");
}

// A stop with Send, issued before any periodic tick, must still flush the whole buffer: 1600
// samples at 16 kHz become 1600 × 24000 / 16000 = 2400.
TEST(Feed, AStopRightAfterTheStartSendsEverythingAsTheLastChunk)
{
    RecordingApp app;
    auto buffer = std::make_shared<SharedCaptureBuffer>();
    **buffer->lock() = std::vector<std::int16_t>(1600, 5);
    auto feed = CloudAudioFeed::start(app, buffer, 16000, 1);
    ASSERT_TRUE(feed);
    (*feed)->stop(FinalChunk::Send);
    EXPECT_EQ(emitted_samples(app), 2400u);
    // The end mark comes last, after every sample.
    auto chunks = app.named("cloud-audio-chunk");
    ASSERT_GE(chunks.size(), 2u);
    // The end mark carries no audio and zero samples. Only it may hold "last", so the page can
    // tell the end apart from an ordinary chunk.
    EXPECT_EQ(chunks.back().payload.dump(), R"({"audio":"","samples":0,"last":true})");
    for (std::size_t i = 0; i + 1 < chunks.size(); ++i)
        EXPECT_FALSE(chunks[i].payload.contains("last"));
}

// A stop with Drop emits nothing, not even the end mark, and leaves the 1600 unsent samples in the
// buffer rather than clearing them.
TEST(Feed, ACancelledFeedSendsNoLastChunk)
{
    RecordingApp app;
    auto buffer = std::make_shared<SharedCaptureBuffer>();
    **buffer->lock() = std::vector<std::int16_t>(1600, 5);
    auto feed = CloudAudioFeed::start(app, buffer, 16000, 1);
    ASSERT_TRUE(feed);
    (*feed)->stop(FinalChunk::Drop);
    EXPECT_TRUE(app.named("cloud-audio-chunk").empty());
    EXPECT_EQ((*buffer->lock())->size(), 1600u);
}

// A cloud dictation over a scripted sound server, with the other features'
// interfaces recording what they were asked.
struct Rig final : MicrophoneTest, TargetCapture, TrayTooltip, OutputMute {
    // The backend is shared with the Microphone, so the test can script the server after the
    // microphone already holds it.
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    Microphone microphone { backend };
    RecordingApp app;
    HalvenorState state;
    Runtime runtime;
    CommandRegistry registry;
    // The rig passes itself for all four interfaces, so every request the feature makes to its
    // neighbours lands in `calls`.
    CloudDictationFeature feature { registry, microphone, { *this, *this, *this, *this } };
    CommandDispatcher dispatcher { registry, state, app, runtime };
    std::vector<std::string> calls;
    // The capture interface returns this target. Window 7 is what the start test finds stored as
    // the insertion target, and its title and executable become the start reply.
    std::optional<CapturedTarget> target = CapturedTarget { 7, 42, "Éditeur", "gedit", std::nullopt, "Éditeur" };

    // Sets one virtual microphone as both the default device and the only enumeration result, so
    // starting a capture has a device to open.
    Rig()
    {
        platform::AudioInputDevice mic { "tovrelin_mic", "Microphone virtuel" };
        backend->server->default_device = mic;
        backend->server->enumerations = { { mic } };
    }

    // Each override records a marker and otherwise succeeds, so a test can compare the whole
    // sequence of requests at once.
    Result<void> stop_microphone_test() override
    {
        calls.push_back("stop_microphone_test");
        return {};
    }
    std::optional<CapturedTarget> capture_foreground_target() override
    {
        calls.push_back("capture");
        return target;
    }
    FocusedApplication focused_application_of_target(CapturedTarget const& captured) override { return { captured.title, captured.executable }; }
    void set_tray_tooltip(std::string const& text) override { calls.push_back("tooltip:" + text); }
    void end_output_mute_or_notify(AppHandle&) override { calls.push_back("end_mute"); }

    // Through the real dispatcher, as the page calls it.
    Reply call(std::string name)
    {
        // The promise is held by shared ownership in the responder, so it stays valid whenever the
        // reply arrives. The 30-second wait turns a reply that never comes into an exception
        // instead of a hung test.
        auto promise = std::make_shared<std::promise<Reply>>();
        auto answer = promise->get_future();
        auto responder = std::make_shared<Responder>([promise](Reply reply) { promise->set_value(std::move(reply)); });
        // The command gets an empty JSON object as arguments and names the "main" window as its
        // caller.
        dispatcher.dispatch(CommandCall { std::move(name), Payload(Json::object()), "main", responder });
        if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
            throw std::runtime_error("no answer");
        return answer.get();
    }

    // Delivers `blocks` blocks of 160 samples (10 ms at 16 kHz) to the stream.
    void deliver(int blocks)
    {
        // An ASSERT inside this void helper returns only from deliver. A refused delivery skips
        // the remaining blocks but does not by itself stop the calling test.
        for (int i = 0; i < blocks; ++i)
            ASSERT_TRUE(backend->server->deliver(std::vector<std::int16_t>(160, 800)));
    }
};

TEST(CloudDictationCommands, StartRecordsTheTargetAndStopSendsEveryCapturedFrame)
{
    Rig rig;
    (*rig.state.dictation_engine.lock())->last_audio = std::vector<std::int16_t>(16000, 1);

    auto started = rig.call("start_cloud_dictation");
    ASSERT_TRUE(started.ok) << started.json;
    // The reply is the focused application of the captured target, built from its title and
    // executable.
    EXPECT_EQ(started.json, R"({"name":"Éditeur","executable":"gedit"})");
    EXPECT_TRUE((*rig.state.cloud_dictation.lock())->running);
    EXPECT_FALSE((*rig.state.dictation_engine.lock())->last_audio) << "an earlier local recording would pass for this dictation's";
    EXPECT_EQ((*rig.state.insertion_target.lock())->value().window, 7u);
    // The state event is awaited because it may reach the app after the command's reply.
    ASSERT_TRUE(rig.app.wait_for("dictation-state"));
    EXPECT_EQ(rig.app.named("dictation-state")[0].payload.dump(), R"({"state":"recording","message":"Tovrelin enregistre"})");

    // 30 blocks of 160 samples are delivered and a first chunk is awaited. The 7 further blocks
    // come after it, so stop must flush audio that no tick has sent yet.
    rig.deliver(30);
    ASSERT_TRUE(rig.app.wait_for("cloud-audio-chunk"));
    rig.deliver(7);
    ASSERT_TRUE(rig.call("stop_cloud_dictation").ok);
    // 37 blocks of 160 samples at 16 kHz: every one reached the page before the answer.
    EXPECT_EQ(emitted_samples(rig.app), 37u * 240u);
    EXPECT_FALSE((*rig.state.cloud_dictation.lock())->running);
    EXPECT_TRUE(rig.backend->server->wait_for_no_stream_alive());
    // Start stops the microphone test and captures the target before setting the recording
    // tooltip. Stop ends the output mute and then sets the ready tooltip.
    EXPECT_EQ(rig.calls, (std::vector<std::string> { "stop_microphone_test", "capture", "tooltip:Tovrelin — enregistre", "end_mute", "tooltip:Tovrelin — prêt à dicter" }));
}

TEST(CloudDictationCommands, CancelDropsTheAudioNotYetSent)
{
    Rig rig;
    ASSERT_TRUE(rig.call("start_cloud_dictation").ok);
    rig.deliver(30);
    ASSERT_TRUE(rig.app.wait_for("cloud-audio-chunk"));
    std::size_t const before = rig.app.named("cloud-audio-chunk").size();
    {
        // cancel_cloud_dictation is called while the test holds the cloud slot's lock. The guard
        // is released at the closing brace, before the slot is locked again below.
        auto cloud = rig.state.cloud_dictation.lock();
        rig.feature.stop().cancel_cloud_dictation(**cloud);
    }
    auto const after = rig.app.named("cloud-audio-chunk").size();
    // One more chunk is tolerated for a tick that was already emitting when the cancel came.
    EXPECT_LE(after, before + 1) << "at most a tick already under way";
    EXPECT_FALSE((*rig.state.cloud_dictation.lock())->running);
    EXPECT_TRUE(rig.backend->server->wait_for_no_stream_alive());
}

TEST(CloudDictationCommands, StopWithNothingRunningSucceedsTwice)
{
    Rig rig;
    // Stopping with nothing running succeeds and stays harmless on repeat: no event is emitted and
    // the slot stays idle.
    ASSERT_TRUE(rig.call("stop_cloud_dictation").ok);
    ASSERT_TRUE(rig.call("stop_cloud_dictation").ok);
    EXPECT_TRUE(rig.app.events().empty());
    EXPECT_FALSE((*rig.state.cloud_dictation.lock())->running);
}

TEST(CloudDictationCommands, ASecondStartLeavesTheRunningOneAlone)
{
    Rig rig;
    ASSERT_TRUE(rig.call("start_cloud_dictation").ok);
    auto second = rig.call("start_cloud_dictation");
    EXPECT_FALSE(second.ok);
    // The second start is refused with dictationAlreadyRunning, and the server still accepts a
    // delivery, which shows the first stream was left open.
    EXPECT_EQ(second.json, R"({"code":"dictationAlreadyRunning","message":"Une dictée est déjà en cours."})");
    EXPECT_TRUE((*rig.state.cloud_dictation.lock())->running);
    EXPECT_TRUE(rig.backend->server->deliver(std::vector<std::int16_t>(160, 1))) << "the first capture still runs";
    ASSERT_TRUE(rig.call("stop_cloud_dictation").ok);
}

// One refused start. `arrange` puts the state into a conflicting condition before the command, and
// `expected` is the exact error reply.
struct Refusal {
    char const* name;
    std::function<void(HalvenorState&)> arrange;
    AppError expected;
};

void PrintTo(Refusal const& refusal, std::ostream* out) { *out << refusal.name; }

class StartRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(StartRefusals, RefusesBeforeAnyCaptureAndKeepsTheTarget)
{
    Rig rig;
    GetParam().arrange(rig.state);
    auto started = rig.call("start_cloud_dictation");
    EXPECT_FALSE(started.ok);
    EXPECT_EQ(started.json, GetParam().expected.to_json_text());
    // An enumeration count of 0 shows the refusal came before the microphone was ever asked for
    // devices.
    EXPECT_EQ(rig.backend->server->enumeration_count, 0) << "no capture started";
    EXPECT_TRUE(rig.app.named("dictation-state").empty());
    // Unless the record is poisoned, the insertion target must still be empty, because a refused
    // start captures no target.
    if (!rig.state.insertion_target.is_poisoned()) {
        EXPECT_FALSE(**rig.state.insertion_target.lock());
    }
}

// Shared by every poisoned-record refusal and by the poisoned stop.
AppError const EngineUnavailable = app_error("dictationEngineUnavailable", "Le moteur de dictée est indisponible.");

// Several rows set two conditions, so the expected error shows which check comes first. An
// installation in progress beats a running local engine, a running local engine beats a meeting
// being finalised, and finalising beats a running cloud dictation. Each poisoned record gives
// EngineUnavailable.
INSTANTIATE_TEST_SUITE_P(CloudDictationCommands, StartRefusals,
    ::testing::Values(
        Refusal { "installation", [](HalvenorState& s) { s.whisper_installing = true; (*s.dictation_engine.lock())->running = true; },
            unknown_error("L’installation de Whisper est en cours. Attendez sa fin avant de dicter.") },
        Refusal { "local dictation", [](HalvenorState& s) { (*s.dictation_engine.lock())->running = true; s.meeting_finalizing = true; },
            app_error("dictationAlreadyRunning", "Une dictée locale est déjà en cours.") },
        Refusal { "meeting being finalised", [](HalvenorState& s) { s.meeting_finalizing = true; (*s.cloud_dictation.lock())->running = true; },
            app_error("meetingRecordingInProgress", "Une réunion est en cours d’enregistrement ou de finalisation.") },
        Refusal { "meeting recording", [](HalvenorState& s) { (*s.meeting_capture.lock())->active = true; },
            app_error("meetingRecordingInProgress", "Une réunion est en cours d’enregistrement ou de finalisation.") },
        Refusal { "poisoned engine record", [](HalvenorState& s) { poison(s.dictation_engine); }, EngineUnavailable },
        Refusal { "poisoned meeting record", [](HalvenorState& s) { poison(s.meeting_capture); }, EngineUnavailable },
        Refusal { "poisoned cloud slot", [](HalvenorState& s) { poison(s.cloud_dictation); }, EngineUnavailable }));

// Here the capture has already started when the target cannot be stored. The start must undo it:
// the slot is not running and no stream is left alive.
TEST(CloudDictationCommands, APoisonedInsertionTargetEndsTheCaptureJustStarted)
{
    Rig rig;
    poison(rig.state.insertion_target);
    auto started = rig.call("start_cloud_dictation");
    EXPECT_FALSE(started.ok);
    EXPECT_NE(started.json.find("insertionTargetUnavailable"), std::string::npos) << started.json;
    EXPECT_FALSE((*rig.state.cloud_dictation.lock())->running);
    EXPECT_TRUE(rig.backend->server->wait_for_no_stream_alive());
}

// A poisoned slot makes stop report the engine unavailable instead of treating it as nothing
// running.
TEST(CloudDictationCommands, APoisonedSlotRefusesTheStop)
{
    Rig rig;
    poison(rig.state.cloud_dictation);
    auto stopped = rig.call("stop_cloud_dictation");
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.json, EngineUnavailable.to_json_text());
}

}
}
