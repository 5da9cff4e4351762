/*
 * Drives start_microphone_capture against a FakeBackend whose server each test scripts, to check
 * several behaviours. Capture reports the device's own rate and channel count, and appends
 * delivered blocks to a shared buffer until stop. Unsigned and float blocks are converted to
 * 16-bit samples, while other formats and each failing start step are refused with a specific
 * AppError. Stuck starts and stops are bounded by CaptureTimings, and stream errors or stalls are
 * reported once through the request's failure callback. Each test builds a Rig, which owns the
 * fake backend, the buffer and the collected failures, so that after stop the test can compare
 * buffer contents and the server's streams_alive count.
 */
#include "microphone/microphone_capture.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace tovrelin;
using namespace tovrelin::testing_audio;
using platform::AudioInputDevice;
using platform::SampleFormat;

namespace tovrelin::platform {

// For the case names in test logs; found by argument-dependent lookup.
void PrintTo(SampleFormat format, std::ostream* out)
{
    *out << sample_format_name(format);
}

}

namespace {

// The single device the Rig's server offers as its default; its id is also the key under which the
// Rig stores the device configuration.
AudioInputDevice const Mic { "tovrelin_mic", "Microphone virtuel" };

// Per-test fixture: a fresh fake backend and capture buffer, plus the failures reported through
// the request callback, which may arrive from the capture's side and are therefore guarded by
// failures_mutex.
struct Rig {
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    std::shared_ptr<SharedCaptureBuffer> buffer = std::make_shared<SharedCaptureBuffer>();
    std::vector<AppError> failures;
    std::mutex failures_mutex;

    // The default is 16 kHz mono 16-bit; tests that need another device format pass their own,
    // which the fake server returns for Mic.
    Rig(platform::AudioStreamConfig config = { 16000, 1, SampleFormat::I16 })
    {
        backend->server->default_device = Mic;
        backend->server->configs[Mic.id] = config;
    }

    // Builds a request on the Rig's backend and buffer with an optional meter; the failure
    // callback captures this, so the Rig must outlive the capture. The brace fields left empty
    // take their defaults.
    CaptureRequest request(std::shared_ptr<audio::SpeechMeter> meter = nullptr, CaptureTimings timings = {})
    {
        return CaptureRequest { backend, {}, buffer, std::move(meter), [this](AppError const& e) {
                                   std::lock_guard lock(failures_mutex);
                                   failures.push_back(e);
                               },
            timings, {}, {} };
    }

    // Copies the buffer under its lock; when with_locked gives no value the result is an empty
    // vector, so that case reads as no samples.
    std::vector<std::int16_t> samples()
    {
        return buffer->with_locked([](auto& s) { return s; }).value_or(std::vector<std::int16_t>());
    }

    // Locked because the failure callback may still be appending from the capture's side.
    std::size_t failure_count()
    {
        std::lock_guard lock(failures_mutex);
        return failures.size();
    }
};

// The 48 kHz stereo device format is passed through untouched: the six delivered samples come back
// exactly as delivered, and the meter learns the same rate and channels. The test drops its own
// meter pointer right after starting, so the weak reference shows whether stop lets go of the last
// holder.
TEST(MicrophoneCapture, ReportsDeviceFormatAndStoresSamplesUnconverted)
{
    Rig rig({ 48000, 2, SampleFormat::I16 });
    auto meter = std::make_shared<audio::SpeechMeter>();
    std::weak_ptr<audio::SpeechMeter> meter_reference = meter;
    auto capture = start_microphone_capture(rig.request(meter));
    meter.reset();
    ASSERT_TRUE(capture) << capture.error().debug();
    EXPECT_EQ((*capture)->sample_rate_hz(), 48000u);
    EXPECT_EQ((*capture)->channels(), 2);
    {
        auto live = meter_reference.lock();
        ASSERT_TRUE(live);
        EXPECT_EQ(live->state().sample_rate_hz, 48000u);
        EXPECT_EQ(live->state().channels, 2);
    }

    // Blocks of 4 and 2 samples are appended in delivery order, giving six samples in all.
    ASSERT_TRUE(rig.backend->server->deliver(std::vector<std::int16_t> { 1, -2, 3, -4 }));
    ASSERT_TRUE(rig.backend->server->deliver(std::vector<std::int16_t> { 5, 6 }));
    (*capture)->stop();
    EXPECT_EQ(rig.samples(), (std::vector<std::int16_t> { 1, -2, 3, -4, 5, 6 }));
    // The stream is released and with it the only reference to the meter.
    EXPECT_EQ(rig.backend->server->streams_alive, 0);
    EXPECT_TRUE(meter_reference.expired());
    // Nothing is appended after the stop.
    EXPECT_FALSE(rig.backend->server->deliver(std::vector<std::int16_t> { 9 }));
    EXPECT_EQ(rig.samples().size(), 6u);
}

// U16 is shifted by 32768, so 0, 32768 and 65535 become -32768, 0 and 32767. F32 is scaled and
// clamped: 1.5 saturates to 32767, and -1.0 gives -32767 rather than -32768.
TEST(MicrophoneCapture, ConvertsUnsignedAndFloatBlocks)
{
    {
        Rig rig({ 16000, 1, SampleFormat::U16 });
        auto capture = start_microphone_capture(rig.request());
        ASSERT_TRUE(capture);
        rig.backend->server->deliver(std::vector<std::uint16_t> { 0, 32768, 65535 });
        (*capture)->stop();
        EXPECT_EQ(rig.samples(), (std::vector<std::int16_t> { -32768, 0, 32767 }));
    }
    {
        Rig rig({ 16000, 1, SampleFormat::F32 });
        auto meter = std::make_shared<audio::SpeechMeter>();
        auto capture = start_microphone_capture(rig.request(meter));
        ASSERT_TRUE(capture);
        rig.backend->server->deliver(std::vector<float> { 1.5f, -1.0f, 0.0f });
        // 3 + 2045 makes 2048 samples in all; both the clamped 1.5 and the run of -1.0 have
        // magnitude 32767, the peak the meter must report.
        rig.backend->server->deliver(std::vector<float>(2045, -1.0f));
        EXPECT_EQ(meter->state().peak, 32767); // the meter got the same samples
        (*capture)->stop();
        auto samples = rig.samples();
        ASSERT_EQ(samples.size(), 2048u);
        EXPECT_EQ(std::vector<std::int16_t>(samples.begin(), samples.begin() + 3), (std::vector<std::int16_t> { 32767, -32767, 0 }));
    }
}

// Parameterised over the formats the capture does not convert; I16, U16 and F32 are the ones
// accepted above.
class UnsupportedFormat : public testing::TestWithParam<SampleFormat> {};

// A refused format must leave no stream open, and the error detail carries the format's name.
TEST_P(UnsupportedFormat, IsRefusedWithItsName)
{
    Rig rig({ 48000, 2, GetParam() });
    auto capture = start_microphone_capture(rig.request());
    ASSERT_FALSE(capture);
    EXPECT_EQ(capture.error(), app_error_with_detail("microphoneFormatUnsupported", "Format microphone non pris en charge", platform::sample_format_name(GetParam())));
    EXPECT_EQ(rig.backend->server->streams_alive, 0);
}

// Test names come from sample_format_name, so each case is named after its format.
INSTANTIATE_TEST_SUITE_P(Formats, UnsupportedFormat,
    testing::Values(SampleFormat::I8, SampleFormat::I32, SampleFormat::I64, SampleFormat::U8, SampleFormat::U32, SampleFormat::U64, SampleFormat::F64),
    [](auto const& p) { return std::string(platform::sample_format_name(p.param)); });

// One start-failure case: a name for the test log, a change to the fake server that makes one step
// fail, and the AppError that step must produce.
struct StartFailure {
    char const* name;
    std::function<void(FakeServer&)> arrange;
    AppError expected;
};

void PrintTo(StartFailure const& value, std::ostream* out)
{
    *out << value.name;
}

class StartFailures : public testing::TestWithParam<StartFailure> {};

// Whatever step fails, the error comes back from the start call itself and no stream is left
// alive.
TEST_P(StartFailures, AnswerTheirError)
{
    Rig rig;
    GetParam().arrange(*rig.backend->server);
    auto capture = start_microphone_capture(rig.request());
    ASSERT_FALSE(capture);
    EXPECT_EQ(capture.error(), GetParam().expected);
    EXPECT_EQ(rig.backend->server->streams_alive, 0);
}

// A missing default device and a refused connection both map to microphoneUnavailable with no
// detail; the later steps carry the server's own text as detail, and each has its own code for
// configuration, stream building and stream starting.
INSTANTIATE_TEST_SUITE_P(Table, StartFailures,
    testing::Values(
        StartFailure { "NoDefaultDevice", [](FakeServer& s) { s.default_device.reset(); }, app_error("microphoneUnavailable", "Aucun microphone Linux n’est disponible. Vérifiez Paramètres → Son → Entrée, puis que le serveur de son (PulseAudio ou PipeWire) voit votre microphone.") },
        StartFailure { "ServerUnreachable", [](FakeServer& s) { s.connect_error = "Connection refused"; }, app_error("microphoneUnavailable", "Aucun microphone Linux n’est disponible. Vérifiez Paramètres → Son → Entrée, puis que le serveur de son (PulseAudio ou PipeWire) voit votre microphone.") },
        StartFailure { "ConfigurationUnreadable", [](FakeServer& s) { s.default_device = AudioInputDevice { "vanished", std::nullopt }; }, app_error_with_detail("microphoneConfigurationFailed", "Configuration du microphone impossible", "no source named vanished") },
        StartFailure { "StreamNotBuilt", [](FakeServer& s) { s.build_error = "pa_stream_new: Invalid argument"; }, app_error_with_detail("microphoneCaptureFailed", "Capture du microphone impossible", "pa_stream_new: Invalid argument") },
        StartFailure { "StreamNotStarted", [](FakeServer& s) { s.start_error = "pa_stream_connect_record: No such entity"; }, app_error_with_detail("microphoneStartFailed", "Démarrage du microphone impossible", "pa_stream_connect_record: No such entity") }),
    [](auto const& p) { return std::string(p.param.name); });

// With start_hangs set, the server never answers the start, so the capture must give up after
// start_timeout (200 ms) and report microphoneStartFailed; the 5 s limit only checks that the wait
// is bounded, leaving room for a slow machine.
TEST(MicrophoneCapture, StuckServerAnswersStartFailedWithinTheBound)
{
    Rig rig;
    rig.backend->server->start_hangs = true;
    CaptureTimings timings;
    timings.start_timeout = 200ms;
    auto const begin = std::chrono::steady_clock::now();
    auto capture = start_microphone_capture(rig.request(nullptr, timings));
    auto const waited = std::chrono::steady_clock::now() - begin;
    ASSERT_FALSE(capture);
    EXPECT_EQ(capture.error().code, "microphoneStartFailed");
    EXPECT_LT(waited, 5s);
    // When the server finally answers, the abandoned thread releases its stream.
    rig.backend->server->unblock_start();
    EXPECT_TRUE(rig.backend->server->wait_for_no_stream_alive());
}

// A hanging release must not hold stop beyond stop_timeout; release_hangs is set only after the
// start, so the start itself succeeds.
TEST(MicrophoneCapture, StuckReleaseDoesNotHangTheStop)
{
    Rig rig;
    CaptureTimings timings;
    timings.stop_timeout = 200ms;
    auto capture = start_microphone_capture(rig.request(nullptr, timings));
    ASSERT_TRUE(capture);
    rig.backend->server->release_hangs = true;
    auto const begin = std::chrono::steady_clock::now();
    (*capture)->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
    rig.backend->server->unblock_start();
    // The stream must eventually be released once the server is let go, so no stream outlives the
    // Rig.
    EXPECT_TRUE(rig.backend->server->wait_for_no_stream_alive());
}

// The first stream error fills failure() and calls the callback; a second error and the stop that
// follows add nothing, so the callback count stays at one.
TEST(MicrophoneCapture, StreamErrorMarksCaptureFailedOnce)
{
    Rig rig;
    auto capture = start_microphone_capture(rig.request());
    ASSERT_TRUE(capture);
    EXPECT_FALSE((*capture)->failure());
    ASSERT_TRUE(rig.backend->server->fail_stream("Connection terminated"));
    // The callback runs on the capture's side, so the count is polled rather than read at once.
    ASSERT_TRUE(eventually([&] { return rig.failure_count() == 1; }));
    auto failure = (*capture)->failure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, app_error_with_detail("microphoneCaptureInterrupted", "La capture du microphone s’est interrompue.", "Connection terminated"));
    rig.backend->server->fail_stream("again");
    (*capture)->stop();
    EXPECT_EQ(rig.failure_count(), 1u);
}

// No block is ever delivered, so after 300 ms without data the capture reports itself interrupted,
// with the same code a stream error gives.
TEST(MicrophoneCapture, StalledStreamMarksCaptureFailed)
{
    Rig rig;
    CaptureTimings timings;
    timings.stall_timeout = 300ms;
    auto capture = start_microphone_capture(rig.request(nullptr, timings));
    ASSERT_TRUE(capture);
    ASSERT_TRUE(eventually([&] { return rig.failure_count() == 1; }));
    EXPECT_EQ((*capture)->failure()->code, "microphoneCaptureInterrupted");
    (*capture)->stop();
}

TEST(MicrophoneCapture, SteadyStreamStaysHealthy)
{
    Rig rig;
    CaptureTimings timings;
    // Well above the feeder's 10 ms period, so a loaded machine does not
    // make a steady stream look stalled.
    timings.stall_timeout = 1500ms;
    auto capture = start_microphone_capture(rig.request(nullptr, timings));
    ASSERT_TRUE(capture);
    {
        // Scoped so the feeder stops delivering before stop is called.
        Feeder feeder(rig.backend->server, std::vector<std::int16_t>(160, 7));
        // 160 samples times 200 blocks is 32000 samples, that is 2 s at 16 kHz.
        ASSERT_TRUE(eventually([&] { return rig.samples().size() >= 160u * 200; })); // ~2 s
    }
    (*capture)->stop();
    EXPECT_EQ(rig.failure_count(), 0u);
}

// Resetting the handle without calling stop must still release the stream; the release may happen
// later, hence the wait.
TEST(MicrophoneCapture, DroppedHandleEndsCaptureAlone)
{
    Rig rig;
    auto capture = start_microphone_capture(rig.request());
    ASSERT_TRUE(capture);
    capture->reset();
    EXPECT_TRUE(rig.backend->server->wait_for_no_stream_alive());
}

// stop is idempotent: two stops, then stop_microphone_capture on the moved handle, leave zero
// streams and raise nothing.
TEST(MicrophoneCapture, SecondStopDoesNothing)
{
    Rig rig;
    auto capture = start_microphone_capture(rig.request());
    ASSERT_TRUE(capture);
    (*capture)->stop();
    (*capture)->stop();
    stop_microphone_capture(std::move(*capture));
    EXPECT_EQ(rig.backend->server->streams_alive, 0);
}

}
