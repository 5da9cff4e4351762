// Against the PulseAudio server of the headless desktop (scripts/desktop-env):
// its pipe-fed virtual microphone is the default source.
#include "audio/speech_meter.h"
#include "microphone/device_choice.h"
#include "microphone/microphone_feature.h"
#include "platform/linux/pulse_audio.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace tovrelin;
using namespace tovrelin::testing_audio;
namespace fs = std::filesystem;

namespace {

// An unset variable reads as an empty string, which SetUp treats as missing.
std::string env(char const* name)
{
    char const* value = std::getenv(name);
    return value ? value : "";
}

// Runs a shell command and returns everything it printed on stdout; a failed popen gives an empty
// string, and the exit status is not checked.
std::string run_output(std::string const& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe))
        out += chunk;
    pclose(pipe);
    return out;
}

// Skips unless both TOVRELIN_MIC_QUEUE and PULSE_SERVER are set; each test gets a scratch
// directory named after the process id, removed in TearDown.
class PulseDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        if (env("TOVRELIN_MIC_QUEUE").empty() || env("PULSE_SERVER").empty())
            GTEST_SKIP() << "needs the headless desktop (scripts/desktop-env)";
        m_dir = fs::temp_directory_path() / ("tovrelin-pulse-test-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
    }

    void TearDown() override
    {
        // m_dir stays empty when SetUp skipped, so nothing is removed in that case.
        if (!m_dir.empty())
            fs::remove_all(m_dir);
    }

    // Speech as s16le 16 kHz mono samples.
    std::vector<std::int16_t> speech(std::string const& text)
    {
        // flite speaks the text into a WAV file and sox turns it into headerless signed 16-bit 16
        // kHz mono, so half the file size is the sample count; a failing command is recorded as a
        // test failure.
        fs::path const wav = m_dir / "speech.wav";
        fs::path const raw = m_dir / "speech.raw";
        std::string const command = "flite -voice kal16 -t '" + text + "' -o '" + wav.string() + "' && sox '" + wav.string() + "' -t raw -r 16000 -e signed -b 16 -c 1 '" + raw.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(raw, std::ios::binary);
        std::vector<std::int16_t> samples(fs::file_size(raw) / 2);
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
        return samples;
    }

    // Plays samples into the virtual microphone; the path of the "done" mark.
    fs::path play(std::vector<std::int16_t> const& samples, std::string const& name)
    {
        // Writing under a .tmp name and then renaming makes the .raw file appear in the queue
        // complete, so it is never read half written.
        fs::path const queue = env("TOVRELIN_MIC_QUEUE");
        fs::path const temp = queue / (name + ".raw.tmp");
        {
            std::ofstream out(temp, std::ios::binary);
            out.write(reinterpret_cast<char const*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
        }
        fs::rename(temp, queue / (name + ".raw"));
        return queue / (name + ".raw.done");
    }

    // A PulseAudio backend created fresh with each test fixture.
    std::shared_ptr<platform::AudioBackend> m_backend = platform::make_pulse_audio_backend();
    fs::path m_dir;
};

// The list must include the virtual source under its description, and no monitor source: neither
// the speaker monitor nor any id containing .monitor.
TEST_F(PulseDesktop, ListsTheVirtualMicrophoneAndNoMonitor)
{
    Microphone microphone(m_backend);
    auto list = microphone.list_input_devices();
    ASSERT_TRUE(list) << list.error().debug();
    bool found = false;
    for (Json const& device : *list) {
        std::string const id = device["id"].get<std::string>();
        EXPECT_NE(id, env("TOVRELIN_SPEAKER_MONITOR"));
        EXPECT_EQ(id.find(".monitor"), std::string::npos) << id;
        if (id == env("TOVRELIN_MIC_SOURCE")) {
            found = true;
            EXPECT_EQ(device["name"].get<std::string>(), "Microphone_virtuel");
        }
    }
    EXPECT_TRUE(found) << list->dump();
}

TEST_F(PulseDesktop, OrderPicksTheNamedDeviceThenTheDefault)
{
    // A second capture source for the length of this test.
    std::string const module = run_output("pactl load-module module-remap-source source_name=tovrelin_test_alt master=" + env("TOVRELIN_SPEAKER_MONITOR") + " source_properties=device.description=Micro_de_test");
    ASSERT_FALSE(module.empty());
    // Unloads the remap module on scope exit, even when an assertion returns early; pactl prints
    // the module index followed by a line break, which is cut off here.
    struct Unload {
        std::string module;
        ~Unload() { (void)std::system(("pactl unload-module " + module).c_str()); }
    } unload { module.substr(0, module.find_first_of("\r\n")) };

    auto connection = m_backend->connect();
    ASSERT_TRUE(connection) << connection.error();
    // The first listed id that exists wins, so the remapped source is chosen over the virtual
    // microphone.
    auto named = select_input_device({ "tovrelin_test_alt", env("TOVRELIN_MIC_SOURCE") }, connection->get());
    ASSERT_TRUE(named) << named.error().debug();
    EXPECT_EQ(named->id, "tovrelin_test_alt");
    EXPECT_EQ(named->name, "Micro_de_test");

    // Ids match only exactly: the differently cased name and the absent id both miss, so selection
    // falls back to the default source.
    auto fallback = select_input_device({ "Tovrelin_Test_Alt", "absent" }, connection->get());
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->id, env("TOVRELIN_MIC_SOURCE"));

    // A capture on the named source runs at that source's own format.
    Microphone microphone(m_backend);
    ASSERT_TRUE(microphone.set_microphone_order({ "tovrelin_test_alt" }));
    auto buffer = std::make_shared<SharedCaptureBuffer>();
    auto capture = microphone.start_capture(buffer);
    ASSERT_TRUE(capture) << capture.error().debug();
    // The capture's rate and channels must equal the chosen source's default input configuration.
    auto config = (*connection)->default_input_config(*named);
    ASSERT_TRUE(config);
    EXPECT_EQ((*capture)->sample_rate_hz(), config->sample_rate_hz);
    EXPECT_EQ((*capture)->channels(), config->channels);
    (*capture)->stop();
}

TEST_F(PulseDesktop, SpeechIsCapturedWithSpeechEnergyAndMetered)
{
    // More than one second of audio, that is more than 16000 samples at 16 kHz.
    auto const spoken = speech("The quick brown fox jumps over the lazy dog near the river bank.");
    ASSERT_GT(spoken.size(), 16000u);
    // The same audio metered offline, with the silence that follows it live
    // (so the hang-over frames count too).
    audio::SpeechMeter offline;
    offline.feed(spoken);
    // 32000 zero samples are 2 s of silence at 16 kHz.
    offline.feed(std::vector<std::int16_t>(32000, 0));
    double const offline_speech = offline.snapshot().speech_seconds;
    double const spoken_seconds = static_cast<double>(spoken.size()) / 16000.0;

    Microphone microphone(m_backend);
    RecordingApp app;
    auto buffer = std::make_shared<SharedCaptureBuffer>();
    auto capture = microphone.start_metered_capture(app, buffer);
    ASSERT_TRUE(capture) << capture.error().debug();
    EXPECT_EQ((*capture)->sample_rate_hz(), 16000u);
    EXPECT_EQ((*capture)->channels(), 1);

    // The name includes the process id so runs do not collide in the queue; playback has up to 20
    // s to finish.
    fs::path const done = play(spoken, "speech-" + std::to_string(getpid()));
    ASSERT_TRUE(eventually([&] { return fs::exists(done); }, 20s));
    // Speech has ended once the meter counts time since speech again.
    auto speech_over = [&] {
        auto events = app.named("dictation-signal");
        if (events.empty())
            return false;
        Json const& last = events.back().payload;
        // Speech counts as over when some speech was metered and more than 0.3 s have passed since
        // it.
        return last["speechSeconds"].get<double>() > 0.0 && !last["secondsSinceSpeech"].is_null() && last["secondsSinceSpeech"].get<double>() > 0.3;
    };
    ASSERT_TRUE(eventually(speech_over, 10s));
    (*capture)->stop();
    EXPECT_FALSE((*capture)->failure());

    double const live_speech = app.named("dictation-signal").back().payload["speechSeconds"].get<double>();
    // Live metering must agree with the offline meter within 0.6 s, and with the spoken length
    // within 2 s.
    EXPECT_NEAR(live_speech, offline_speech, 0.6);
    EXPECT_NEAR(live_speech, spoken_seconds, 2.0);

    auto samples = buffer->with_locked([](auto& s) { return s; }).value();
    double sum = 0.0;
    std::int32_t peak = 0;
    // Peak and RMS over the captured samples; the absolute value is taken in 32 bits so that
    // -32768 does not overflow.
    for (std::int16_t s : samples) {
        sum += double(s) * s;
        peak = std::max(peak, std::abs(std::int32_t(s)));
    }
    double const rms = std::sqrt(sum / static_cast<double>(samples.size()));
    EXPECT_GT(peak, 3000);
    EXPECT_GT(rms, 300.0);
    // The gate finds the speech in what was captured.
    auto gated = audio::gate_speech(samples);
    // The gated samples in seconds at 16 kHz must match the meter's speech time within 0.6 s.
    EXPECT_NEAR(static_cast<double>(gated.size()) / 16000.0, live_speech, 0.6);
}

// The whole feature path against the real server: the guarded start emits dictation-signal about
// every quarter second, stop leaves at most one late signal, and no capture failure is reported.
TEST_F(PulseDesktop, MicrophoneTestEmitsSignalEveryQuarterSecondAndStops)
{
    RecordingApp app;
    HalvenorState state;
    Runtime runtime;
    CommandRegistry registry;
    FeatureEnvironment environment { AppPaths {}, state, app, runtime };
    MicrophoneFeature feature(environment, registry, m_backend);

    ASSERT_TRUE(start_microphone_test_guarded(state, feature.microphone(), app));
    ASSERT_TRUE(app.wait_for("dictation-signal", 8));
    auto events = app.named("dictation-signal");
    auto const mean = (events.back().at - events.front().at) / static_cast<int>(events.size() - 1);
    EXPECT_GE(mean, 240ms);
    EXPECT_LT(mean, 400ms);

    ASSERT_TRUE(feature.microphone().stop_microphone_test());
    std::size_t const at_stop = app.named("dictation-signal").size();
    EXPECT_TRUE(feature.microphone().signal_threads().wait_idle(1s));
    EXPECT_LE(app.named("dictation-signal").size(), at_stop + 1);
    EXPECT_TRUE(app.named("microphone-capture-failed").empty());
}

}
