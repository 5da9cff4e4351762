/*
 * Runs system audio capture against a scripted loopback backend. FakeBackend opens a FakeDevice,
 * whose start hands the capture's callbacks to a shared Feed. The test then pushes data, holes and
 * errors into those callbacks. Feed counts opens and live streams under its mutex and signals its
 * condition variable, so a test can wait for the capture thread to open or close. The cases cover
 * refused starts, a server that never answers, conversion and draining at stop, silence kept in
 * time, late samples, and failures after the start.
 */
#include "system_audio/system_audio_capture.h"

#include "support/poison.h"
#include "support/recording_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace tovrelin::system_audio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The loopback's far side: what the test plays into the running stream.
struct Feed {
    std::mutex mutex;
    std::condition_variable changed;
    // Set while a stream runs and cleared when it is destroyed, so play, hole and fail after the
    // stop do nothing.
    std::optional<platform::LoopbackCallbacks> callbacks;
    int streams_alive = 0;
    int opens = 0;

    void play(std::vector<std::uint8_t> const& bytes)
    {
        std::lock_guard lock(mutex);
        // The callback runs while the feed mutex is held. The stream's destructor clears the
        // callbacks under the same mutex, so a callback never overlaps the teardown.
        if (callbacks)
            callbacks->on_data(bytes);
    }
    void hole(std::size_t bytes)
    {
        std::lock_guard lock(mutex);
        if (callbacks)
            callbacks->on_hole(bytes);
    }
    void fail(std::string const& text)
    {
        std::lock_guard lock(mutex);
        if (callbacks)
            callbacks->on_error(text);
    }
    // The predicate is checked under the feed mutex; the wait gives false after 10 seconds.
    bool wait_until(std::function<bool()> done)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, done);
    }
};

class FakeStream final : public platform::LoopbackStream {
public:
    explicit FakeStream(std::shared_ptr<Feed> feed)
        : m_feed(std::move(feed))
    {
    }
    // Clears the callbacks, counts the stream down and wakes waiters. The abandoned-thread test
    // waits for exactly this.
    ~FakeStream() override
    {
        std::lock_guard lock(m_feed->mutex);
        m_feed->callbacks.reset();
        --m_feed->streams_alive;
        m_feed->changed.notify_all();
    }

private:
    std::shared_ptr<Feed> m_feed;
};

class FakeDevice final : public platform::LoopbackDevice {
public:
    FakeDevice(std::shared_ptr<Feed> feed, platform::LoopbackFormat format, std::optional<std::string> start_failure)
        : m_feed(std::move(feed))
        , m_format(format)
        , m_start_failure(std::move(start_failure))
    {
    }
    platform::LoopbackFormat format() const override { return m_format; }
    Result<std::unique_ptr<platform::LoopbackStream>, std::string> start(platform::LoopbackCallbacks callbacks) override
    {
        // A refused start returns before touching the feed, so streams_alive stays at 0.
        if (m_start_failure)
            return *m_start_failure;
        std::lock_guard lock(m_feed->mutex);
        m_feed->callbacks = std::move(callbacks);
        ++m_feed->streams_alive;
        m_feed->changed.notify_all();
        return std::unique_ptr<platform::LoopbackStream>(std::make_unique<FakeStream>(m_feed));
    }

private:
    std::shared_ptr<Feed> m_feed;
    platform::LoopbackFormat m_format;
    std::optional<std::string> m_start_failure;
};

class FakeBackend final : public platform::LoopbackBackend {
public:
    std::shared_ptr<Feed> feed = std::make_shared<Feed>();
    // Tag 3, 32 bits, stereo, 48 kHz: the float frames that stereo_float_frames produces.
    platform::LoopbackFormat format { 3, 32, 2, 48000 };
    std::optional<platform::LoopbackError> open_failure;
    std::optional<std::string> start_failure;
    // Holds the open until released: a sound server that never answers.
    bool wedged = false;

    // wedged is changed under the feed mutex, so the blocked open sees it when it is woken.
    void release()
    {
        std::lock_guard lock(feed->mutex);
        wedged = false;
        feed->changed.notify_all();
    }

    Result<std::unique_ptr<platform::LoopbackDevice>, platform::LoopbackError> open_default_output() override
    {
        {
            std::unique_lock lock(feed->mutex);
            // The open is counted and announced before it blocks, so a test can tell the open was
            // reached even while it hangs.
            ++feed->opens;
            feed->changed.notify_all();
            feed->changed.wait(lock, [&] { return !wedged; });
        }
        // A configured open failure is returned only after the wedge is released.
        if (open_failure)
            return *open_failure;
        return std::unique_ptr<platform::LoopbackDevice>(std::make_unique<FakeDevice>(feed, format, start_failure));
    }
};

// frames × 2 samples of one value, eight bytes per frame.
std::vector<std::uint8_t> stereo_float_frames(std::size_t frames, float value)
{
    std::vector<float> samples(frames * 2, value);
    std::vector<std::uint8_t> bytes(samples.size() * 4);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

std::vector<std::int16_t> contents(SharedCaptureBuffer& buffer)
{
    // Gives an empty vector when with_locked yields no value.
    return buffer.with_locked([](auto& samples) { return samples; }).value_or(std::vector<std::int16_t> {});
}

// A start far in the future: no silence is ever due, so the buffer holds
// exactly what was played.
SystemAudioRequest request_for(std::shared_ptr<FakeBackend> backend, std::shared_ptr<SharedCaptureBuffer> buffer, test::RecordingApp& app, Clock::time_point start = Clock::now() + 24h)
{
    return SystemAudioRequest { std::move(backend), std::move(buffer), start, &app, {} };
}

struct StartFailure {
    char const* name;
    std::optional<platform::LoopbackError> open_failure;
    platform::LoopbackFormat format;
    std::optional<std::string> start_failure;
    char const* code;
    char const* detail;
};

void PrintTo(StartFailure const& c, std::ostream* out) { *out << c.name; }

class SystemAudioStartFailure : public testing::TestWithParam<StartFailure> {};

// A failed start must report the expected code and detail, leave no live stream and emit no event.
TEST_P(SystemAudioStartFailure, ReachesTheStarterAndLeavesNoStream)
{
    StartFailure const& c = GetParam();
    auto backend = std::make_shared<FakeBackend>();
    backend->open_failure = c.open_failure;
    backend->format = c.format;
    backend->start_failure = c.start_failure;
    test::RecordingApp app;
    auto started = start_system_audio_capture(request_for(backend, std::make_shared<SharedCaptureBuffer>(), app));
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().code, c.code);
    EXPECT_EQ(started.error().detail, std::optional<std::string>(c.detail));
    EXPECT_EQ(backend->feed->streams_alive, 0);
    EXPECT_EQ(app.count(), 0u);
}

// The backend's two failure kinds map to their own codes with the detail passed through. The 8-bit
// format is refused by the format check, and a refused stream start becomes a capture failure with
// the backend's text.
INSTANTIATE_TEST_SUITE_P(Failures, SystemAudioStartFailure,
    testing::Values(StartFailure { "no_output", platform::LoopbackError { platform::LoopbackFailure::NoOutputDevice, "no default sink" }, { 3, 32, 2, 48000 }, std::nullopt, "systemAudioNoOutputDevice", "no default sink" },
        StartFailure { "server_refuses", platform::LoopbackError { platform::LoopbackFailure::CaptureFailed, "pa_context_connect: refused" }, { 3, 32, 2, 48000 }, std::nullopt, "systemAudioCaptureFailed", "pa_context_connect: refused" },
        StartFailure { "eight_bit_format", std::nullopt, { 1, 8, 2, 48000 }, std::nullopt, "systemAudioFormatUnsupported", "étiquette 1, 8 bits" },
        StartFailure { "stream_refused", std::nullopt, { 3, 32, 2, 48000 }, std::string("pa_stream_connect_record: busy"), "systemAudioCaptureFailed", "pa_stream_connect_record: busy" }),
    [](auto const& param_info) { return std::string(param_info.param.name); });

TEST(SystemAudioCapture, ASoundServerThatNeverAnswersFailsTheStartInTimeAndTheThreadEndsOnItsOwn)
{
    auto backend = std::make_shared<FakeBackend>();
    backend->wedged = true;
    test::RecordingApp app;
    auto request = request_for(backend, std::make_shared<SharedCaptureBuffer>(), app);
    // The open blocks while wedged, so the start gives up after 200 ms while the capture thread is
    // still waiting.
    request.timings.start_timeout = 200ms;
    auto started = start_system_audio_capture(request);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().code, "systemAudioCaptureFailed");

    // When the server answers at last, the abandoned thread closes what it
    // opened instead of recording for nobody.
    backend->release();
    // Passes once the single open has returned and no stream is live or holds callbacks.
    EXPECT_TRUE(backend->feed->wait_until([&] { return backend->feed->opens == 1 && backend->feed->streams_alive == 0 && !backend->feed->callbacks; }));
}

TEST(SystemAudioCapture, ConvertsWhatPlaysAndDrainsItAtTheStop)
{
    auto backend = std::make_shared<FakeBackend>();
    auto buffer = std::make_shared<SharedCaptureBuffer>();
    test::RecordingApp app;
    auto started = start_system_audio_capture(request_for(backend, buffer, app));
    ASSERT_TRUE(started) << started.error().debug();
    // Both channels at 0.25 average to 0.25, and 0.25 × 32767 = 8191.75 truncates to 8191. The
    // 4800 frames give 1600 such samples.
    for (int packet = 0; packet < 10; ++packet)
        backend->feed->play(stereo_float_frames(480, 0.25F));
    backend->feed->hole(480 * 8); // 480 frames of two float samples
    // No failure gives nullopt. The stop also delivers what was converted and destroys the stream.
    EXPECT_EQ((*started)->stop(), std::nullopt);

    std::vector<std::int16_t> const samples = contents(*buffer);
    // 5,280 frames at 48 kHz give 1,760 samples, the last frame waiting for
    // the next packet.
    ASSERT_EQ(samples.size(), 1760u);
    EXPECT_TRUE(std::all_of(samples.begin(), samples.begin() + 1600, [](std::int16_t s) { return s == 8191; }));
    EXPECT_EQ(samples.back(), 0);
    EXPECT_EQ(backend->feed->streams_alive, 0);
    // A second stop gives nullopt again.
    EXPECT_EQ((*started)->stop(), std::nullopt);
}

TEST(SystemAudioCapture, KeepsTheTrackInTimeWhileNothingPlays)
{
    auto backend = std::make_shared<FakeBackend>();
    auto buffer = std::make_shared<SharedCaptureBuffer>();
    test::RecordingApp app;
    // Ten seconds into the meeting and nothing played yet.
    auto started = start_system_audio_capture(request_for(backend, buffer, app, Clock::now() - 10s));
    ASSERT_TRUE(started) << started.error().debug();
    auto const deadline = Clock::now() + 10s;
    while (contents(*buffer).size() < 152000 && Clock::now() < deadline)
        std::this_thread::yield();
    (void)(*started)->stop();
    std::vector<std::int16_t> const samples = contents(*buffer);
    EXPECT_GE(samples.size(), 152000u);
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; }));
}

TEST(SystemAudioCapture, SamplesLateByMoreThanHalfASecondTakeThePlaceOfTheSilenceFilledForThem)
{
    auto backend = std::make_shared<FakeBackend>();
    auto buffer = std::make_shared<SharedCaptureBuffer>();
    test::RecordingApp app;
    // A second into the meeting and nothing has arrived: the track is filled.
    auto started = start_system_audio_capture(request_for(backend, buffer, app, Clock::now() - 1s));
    ASSERT_TRUE(started) << started.error().debug();
    auto const deadline = Clock::now() + 10s;
    // Waits until the filler has covered the missing second.
    while (contents(*buffer).size() < 16000 && Clock::now() < deadline)
        std::this_thread::yield();
    // Then that second arrives at once, as a monitor held back by load gives it.
    for (int packet = 0; packet < 100; ++packet)
        backend->feed->play(stereo_float_frames(480, 0.25F));
    EXPECT_EQ((*started)->stop(), std::nullopt);
    std::vector<std::int16_t> const samples = contents(*buffer);
    auto const sound = std::find(samples.begin(), samples.end(), std::int16_t(8191));
    ASSERT_NE(sound, samples.end());
    // What silence stays is the time since the fill, far less than the fill.
    EXPECT_LT(sound - samples.begin(), 8000);
    // Every one of the second's 16000 samples is kept.
    EXPECT_EQ(std::count(sound, samples.end(), std::int16_t(8191)), 16000);
}

TEST(SystemAudioCapture, AFailureDuringTheMeetingIsToldOnceKeptForTheStopAndKeepsTheSamples)
{
    auto backend = std::make_shared<FakeBackend>();
    auto buffer = std::make_shared<SharedCaptureBuffer>();
    test::RecordingApp app;
    auto started = start_system_audio_capture(request_for(backend, buffer, app));
    ASSERT_TRUE(started) << started.error().debug();
    // 4801 frames give 1600 samples of 16383: positions 0 to 4797 in steps of 3, with frame 4800
    // held as the last frame.
    backend->feed->play(stereo_float_frames(4801, 0.5F));
    backend->feed->fail("the sound server ended the stream");
    // The event is emitted from the capture thread, so the test waits for it.
    ASSERT_TRUE(app.wait_for("meeting-capture-failed"));

    auto const failure = (*started)->stop();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, "systemAudioCaptureFailed");
    EXPECT_EQ(failure->detail, std::optional<std::string>("the sound server ended the stream"));
    // The samples converted before the failure stay in the buffer.
    EXPECT_EQ(contents(*buffer).size(), 1600u);
    ASSERT_EQ(app.named("meeting-capture-failed").size(), 1u);
    // The event carries the same error that the stop returns.
    EXPECT_EQ(app.named("meeting-capture-failed")[0].payload, failure->to_json());
}

TEST(SystemAudioCapture, ABufferWhoseHolderFailedFailsTheCaptureInsteadOfDroppingSamples)
{
    auto backend = std::make_shared<FakeBackend>();
    auto buffer = std::make_shared<SharedCaptureBuffer>();
    test::RecordingApp app;
    auto started = start_system_audio_capture(request_for(backend, buffer, app));
    ASSERT_TRUE(started) << started.error().debug();
    // Poisoned after the start: the next packet finds the buffer's holder failed, and the capture
    // reports that instead of dropping the samples.
    test::poison(*buffer);
    backend->feed->play(stereo_float_frames(4801, 0.5F));
    ASSERT_TRUE(app.wait_for("meeting-capture-failed"));
    auto const failure = (*started)->stop();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, "systemAudioCaptureFailed");
}

}
}
